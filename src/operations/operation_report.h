#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "config/module_config.h"
#include "config/module_history.h"
#include "config/settings_comparison.h"
#include "config/settings_fields.h"

namespace velmaro {

Q_NAMESPACE

// How a module operation ended.
enum class Outcome {
    Confirmed,    // the module confirmed (settings written, read complete, clock shown)
    Incomplete,   // a settings read ended with record lines missing; the rest was taken
    Cancelled,    // password dialog cancelled: nothing sent
    InputRefused, // a password or PIN the module must not get (control character, PIN not 4-8 digits),
                  // or a command holding a line end: not sent
    PortFailure,  // the port could not be opened
    Refused,      // "NOK"
    ModuleError,  // "ERR" line
    NoAnswer,     // the watchdog gave up
    Unplugged,    // the port failed during the operation
    Busy,         // another operation was running: this one never started, nothing was touched
    Abandoned,    // abandon() ended it
    OutOfStep,    // an answer did not fit its command (another answer's lines, no clock line, one that
                  // is no real date and time, no reading, a repeated record, more lines than an answer holds)
    LineBusy,     // the module kept talking: the line never went quiet for the next command
    Interrupted,  // interrupt() ended it
};
Q_ENUM_NS(Outcome)

// What a module operation does; the front ends word its result by it.
enum class OperationKind { Programming, Read, SetClock, ReadClock, Pin, SignalPoll };
Q_ENUM_NS(OperationKind)

enum class MessageIcon { Error, Warning, Information };

// What an operation did to the module's memory before it ended.
enum class ModuleChange {
    None,          // nothing that changes it went out
    Written,       // a write went out; whether it was taken is known only when confirmed
    MaybeCleared,  // "CLEAR" went out unconfirmed
    Cleared,       // the module confirmed "CLEAR"
};

// Why an answer did not fit its command (OutOfStep).
enum class Mismatch {
    Answer,          // lines of another answer, or not the one awaited
    RepeatedRecord,  // a settings answer repeated a record
    Overflow,        // more lines than an answer holds
    Clock,           // a clock line that is no real date and time (detail)
    CopyRefused,     // one copy of a resent command was taken, another refused
    EarlyAnswer,     // an answer (detail: OK, NOK or ERR) came before its command was out whole
    UnowedAnswer,    // an answer (detail: OK, NOK or ERR) came that no copy of the command owed
};

// Why nothing went out (InputRefused).
enum class InputProblem {
    Secret,          // a password or PIN the module must not get
    LineEnd,         // a command of the operation holds a line end: refused before it started
    LineEndOnTheWay, // the link refused such a command once the operation had started
};

// The module's clock as it answered: its date and time by position, the
// separators between them being the module's own.
struct ModuleClock {
    QString date;  // the line's first 10 characters
    QString time;  // its last 8
    // Invalid when the module's fields do not read as a date and a time.
    QDateTime dateTime() const;
};

// How a module operation ended, as data: the front ends word it
// (operation_texts.h), the workflow keeps it in the history.
struct OperationReport {
    OperationKind kind = OperationKind::Read;
    Outcome outcome = Outcome::Confirmed;
    QString operation;  // as the trace names it
    ModuleChange moduleChange = ModuleChange::None;
    // PortFailure: why the port did not open, if known; ModuleError: the
    // module's code; OutOfStep: what did not fit, or the repeated record.
    QString detail;
    Mismatch mismatch = Mismatch::Answer;  // OutOfStep only
    QString command;                       // OutOfStep: the word of the command answered
    int recordsMissing = 0;                // Incomplete: records of the read that never came
    int receivedLines = 0;
    // Some command went out more than once: an answer was late or lost, so a
    // programming is read back before it counts as done.
    bool resent = false;
    // A programming ended after its new password went out unacknowledged: the
    // module may hold it. Sent holds what was sent.
    bool newPasswordInDoubt = false;
    // A programming whose new password the module refused (NOK or ERR): it
    // holds every setting sent, with its previous password.
    bool newPasswordRefused = false;
    // A programming from a file: the file's name, which the messages give as
    // where the new password comes from; empty: the window's field.
    QString newPasswordFile;
    // InputRefused: what may not go out. Secret: detail says which secret and
    // why; LineEnd: command is the word of the command holding it.
    InputProblem inputProblem = InputProblem::Secret;
    // A read: the record lines received, also when some were missing.
    std::optional<QStringList> settingsRecords;
    // A read: the settings received, as the workflow applied the records.
    std::optional<ModuleConfig> settings;
    // A programming: the settings it sends, as they were when it started
    // (filled by the workflow).
    std::optional<ModuleConfig> sent;
    // A clock read: what the module answered.
    std::optional<ModuleClock> clock;
    // A signal poll: the module's five-character reading.
    std::optional<QString> signalReading;
    bool pinReceived = false;  // a read: the module sent its "PIN" record

    // What a read brought, as one side of a comparison.
    ComparedSettings readSide() const { return ComparedSettings::fromModuleRead(settings.value_or(ModuleConfig()), pinReceived); }

    // Filled by the workflow.
    std::optional<HistoryEntry> kept;
    QString notKept;  // why a read or programming is not in the history

    // The read-back that followed a programming.
    struct Verification {
        Outcome outcome = Outcome::Confirmed;
        // The read-back's closing message.
        MessageIcon icon = MessageIcon::Information;
        QString message;
        QList<Difference> differences;  // complete only when the read-back was confirmed
        QList<NotCompared> notCompared{};  // what the check leaves out, and why
        bool afterResend = false;       // read back because commands were resent, not because asked
        bool passed() const { return outcome == Outcome::Confirmed && differences.isEmpty(); }
    };
    std::optional<Verification> verification;

    bool confirmed() const { return outcome == Outcome::Confirmed; }
};

} // namespace velmaro

Q_DECLARE_METATYPE(velmaro::OperationReport)
