/*
 * Runs the checks that come before programming as a chain of callbacks: the findings dialog when
 * there are findings, then the new-password dialog when the settings carry a module password, and
 * only then program. Each step starts the next from its own answer, so a step that is cancelled
 * ends the chain.
 */
#include "before_programming.h"

#include "field_focus.h"
#include "windows/findings_dialog.h"
#include "windows/new_password_dialog.h"

#include <algorithm>

namespace velmaro {

void askBeforeProgramming(QWidget *window, const ModuleConfig &settings, const QList<Finding> &findings,
                          const std::function<void()> &program)
{
    // Copied by value so that the callbacks, which may run after this function returns, never read
    // settings.
    const QString newPassword = settings.modulePassword;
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
    // "Popraw" leads to the first error, or the first warning when there is none.
    const auto isError = [](const Finding &finding) { return finding.severity == Finding::Severity::Error; };
    const auto firstError = std::find_if(findings.begin(), findings.end(), isError);
    // Findings is not empty here, so first() is valid; for example [warning A, error B] leads to
    // B, and [warning A, warning C] leads to A.
    const QString first = (firstError != findings.end() ? *firstError : findings.first()).field;
    const ProgrammingVerdict verdict = judgeProgramming(settings, findings);
    // Any other choice leaves the configuration as it is and programs nothing.
    FindingsDialog::ask(window, findings, verdict.permission, [window, confirmPassword, first](FindingsDialog::Choice choice) {
        if (choice == FindingsDialog::Choice::Program)
            confirmPassword();
        else if (choice == FindingsDialog::Choice::Fix)
            goToField(*window, first);
    });
}

} // namespace velmaro
