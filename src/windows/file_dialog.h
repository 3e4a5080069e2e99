#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace velmaro {

// A file dialog of the program, opened in folder. Qt's own file list gives
// sizes and dates in the system's language; this one shows them, as the
// rest of the window, in Polish (the kinds of file follow the program's
// Polish locale).
QFileDialog *createFileDialog(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                              bool forSaving);

} // namespace velmaro
