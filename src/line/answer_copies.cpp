/*
 * Tracks, per step, when each command copy went out and how many answers came, and per operation
 * the slowest answer seen, which sets how long answers still owed are waited for. startOperation
 * resets both levels, startStep only the step.
 */
#include "answer_copies.h"

#include "serial_link.h"

#include <algorithm>
#include <utility>

namespace velmaro {

namespace {

constexpr qint64 NsPerMs = 1000000;

} // namespace

void AnswerCopies::startOperation()
{
    commandWentOut = false;
    slowestAnswerNs = 0;
    startStep();
}

void AnswerCopies::startStep()
{
    sentNs.clear();
    answered = 0;
    earlyAnswer.clear();
    earlyAnswerWhole = false;
}

void AnswerCopies::noteCopySent(qint64 nowNs)
{
    sentNs.append(nowNs);
    commandWentOut = true;
}

bool AnswerCopies::countAnswer(qint64 nowNs)
{
    if (answersOwed() <= 0)
        return false;
    // Measured from the oldest unanswered copy's send time, since answers come in copy order.
    slowestAnswerNs = std::max(slowestAnswerNs, nowNs - sentNs.at(answered));
    ++answered;
    return true;
}

AnswerCopies::DroppedLine AnswerCopies::noteDroppedLine(const QByteArray &line, qint64 nowNs)
{
    const bool closes = closesAnswer(line);
    if (!commandWentOut || (!closes && !line.startsWith("ERR")))
        return DroppedLine::Ignored;
    if (answersOwed() <= 0)
        return DroppedLine::Unowed;
    earlyAnswer << line;
    if (closes)
        earlyAnswerWhole = countAnswer(nowNs);
    return DroppedLine::Kept;
}

std::optional<QList<QByteArray>> AnswerCopies::takeEarlyAnswer(Expectation expected)
{
    if (!earlyAnswerWhole || (expected != Expectation::Acknowledgement && expected != Expectation::Confirmation))
        return std::nullopt;
    earlyAnswerWhole = false;
    return std::exchange(earlyAnswer, {});
}

void AnswerCopies::startWaitOut(qint64 answerIntervalNs)
{
    // Counted from the last copy, so one must have gone out; the wait is the larger of the answer
    // interval and the slowest answer plus the link's quiet time.
    const qint64 allowedNs = std::max(answerIntervalNs, slowestAnswerNs + qint64(SerialLink::QuietMs) * NsPerMs);
    waitOutUntilNs = sentNs.last() + allowedNs;
}

void AnswerCopies::extendWaitOut(qint64 nowNs, qint64 answerIntervalNs)
{
    waitOutUntilNs = std::max(waitOutUntilNs, nowNs + answerIntervalNs);
}

QString answerWord(const QByteArray &line)
{
    return QString::fromLatin1(line.startsWith("NOK") ? "NOK" : line.startsWith("OK") ? "OK" : "ERR");
}

} // namespace velmaro
