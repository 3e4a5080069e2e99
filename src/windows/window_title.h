#pragma once

class QString;
class QWidget;

namespace velmaro {

// The width a window needs for the system to show its title whole: the text
// in the title bar's own font, beside the icon and the close button.
int widthForTitle(const QString &title);

// A small dialog sized by its controls alone is narrower than its title bar
// needs ("Hasł… tępu"): this makes it wide enough. Called once its layout is built.
void keepTitleWhole(QWidget *window);

} // namespace velmaro
