/*
 * Message boxes that open window-modal through open(), return at once and delete themselves when
 * closed. openFileWarning puts the file and the reason below a standard warning. openYesNoQuestion
 * runs its callback only for a click on the Yes button.
 */
#include "message_box.h"

#include <QAbstractButton>

namespace velmaro {

QMessageBox *openMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                            const QString &text)
{
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

QMessageBox *openFileWarning(QWidget *parent, const QString &text, const QString &failure)
{
    QMessageBox *box = openMessageBox(parent, QMessageBox::Warning, QStringLiteral("Velmaro"), text);
    box->setInformativeText(failure);
    return box;
}

QMessageBox *openYesNoQuestion(QWidget *parent, const QString &title, const QString &text,
                               const std::function<void()> &yes)
{
    auto *question = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // The button is kept as a pointer, so a click is recognised by identity, not by its changed
    // caption.
    QAbstractButton *yesButton = question->button(QMessageBox::Yes);
    yesButton->setText(YesCaption);
    question->button(QMessageBox::No)->setText(NoCaption);
    question->setDefaultButton(QMessageBox::No);
    // The question is the connection's context, so the connection ends with the box. A click on No
    // calls nothing.
    QObject::connect(question, &QMessageBox::buttonClicked, question, [yesButton, yes](QAbstractButton *clicked) {
        if (clicked == yesButton)
            yes();
    });
    question->open();
    return question;
}

} // namespace velmaro
