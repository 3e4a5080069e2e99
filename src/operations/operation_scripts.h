#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "line/answer.h"
#include "operation_report.h"

#include "config/secrets.h"

namespace velmaro {

struct ModuleConfig;

// One command of an operation and what it waits for.
struct ScriptStep {
    enum class Sends {
        Command,         // the command below
        AccessPassword,  // "pass " and the password given when the operation runs
        Nothing,         // a reaction row left empty: only the progress moves on
    };
    Sends sends = Sends::Command;
    QString command;
    Expectation expected = Expectation::Acknowledgement;
    QString status;           // shown when the command goes out, if any
    bool startsStep = true;   // the watchdog's expiries are counted afresh
    bool writes = false;      // changes what the module holds
    bool clears = false;      // empties the module's memory
    bool setsPassword = false;  // gives the module a new access password
    int answerMs = 0;         // 0 keeps the interval in force
    int sendLimit = 3;        // copies of the command at most, resends included
    int progressAfter = -1;   // the bar's value once answered; -1 leaves it
};

// What an operation sends and how, before it runs.
struct OperationScript {
    OperationKind kind = OperationKind::Read;
    QString name;  // as the trace shows it
    bool asksPassword = false;
    bool showsProgress = false;
    // Input that arrived while the port was open between operations is no
    // answer to this one; a signal poll keeps the port open and takes it.
    bool clearsReceivedInput = true;
    QList<ScriptStep> steps;
    // A secret the script hands the module (a new password, the PIN): one it
    // must not get ends the operation before anything is asked or sent.
    struct CarriedSecret {
        Secret kind;
        QString value;
    };
    std::optional<CarriedSecret> secret;
};

// What a step puts on the line, without its CR; nullopt for a step that sends nothing.
std::optional<QString> commandOf(const ScriptStep &step, const QString &accessPassword);

// The command's word, never its values (a password among them).
QString commandWord(const QString &command);
// The word of the first command known before the script runs that holds a
// line end, which the module would take for two commands; empty when none.
QString commandWithLineEnd(const OperationScript &script);

// The operations, from the values they send: nothing here reads a line.
OperationScript programmingScript(const ModuleConfig &sent);
OperationScript settingsReadScript();
OperationScript clockSettingScript(const QDateTime &pcTime);
OperationScript clockReadScript();
OperationScript pinScript(const QString &pin);
OperationScript signalPollScript();
// Whether a module is on the line: the clock read sent once, which any module
// answers without a password and which changes nothing; a look that found
// none is simply followed by the next.
OperationScript presenceLookScript();

// The port search's probe: the clock read's command, which any module answers without a password.
QByteArray probeCommand();

} // namespace velmaro
