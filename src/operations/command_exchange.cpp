#include "command_exchange.h"

#include "line/communication_log.h"
#include "operation_texts.h"
#include "line/records.h"
#include "line/serial_link.h"
#include "user_interface.h"

#include "clock/link_clock.h"

#include <algorithm>
#include <utility>

namespace velmaro {

namespace {

// How long an interrupted operation waits for the answer to its last command.
constexpr int InterruptedAnswerMs = 1000;
constexpr qint64 NsPerMs = 1000000;

// During a read the lines are counted as they come, and the watchdog
// measures the silence between them rather than the whole answer.
bool countsLines(Expectation expected)
{
    return expected == Expectation::Settings || expected == Expectation::ClockLine;
}

} // namespace

CommandExchange::CommandExchange(SerialLink &link, CommunicationLog &log, UserInterface &ui, Events events)
    : link(link), log(log), ui(ui), events(std::move(events))
{
}

void CommandExchange::startOperation()
{
    copies.startOperation();
    expiries = 0;
    interrupting = false;
    anyResent = wroteToModule = clearWentOut = false;
}

void CommandExchange::awaitQuietThen(int silenceMs, std::function<void()> next)
{
    phase = Phase::AwaitingQuiet;
    afterQuiet = std::move(next);
    link.awaitQuiet(silenceMs);
}

void CommandExchange::start(const ScriptStep &next, const QString &password)
{
    step = next;
    accessPassword = password;
    phase = Phase::Awaiting;
    copies.startStep();
    sentCommand.reset();
    if (step->startsStep)
        expiries = 0;
    if (step->answerMs > 0)
        link.setAnswerTimeout(step->answerMs);
    sendCurrent();
}

void CommandExchange::sendCurrent()
{
    if (!sentCommand)
        sentCommand = commandOf(*step, accessPassword);
    if (!sentCommand) {
        events.nothingToSend();
        return;
    }
    if (!step->status.isEmpty())
        ui.setStatus(step->status);
    linesCounted = 0;
    wroteToModule = wroteToModule || step->writes;
    clearWentOut = clearWentOut || step->clears;
    if (!link.send(encodeWireText(*sentCommand))) {
        StepAnswer refused;
        refused.outcome = Outcome::InputRefused;
        refused.namesCommand = true;
        events.failed(refused);
    }
}

void CommandExchange::stop()
{
    phase = Phase::Idle;
    step.reset();
    afterQuiet = nullptr;
    afterWaitOut = nullptr;
    interrupting = false;
}

bool CommandExchange::commandOnItsWay() const
{
    return phase == Phase::Awaiting && step && sentCommand;
}

void CommandExchange::interrupt()
{
    interrupting = true;
    ui.setStatus(interruptingStatus());
    if (!link.isSending())
        link.startWatchdog(InterruptedAnswerMs);
}

QString CommandExchange::commandName() const
{
    return commandWord(sentCommand.value_or(QString()));
}

void CommandExchange::lineQuiet()
{
    if (phase != Phase::AwaitingQuiet)
        return;
    phase = Phase::Awaiting;
    // The copy awaiting its resend was answered meanwhile: nothing need go out again.
    if (step && takeEarlyAnswer()) {
        afterQuiet = nullptr;
        return;
    }
    std::exchange(afterQuiet, nullptr)();
}

void CommandExchange::lineKeptTalking()
{
    if (phase == Phase::AwaitingQuiet)
        fail(Outcome::LineBusy);
}

void CommandExchange::answerOverflowed()
{
    if (phase == Phase::Awaiting && step)
        fail(Outcome::OutOfStep, Mismatch::Overflow);
}

void CommandExchange::commandSent(const QByteArray &bytes)
{
    log.appendSent(decodeWireText(bytes));
    if (phase == Phase::Awaiting && step && bytes.endsWith('\r')) {
        copies.noteCopySent(nowNs());
        if (takeEarlyAnswer())
            return;
    }
    // An interrupted operation waits only briefly for the last answer.
    if (interrupting && phase == Phase::Awaiting)
        link.startWatchdog(InterruptedAnswerMs);
}

void CommandExchange::lineReceived(const QByteArray &line)
{
    if (phase == Phase::WaitingOut) {
        // An answer to another copy: no part of the operation, but it is still coming.
        log.appendDropped(decodeWireText(line + '\r'));
        copies.extendWaitOut(nowNs(), answerIntervalNs());
        armWaitOut();
        return;
    }
    log.append(decodeWireText(line));
    if (phase != Phase::Awaiting || !step || closesAnswer(line) || !countsLines(step->expected))
        return;
    ++linesCounted;
    ui.setProgress({std::min(linesCounted, SettingsRecordCount), SettingsRecordCount});
    if (!interrupting)
        link.restartWatchdog();
}

void CommandExchange::answerComplete(const QList<QByteArray> &lines)
{
    if (phase == Phase::WaitingOut) {
        copies.countAnswer(nowNs());
        const Outcome outcome = answerToStep(*step, lines).outcome;
        // The module took one copy and refused another: what it holds is not known.
        if (outcome == Outcome::Refused || outcome == Outcome::ModuleError) {
            fail(Outcome::OutOfStep, Mismatch::CopyRefused);
            return;
        }
        if (copies.answersOwed() <= 0)
            endWaitOut();
        return;
    }
    if (phase != Phase::Awaiting || !step)
        return;
    copies.countAnswer(nowNs());
    events.answered(lines);
}

// An earlier copy's answer that came whole while input was dropped answers the step.
bool CommandExchange::takeEarlyAnswer()
{
    std::optional<QList<QByteArray>> early = copies.takeEarlyAnswer(step->expected);
    if (!early)
        return false;
    link.stopWatchdog();
    events.answered(*early);
    return true;
}

void CommandExchange::timedOut()
{
    if (phase == Phase::WaitingOut) {
        endWaitOut();
        return;
    }
    if (phase != Phase::Awaiting || !step)
        return;
    link.stopWatchdog();
    if (interrupting) {
        fail(Outcome::Interrupted);
        return;
    }
    if (++expiries < step->sendLimit) {
        anyResent = true;
        awaitQuietThen(SerialLink::QuietMs, [this] { sendCurrent(); });
        return;
    }
    fail(Outcome::NoAnswer);
}

void CommandExchange::waitOutThen(std::function<void()> next)
{
    if (copies.answersOwed() <= 0 || interrupting) {
        next();
        return;
    }
    phase = Phase::WaitingOut;
    afterWaitOut = std::move(next);
    ui.setStatus(waitingOutStatus());
    copies.startWaitOut(answerIntervalNs());
    armWaitOut();
}

void CommandExchange::armWaitOut()
{
    const qint64 remainingNs = copies.waitOutRemainingNs(nowNs());
    if (remainingNs <= 0) {
        endWaitOut();
        return;
    }
    link.startWatchdog(int((remainingNs + NsPerMs - 1) / NsPerMs));
}

void CommandExchange::endWaitOut()
{
    link.stopWatchdog();
    phase = Phase::Awaiting;
    std::exchange(afterWaitOut, nullptr)();
}

// What the line carries once a command is out can only be an answer to a copy
// that is owed one; any other answer shows the line is out of step.
void CommandExchange::inputDropped(const QByteArray &bytes)
{
    log.appendDropped(decodeWireText(bytes));
    if (!step || (phase != Phase::Awaiting && phase != Phase::AwaitingQuiet))
        return;
    const QByteArray line = bytes.endsWith('\r') ? bytes.chopped(1) : bytes;
    if (copies.noteDroppedLine(line, nowNs()) != AnswerCopies::DroppedLine::Unowed)
        return;
    fail(Outcome::OutOfStep, link.isSending() ? Mismatch::EarlyAnswer : Mismatch::UnowedAnswer, answerWord(line));
}

// An answer out of step names the command it came to; too many lines are no one answer.
void CommandExchange::fail(Outcome outcome, Mismatch mismatch, const QString &detail)
{
    StepAnswer failure;
    failure.outcome = outcome;
    failure.mismatch = mismatch;
    failure.detail = detail;
    failure.namesCommand = outcome == Outcome::OutOfStep && mismatch != Mismatch::Overflow;
    events.failed(failure);
}

qint64 CommandExchange::nowNs()
{
    return link.clock().nowNs();
}

qint64 CommandExchange::answerIntervalNs() const
{
    return qint64(link.answerTimeout()) * NsPerMs;
}

} // namespace velmaro
