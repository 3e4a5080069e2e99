#pragma once

#include <QString>

#include "config/help_texts.h"

class QWidget;

namespace velmaro {

// Gives the main window's controls their help texts, one text per entry of
// the help file; an empty text leaves its controls without a tooltip.
void attachHelpTexts(QWidget *window, const HelpTexts &texts);

// A help text as a tooltip: its line breaks kept, lines wider than the
// tooltip's 240 pixels wrapped.
QString helpTooltip(const QString &text);

} // namespace velmaro
