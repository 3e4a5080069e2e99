#include "before_programming.h"

#include "field_focus.h"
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
    // "Popraw" leads to the first thing to mend.
    FindingsDialog::ask(window, findings, [window, confirmPassword, first = findings.first().field](bool goOn) {
        if (goOn)
            confirmPassword();
        else
            goToField(*window, first);
    });
}

} // namespace velmaro
