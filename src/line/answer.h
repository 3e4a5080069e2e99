#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmaro {

class Configuration;

// What the step that sent a command waits for. A line is read for what it
// means to this step: the same text in answer to another step is an
// ordinary line.
enum class Expectation {
    Acknowledgement,  // "OK": the step is done, the operation goes on
    Confirmation,     // "OK" to the operation's last write: the module took the settings
    Settings,         // the settings' record lines, then "OK"
    ClockLine,        // the clock line beginning "20", then "OK"
    SignalReading,    // a five-character reading, then "OK"
};

// What a complete answer says to the step that waits for it.
struct AnswerJudgement {
    enum class Verdict {
        Acknowledged,
        Confirmed,
        SettingsRead,
        ClockRead,
        SignalRead,
        Refused,       // "NOK"
        ModuleError,   // an "ERR" line
        OutOfStep,     // the answer is not the one the step waits for
        Damaged,       // a settings answer that repeats a record
    };

    Verdict verdict = Verdict::Acknowledged;
    // ClockRead: the clock line; SignalRead: the reading; ModuleError: the
    // error code; OutOfStep: what does not fit, in words; Damaged: the
    // repeated record's tag.
    QString text;
    // SettingsRead: the record lines, routed by tag, in arrival order.
    QStringList records;
    // SettingsRead: records of a whole settings read that did not come.
    int recordsMissing = 0;
};

// The answer's lines as received, the closing "OK"/"NOK" last. A refusal or
// an error anywhere in the answer abandons the step, whatever it waits for.
// Every step but the settings read takes only its own answer: exactly "OK",
// after the clock line or the reading it waits for if any (empty lines
// aside); lines of any other answer in front of it mean the line is out of
// step with the commands.
AnswerJudgement judgeAnswer(Expectation expectation, const QList<QByteArray> &lines);

// Whether a record line's tag is one the settings read takes ("A01".."A08",
// "E01".."E64", "T01".."T08", "O01", "PIN").
bool isSettingsRecord(const QString &line);
// Whether a read's records hold the module's "PIN" record.
bool hasPinRecord(const QStringList &records);
// Hands each record line to the decoder its tag names.
void applySettingsRecords(Configuration &configuration, const QStringList &records);

} // namespace velmaro
