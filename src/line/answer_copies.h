#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "answer.h"

namespace velmaro {

// The copies of one step's command that went out and the answers owed to
// them. A silent module gets the command again, yet the first copy may still
// be answered: answers are counted, not guessed, and as the module answers in
// order, answer n belongs to copy n. Once the step is answered nothing more
// goes out until every copy has had its answer or none could come any more.
// Times are the link clock's, in nanoseconds.
class AnswerCopies {
public:
    // What a line that came while input was being dropped means to the step.
    enum class DroppedLine {
        Ignored,  // no answer's end or error, or no command of the operation is out yet
        Kept,     // owed to a copy: the answer is taken once the copy going out is out
        Unowed,   // no copy owes an answer: the line is out of step with the commands
    };

    // A new operation: how late the module answers is measured afresh.
    void startOperation();
    // A new step: no copy out, nothing answered.
    void startStep();

    void noteCopySent(qint64 nowNs);
    bool anyCopySent() const { return !sentNs.isEmpty(); }
    int answersOwed() const { return int(sentNs.size()) - answered; }
    // One more answer, to the oldest copy still owed one; false when none is.
    bool countAnswer(qint64 nowNs);

    // The line without its CR.
    DroppedLine noteDroppedLine(const QByteArray &line, qint64 nowNs);
    // An earlier copy's answer that came whole while input was dropped, taken
    // once: only an answer that is "OK" or a refusal needs nothing the
    // dropping lost.
    std::optional<QList<QByteArray>> takeEarlyAnswer(Expectation expected);

    // The wait for the answers still owed lasts the answer interval after the
    // last copy, or longer once the module has been seen answering later.
    void startWaitOut(qint64 answerIntervalNs);
    // A line of another copy's answer came: it is still coming.
    void extendWaitOut(qint64 nowNs, qint64 answerIntervalNs);
    qint64 waitOutRemainingNs(qint64 nowNs) const { return waitOutUntilNs - nowNs; }

private:
    QList<qint64> sentNs;     // when each copy went out whole
    int answered = 0;
    bool commandWentOut = false;  // the operation's first command is out
    qint64 slowestAnswerNs = 0;   // the longest a copy waited for its answer
    qint64 waitOutUntilNs = 0;
    QList<QByteArray> earlyAnswer;
    bool earlyAnswerWhole = false;
};

// How the report names an answer that came out of step: "OK", "NOK" or "ERR".
QString answerWord(const QByteArray &line);

} // namespace velmaro
