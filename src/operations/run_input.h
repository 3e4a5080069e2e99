#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "operation_report.h"

namespace velmaro {

struct OperationScript;
class UserInterface;

// Input a run must not send, found before anything goes out.
struct InputRefusal {
    InputProblem problem = InputProblem::Secret;
    QString detail;  // Secret: why; LineEnd: the word of the command holding it

    void recordIn(OperationReport &report) const;
};

// What the script carries: a secret the module must not get, or a command
// the module would take for two.
std::optional<InputRefusal> refusedScriptInput(const OperationScript &script);
// The access password as given.
std::optional<InputRefusal> refusedAccessPassword(const QString &password);

// Asks the interface for the access password on behalf of one run. The answer
// comes later; one that comes after the run was forgotten, another question
// was asked or the question itself is gone goes nowhere.
class PasswordQuestion {
public:
    using Answer = std::function<void(std::optional<QString>)>;

    void ask(UserInterface &ui, Answer answered);
    void forget() { pending.reset(); }

private:
    std::shared_ptr<Answer> pending;
};

} // namespace velmaro
