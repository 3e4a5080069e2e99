/*
 * Asks for the module's access password in a window-modal dialog that returns at once. OK runs
 * confirm. confirm keeps the dialog open with a warning for an empty entry or one that
 * secretProblem rejects, and accepts otherwise. finished then gives the answer the typed text on
 * accept and nullopt for any other ending.
 */
#include "password_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "config/secrets.h"
#include "message_box.h"
#include "window_title.h"

namespace velmaro {

PasswordDialog *PasswordDialog::ask(QWidget *parent, Answer answer)
{
    auto *dialog = new PasswordDialog(parent, std::move(answer));
    dialog->open();
    return dialog;
}

PasswordDialog::PasswordDialog(QWidget *parent, Answer answer) : QDialog(parent), m_answer(std::move(answer))
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Hasło dostępu"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("Text1"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    cancel->setObjectName(QStringLiteral("Command2"));

    // The prompt in the window itself: a window manager may cut the title short.
    auto *prompt = new QLabel(QStringLiteral("&Hasło dostępu do modułu:"), this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setBuddy(m_password);

    auto *layout = new QGridLayout(this);
    layout->addWidget(prompt, 0, 0, 1, 2);
    layout->addWidget(m_password, 1, 0, 1, 2);
    layout->addWidget(ok, 2, 0);
    layout->addWidget(cancel, 2, 1);
    keepTitleWhole(this);

    connect(ok, &QPushButton::clicked, this, &PasswordDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [this](int result) {
        // The text is read inside finished, before WA_DeleteOnClose deletes the dialog and its
        // line edit.
        m_answer(result == Accepted ? std::optional<QString>(m_password->text()) : std::nullopt);
    });
}

void PasswordDialog::confirm()
{
    // The warning opens over this dialog, and returning without accept leaves the entry in place
    // for correcting.
    if (m_password->text().isEmpty()) {
        openMessageBox(this, QMessageBox::Warning, QStringLiteral("Velmaro"), QStringLiteral("Należy podać hasło!"));
        return;
    }
    // The empty case is checked first, so it gets its own message whatever secretProblem would
    // say.
    const QString problem = secretProblem(Secret::AccessPassword, m_password->text());
    if (!problem.isEmpty()) {
        openMessageBox(this, QMessageBox::Warning, QStringLiteral("Velmaro"), problem);
        return;
    }
    accept();
}

} // namespace velmaro
