/*
 * Judges a complete answer against the step that asked for it. judgeAnswer classifies the lines by
 * the step's expectation. Each verdict becomes either a done step carrying what it brought
 * (acknowledgement, clock, signal reading, settings records) or a failure outcome. recordIn later
 * copies the carried data into the report.
 */
#include "step_answer.h"

#include "line/answer.h"
#include "operation_scripts.h"
#include "line/records.h"

#include <algorithm>

namespace velmaro {

namespace {

using Verdict = AnswerJudgement::Verdict;

StepAnswer failure(Outcome outcome, const QString &detail = {})
{
    StepAnswer answer;
    answer.outcome = outcome;
    answer.detail = detail;
    return answer;
}

StepAnswer outOfStep(Mismatch mismatch, const QString &detail)
{
    StepAnswer answer = failure(Outcome::OutOfStep, detail);
    answer.mismatch = mismatch;
    return answer;
}

StepAnswer done(Outcome outcome = Outcome::Confirmed)
{
    StepAnswer answer;
    answer.done = true;
    answer.outcome = outcome;
    return answer;
}

bool hasFirstTestTime(const QStringList &records)
{
    return std::any_of(records.begin(), records.end(), [](const QString &line) { return line.startsWith(u"T01"); });
}

StepAnswer settingsRead(const AnswerJudgement &judgement)
{
    // A read that lost records still ends the step, but as Incomplete rather than Confirmed.
    StepAnswer answer = done(judgement.recordsMissing == 0 ? Outcome::Confirmed : Outcome::Incomplete);
    // A record line starting with "T01" among those read counts as the test times having arrived.
    answer.testTimesCame = hasFirstTestTime(judgement.records);
    answer.settingsRecords = judgement.records;
    answer.recordsMissing = judgement.recordsMissing;
    return answer;
}

} // namespace

StepAnswer answerToStep(const ScriptStep &step, const QList<QByteArray> &lines)
{
    const AnswerJudgement judgement = judgeAnswer(step.expected, lines);
    switch (judgement.verdict) {
    case Verdict::Acknowledged: {
        StepAnswer answer = done();
        answer.acknowledgement = true;
        answer.clearConfirmed = step.clears;
        return answer;
    }
    case Verdict::Confirmed:
        return done();
    case Verdict::SettingsRead:
        return settingsRead(judgement);
    case Verdict::ClockRead: {
        // A clock line that is no real time fails the step as out of step with a Clock mismatch,
        // keeping the line as detail.
        if (!isRealClockLine(judgement.text))
            return outOfStep(Mismatch::Clock, judgement.text);
        StepAnswer answer = done();
        // The first ten characters are taken as the date and the last eight as the time.
        answer.clock = ModuleClock{judgement.text.left(10), judgement.text.right(8)};
        return answer;
    }
    case Verdict::SignalRead: {
        StepAnswer answer = done();
        answer.signalReading = judgement.text;
        return answer;
    }
    case Verdict::Refused:
        return failure(Outcome::Refused);
    case Verdict::ModuleError:
        return failure(Outcome::ModuleError, judgement.text);
    case Verdict::OutOfStep: {
        StepAnswer answer = outOfStep(Mismatch::Answer, judgement.text);
        // Only this failure marks the report to name the command that was answered.
        answer.namesCommand = true;
        return answer;
    }
    case Verdict::Damaged:
        return outOfStep(Mismatch::RepeatedRecord, judgement.text);
    }
    // Reached only for a verdict value outside the cases above, which is treated as out of step.
    return failure(Outcome::OutOfStep);
}

void StepAnswer::recordIn(OperationReport &report) const
{
    // Fields the answer did not bring leave the report's earlier values as they are.
    if (settingsRecords) {
        report.settingsRecords = settingsRecords;
        report.pinReceived = hasPinRecord(*settingsRecords);
        report.recordsMissing = recordsMissing;
    }
    if (clock)
        report.clock = clock;
    if (signalReading)
        report.signalReading = signalReading;
}

} // namespace velmaro
