#pragma once

#include <QMessageBox>

namespace velmaro {

// A message box with an OK button that opens without blocking and deletes
// itself when closed.
QMessageBox *openMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                            const QString &text);

} // namespace velmaro
