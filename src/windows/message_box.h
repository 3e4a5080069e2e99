#pragma once

#include <QMessageBox>
#include <functional>

namespace velmaro {

// The answers to the program's own questions, Alt and the underlined letter
// choosing them, as in the questions Qt asks itself.
inline const QString YesCaption = QStringLiteral("&Tak");
inline const QString NoCaption = QStringLiteral("&Nie");

// A message box with an OK button that opens without blocking and deletes
// itself when closed.
QMessageBox *openMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                            const QString &text);

// A warning, titled "Velmaro", that a file could not be read or written:
// the window's own text, and below it which file and why.
QMessageBox *openFileWarning(QWidget *parent, const QString &text, const QString &failure);

// A question with "Tak" and "Nie" ("Nie" the default) that opens without
// blocking; yes runs once "Tak" is clicked.
QMessageBox *openYesNoQuestion(QWidget *parent, const QString &title, const QString &text,
                               const std::function<void()> &yes);

} // namespace velmaro
