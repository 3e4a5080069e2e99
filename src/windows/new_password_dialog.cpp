/*
 * Confirms a new module password by having the user type it again. The check runs on every edit:
 * "Programuj" is enabled only while the repeated text equals the password. A mismatch note appears
 * once the typed text is at least as long as the password. A password that secretProblem rejects
 * disables the field, so it can never be confirmed. The caller's answer runs once, from finished,
 * and is true only on accept.
 */
#include "new_password_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "config/secrets.h"

namespace velmaro {

NewPasswordDialog *NewPasswordDialog::ask(QWidget *parent, const QString &newPassword, std::function<void(bool)> answer)
{
    auto *dialog = new NewPasswordDialog(parent, newPassword, std::move(answer));
    dialog->open();
    return dialog;
}

NewPasswordDialog::NewPasswordDialog(QWidget *parent, const QString &newPassword, std::function<void(bool)> answer)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("newPasswordDialog"));
    setWindowTitle(QStringLiteral("Nowe hasło modułu"));
    // The dialog deletes itself once closed, after finished has delivered the answer, so the
    // pointer from ask must not be kept beyond that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *explanation = new QLabel(QStringLiteral("Po programowaniu moduł przyjmie tylko nowe hasło z pola „Hasło:”.\n"
                                                  "Wpisz je jeszcze raz:"),
                                   this);
    auto *repeated = new QLineEdit(this);
    repeated->setObjectName(QStringLiteral("repeatedPassword"));
    repeated->setEchoMode(QLineEdit::Password);
    auto *mismatch = new QLabel(this);
    mismatch->setObjectName(QStringLiteral("mismatch"));
    mismatch->setWordWrap(true);
    auto *program = new QPushButton(QStringLiteral("Programuj"), this);
    program->setObjectName(QStringLiteral("program"));
    program->setDefault(true);
    // The button stays off until textChanged reports a match. With no edit there is no match.
    program->setEnabled(false);
    auto *cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    cancel->setObjectName(QStringLiteral("cancel"));

    auto *layout = new QGridLayout(this);
    layout->addWidget(explanation, 0, 0, 1, 2);
    layout->addWidget(repeated, 1, 0, 1, 2);
    layout->addWidget(mismatch, 2, 0, 1, 2);
    layout->addWidget(program, 3, 0);
    layout->addWidget(cancel, 3, 1);

    // A password the module must not get cannot be confirmed at all.
    const QString problem = secretProblem(Secret::NewModulePassword, newPassword);
    mismatch->setText(problem);
    // On a problem the field is disabled and the label keeps the problem's text, since no
    // textChanged can follow to clear it.
    repeated->setEnabled(problem.isEmpty());
    connect(repeated, &QLineEdit::textChanged, this, [=](const QString &text) {
        const bool same = text == newPassword;
        program->setEnabled(same);
        // For the password "abc12", typing "abc" shows nothing, while "abc13" or "abc123" shows
        // the mismatch note.
        const bool typedWhole = text.size() >= newPassword.size();
        mismatch->setText(typedWhole && !same ? QStringLiteral("Hasła się różnią.") : QString());
    });
    connect(program, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Reject, Escape and closing the window all end with a result other than Accepted, so the
    // answer is false.
    connect(this, &QDialog::finished, this, [answer = std::move(answer)](int result) { answer(result == Accepted); });
}

} // namespace velmaro
