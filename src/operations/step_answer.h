#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "operation_report.h"

namespace velmaro {

struct ScriptStep;

// What a complete answer does to the operation once judged against the
// step that sent the command: the step is done, with what it brought, or the
// operation fails.
struct StepAnswer {
    bool done = false;
    // done: Confirmed, or Incomplete for a read that lost records; else the failure.
    Outcome outcome = Outcome::Confirmed;
    Mismatch mismatch = Mismatch::Answer;  // OutOfStep
    bool namesCommand = false;             // the report says which command was answered
    QString detail;                        // as OperationReport::detail
    // Just "OK" to a step that is not the last write: an interrupted operation ends here.
    bool acknowledgement = false;
    bool clearConfirmed = false;
    bool testTimesCame = false;  // a read's bar moves on to the test times
    std::optional<ModuleClock> clock;
    std::optional<QString> signalReading;
    std::optional<QStringList> settingsRecords;  // a read's record lines
    int recordsMissing = 0;                      // of a read

    // What a step that is done brought, into the operation's report.
    void recordIn(OperationReport &report) const;
};

StepAnswer answerToStep(const ScriptStep &step, const QList<QByteArray> &lines);

} // namespace velmaro
