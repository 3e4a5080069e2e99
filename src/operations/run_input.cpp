/*
 * Checks a run's input before anything goes out and relays the access-password question. Both
 * refusal functions turn a problem into an InputRefusal, which recordIn copies into the report.
 * PasswordQuestion holds the pending answer through its own shared pointer, while the interface's
 * callback holds only a weak one.
 */
#include "run_input.h"

#include "operation_scripts.h"
#include "user_interface.h"

#include "config/secrets.h"

namespace velmaro {

void InputRefusal::recordIn(OperationReport &report) const
{
    // The detail goes to a different report field by kind: the reason for a secret, the offending
    // command for a line end.
    report.inputProblem = problem;
    if (problem == InputProblem::Secret)
        report.detail = detail;
    else
        report.command = detail;
}

std::optional<InputRefusal> refusedScriptInput(const OperationScript &script)
{
    if (script.secret) {
        const QString problem = secretProblem(script.secret->kind, script.secret->value);
        if (!problem.isEmpty())
            return InputRefusal{InputProblem::Secret, problem};
    }
    const QString lineEndCommand = commandWithLineEnd(script);
    if (!lineEndCommand.isEmpty())
        return InputRefusal{InputProblem::LineEnd, lineEndCommand};
    return std::nullopt;
}

std::optional<InputRefusal> refusedAccessPassword(const QString &password)
{
    const QString problem = secretProblem(Secret::AccessPassword, password);
    if (problem.isEmpty())
        return std::nullopt;
    return InputRefusal{InputProblem::Secret, problem};
}

void PasswordQuestion::ask(UserInterface &ui, Answer answered)
{
    pending = std::make_shared<Answer>(std::move(answered));
    // The lock fails once forget() or a later ask() has dropped or replaced pending, so a late
    // answer is discarded.
    ui.askAccessPassword([this, asked = std::weak_ptr<Answer>(pending)](std::optional<QString> password) {
        // Alive only while this question is: its owner has not gone either.
        const std::shared_ptr<Answer> answer = asked.lock();
        if (!answer)
            return;
        // Cleared before the answer runs, and the answer is kept alive by the local pointer, so an
        // ask() made from inside the answer is not undone.
        pending.reset();
        (*answer)(std::move(password));
    });
}

} // namespace velmaro
