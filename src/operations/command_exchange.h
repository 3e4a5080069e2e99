#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "line/answer_copies.h"
#include "operation_scripts.h"
#include "step_answer.h"

namespace velmaro {

class CommunicationLog;
class SerialLink;
class UserInterface;

// One step's command on the line by the exchange rules: sent only once the
// line has been quiet, paced out by the link, sent again after a quiet line
// while the module stays silent (three times at most), every copy's answer
// counted and those still owed waited out before anything else goes out; an
// answer that came while input was dropped is taken once its copy is out;
// an interruption lets the command go out whole and waits briefly for its
// answer. Everything the line carries goes into the trace. The answer itself
// is judged by whoever runs the steps.
class CommandExchange {
public:
    struct Events {
        std::function<void(const QList<QByteArray> &lines)> answered;  // the step's answer, whole
        std::function<void()> nothingToSend;                          // a step without a command is done
        std::function<void(const StepAnswer &failure)> failed;        // the step is given up
    };

    CommandExchange(SerialLink &link, CommunicationLog &log, UserInterface &ui, Events events);

    // A new operation: nothing of the last one counts.
    void startOperation();
    // Drops input until the line has been silent for silenceMs, then next.
    void awaitQuietThen(int silenceMs, std::function<void()> next);
    void start(const ScriptStep &step, const QString &accessPassword);
    // Once the step is answered: next once every copy has had its answer or none could come any more.
    void waitOutThen(std::function<void()> next);
    // The operation ends: nothing more is sent, awaited or told.
    void stop();

    // Whether a command of the step is on its way or awaits its answer.
    bool commandOnItsWay() const;
    void interrupt();
    bool isInterrupting() const { return interrupting; }

    // What the operation sent so far.
    bool resent() const { return anyResent; }
    bool writeSent() const { return wroteToModule; }
    bool clearSent() const { return clearWentOut; }
    // A new password went out in the step in flight.
    bool newPasswordSent() const { return step && step->setsPassword && copies.anyCopySent(); }
    // The word of the command in flight, never its values.
    QString commandName() const;
    bool isWaitingOut() const { return phase == Phase::WaitingOut; }

    // What the link tells.
    void commandSent(const QByteArray &bytes);
    void lineReceived(const QByteArray &line);
    void answerComplete(const QList<QByteArray> &lines);
    void inputDropped(const QByteArray &bytes);
    void lineQuiet();
    void lineKeptTalking();
    void answerOverflowed();
    void timedOut();

private:
    enum class Phase {
        Idle,
        AwaitingQuiet,  // input is dropped until the line is silent; then the next command
        Awaiting,       // a command went out; its answer is awaited
        WaitingOut,     // answered, but other copies of the command may still be answered
    };

    void sendCurrent();
    bool takeEarlyAnswer();
    void armWaitOut();
    void endWaitOut();
    void fail(Outcome outcome, Mismatch mismatch = Mismatch::Answer, const QString &detail = {});
    qint64 nowNs();
    qint64 answerIntervalNs() const;

    SerialLink &link;
    CommunicationLog &log;
    UserInterface &ui;
    Events events;

    Phase phase = Phase::Idle;
    std::optional<ScriptStep> step;  // in flight
    QString accessPassword;
    std::optional<QString> sentCommand;
    int expiries = 0;      // watchdog expiries in the step
    int linesCounted = 0;  // lines of a read's answer so far
    AnswerCopies copies;
    std::function<void()> afterQuiet;    // what goes out once the line is quiet
    std::function<void()> afterWaitOut;  // what follows once no copy can be answered any more
    bool interrupting = false;
    bool anyResent = false;
    bool wroteToModule = false;
    bool clearWentOut = false;
};

} // namespace velmaro
