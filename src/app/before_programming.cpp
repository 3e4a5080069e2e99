#include "before_programming.h"

#include "windows/findings_dialog.h"
#include "windows/new_password_dialog.h"

namespace velmaro {

void askBeforeProgramming(QWidget *window, const QList<Finding> &findings, const QString &newPassword,
                          const std::function<void()> &program)
{
    const auto confirmPassword = [window, newPassword, program] {
        if (newPassword.isEmpty()) {
            program();
            return;
        }
        NewPasswordDialog::ask(window, newPassword, [program](bool confirmed) {
            if (confirmed)
                program();
        });
    };
    if (findings.isEmpty()) {
        confirmPassword();
        return;
    }
    FindingsDialog::ask(window, findings, [confirmPassword](bool goOn) {
        if (goOn)
            confirmPassword();
    });
}

} // namespace velmaro
