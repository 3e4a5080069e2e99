#include "module_session.h"

#include "answer.h"
#include "answer_copies.h"
#include "communication_log.h"
#include "clock/steady_clock.h"
#include "link_device.h"
#include "operation_report.h"
#include "operation_scripts.h"
#include "operation_texts.h"
#include "records.h"
#include "run_input.h"
#include "serial_link.h"
#include "step_answer.h"
#include "user_interface.h"

#include <QList>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace velmaro {

namespace {

constexpr int AfterCancelAnswerMs = 3000;
// How long an interrupted operation waits for the answer to its last command.
constexpr int InterruptedAnswerMs = 1000;
// A command goes out at most this many times in one step.
constexpr int SendLimit = 3;
constexpr qint64 NsPerMs = 1000000;

using Exchange = ScriptStep;

// A script as it runs: who takes its report.
struct Operation {
    OperationScript script;
    ModuleSession::ReportTaker takeReport;  // empty: the interface shows the report
    std::optional<QString> knownPassword;   // given by the caller: nobody is asked
};

// During a read the lines are counted as they come, and the watchdog
// measures the silence between them rather than the whole answer.
bool countsLines(Expectation expected)
{
    return expected == Expectation::Settings || expected == Expectation::ClockLine;
}

} // namespace

struct ModuleSession::Private {
    enum class State {
        Idle,
        AskingPassword,
        Opening,        // the port is opening, within its deadline
        AwaitingQuiet,  // input is dropped until the line is silent; then the next command
        Awaiting,       // a command of the operation went out; its answer is awaited
        WaitingOut,     // answered, but other copies of the command may still be answered
        Abandoned,      // the step was refused, failed or given up: the operation is ending
    };

    // Without a device and clock of its own, the session has the serial port and the steady clock.
    Private(ModuleSession &session, UserInterface &ui, LinkDevice *device, LinkClock *clock)
        : session(session), ui(ui),
          ownDevice(device ? nullptr : std::make_unique<SerialPortDevice>()),
          ownClock(clock ? nullptr : std::make_unique<SteadyClock>()),
          link(device ? *device : *ownDevice, clock ? *clock : *ownClock)
    {
    }

    void start(Operation next);
    void askPassword();
    void takePassword(const QString &password);
    void refuseInput(const InputRefusal &refusal);
    void connectAndSend();
    void onOpenFinished(bool ok);
    void startExchange(int index);
    void sendCurrent();
    void onLineReceived(const QByteArray &line);
    void onAnswerComplete(const QList<QByteArray> &lines);
    void judge(const QList<QByteArray> &lines);
    bool judgeEarlyAnswer();
    void takeStepAnswer(const StepAnswer &answer);
    void onTimedOut();
    void onPortFailed();
    void awaitQuietThen(int silenceMs, std::function<void()> next);
    void onLineQuiet();
    void onCommandSent(const QByteArray &bytes);
    void onInputDropped(const QByteArray &bytes);
    qint64 nowNs() { return link.clock().nowNs(); }
    qint64 answerIntervalNs() const { return qint64(link.answerTimeout()) * NsPerMs; }
    void waitOutAnswersThen(std::function<void()> next);
    void armWaitOut();
    void endWaitOut();
    void conclude(Outcome outcome);
    void interrupt();
    void endInterrupted();
    void failOutOfStep(Mismatch mismatch, const QString &detail = {});
    void fail(Outcome outcome, const QString &detail = {});
    ModuleChange moduleChange() const;
    QString commandName() const;
    void exchangeDone(Outcome outcome = Outcome::Confirmed);
    void showProgress(int current);
    void abandonStep();
    void end(Outcome outcome);
    bool isBusy() const { return state != State::Idle; }
    const Exchange &currentExchange() const { return operation.script.steps.at(current); }

    ModuleSession &session;
    UserInterface &ui;
    std::unique_ptr<LinkDevice> ownDevice;
    std::unique_ptr<LinkClock> ownClock;
    CommunicationLog log;
    SerialLink link;
    int portNumber = 0;
    QString accessPassword;
    PasswordQuestion passwordQuestion;

    State state = State::Idle;
    Operation operation;
    int current = -1;                  // index of the exchange in flight, -1 none
    std::optional<QString> sentCommand;
    int expiries = 0;                  // watchdog expiries in the current step
    AnswerCopies copies;               // of the exchange in flight
    int linesCounted = 0;              // lines of a read's answer so far
    OperationReport report;            // of the running operation
    std::function<void()> afterQuiet;  // what goes out once the line is quiet
    std::function<void()> afterWaitOut;  // what follows once no copy can be answered any more
    bool interrupting = false;
    // What the operation did to the module so far.
    bool writeSent = false;
    bool clearSent = false;
    bool clearConfirmed = false;
};

void ModuleSession::Private::start(Operation next)
{
    if (isBusy()) {
        ui.setStatus(busyStatus());
        OperationReport refused;
        refused.kind = next.script.kind;
        refused.outcome = Outcome::Busy;
        refused.operation = next.script.name;
        if (next.takeReport)
            next.takeReport(refused);
        else
            ui.showReport(refused);
        return;
    }
    operation = std::move(next);
    report = OperationReport();
    report.kind = operation.script.kind;
    report.operation = operation.script.name;
    log.setOperation(operation.script.name, operation.script.kind == OperationKind::SignalPoll);
    current = -1;
    expiries = 0;
    interrupting = false;
    writeSent = clearSent = clearConfirmed = false;
    copies.startOperation();
    if (const std::optional<InputRefusal> refusal = refusedScriptInput(operation.script))
        refuseInput(*refusal);
    else if (operation.script.asksPassword)
        askPassword();
    else
        connectAndSend();
}

void ModuleSession::Private::askPassword()
{
    state = State::AskingPassword;
    if (operation.knownPassword) {
        takePassword(*operation.knownPassword);
        return;
    }
    passwordQuestion.ask(ui, [this](std::optional<QString> password) {
        if (!password) {
            link.stopWatchdog();
            link.setAnswerTimeout(AfterCancelAnswerMs);
            end(Outcome::Cancelled);
            return;
        }
        takePassword(*password);
    });
}

void ModuleSession::Private::takePassword(const QString &password)
{
    if (const std::optional<InputRefusal> refusal = refusedAccessPassword(password)) {
        refuseInput(*refusal);
        return;
    }
    accessPassword = password;
    connectAndSend();
}

// Before the port is opened: nothing went out.
void ModuleSession::Private::refuseInput(const InputRefusal &refusal)
{
    refusal.recordIn(report);
    report.outcome = Outcome::InputRefused;
    ui.setStatus(endStatus(report));
    end(Outcome::InputRefused);
}

void ModuleSession::Private::connectAndSend()
{
    state = State::Opening;
    link.open(portNumber);
}

void ModuleSession::Private::onOpenFinished(bool ok)
{
    if (state != State::Opening)
        return;
    state = State::Awaiting;
    if (!ok) {
        ui.setPortIndicator(false);
        link.stopWatchdog();
        report.detail = link.openProblem();
        end(Outcome::PortFailure);
        return;
    }
    ui.setPortIndicator(true);
    // The bar shows only once the port is open: a failed open leaves none behind.
    if (operation.script.showsProgress) {
        ui.setBusy(true);
        showProgress(0);
    }
    if (operation.script.clearsReceivedInput)
        link.discardInput();
    // Whatever an earlier run left on its way is no answer to this one.
    awaitQuietThen(SerialLink::QuietMs, [this] { startExchange(0); });
}

void ModuleSession::Private::awaitQuietThen(int silenceMs, std::function<void()> next)
{
    state = State::AwaitingQuiet;
    afterQuiet = std::move(next);
    link.awaitQuiet(silenceMs);
}

void ModuleSession::Private::onLineQuiet()
{
    if (state != State::AwaitingQuiet)
        return;
    state = State::Awaiting;
    // The copy awaiting its resend was answered meanwhile: nothing need go out again.
    if (current >= 0 && judgeEarlyAnswer()) {
        afterQuiet = nullptr;
        return;
    }
    std::exchange(afterQuiet, nullptr)();
}

void ModuleSession::Private::startExchange(int index)
{
    current = index;
    copies.startStep();
    sentCommand.reset();
    const Exchange &exchange = currentExchange();
    if (exchange.startsStep)
        expiries = 0;
    if (exchange.answerMs > 0)
        link.setAnswerTimeout(exchange.answerMs);
    sendCurrent();
}

void ModuleSession::Private::sendCurrent()
{
    const Exchange &exchange = currentExchange();
    if (!sentCommand)
        sentCommand = commandOf(exchange, accessPassword);
    if (!sentCommand) {
        exchangeDone();
        return;
    }
    if (!exchange.status.isEmpty())
        ui.setStatus(exchange.status);
    linesCounted = 0;
    writeSent = writeSent || exchange.writes;
    clearSent = clearSent || exchange.clears;
    if (!link.send(encodeWireText(*sentCommand))) {
        report.inputProblem = InputProblem::LineEndOnTheWay;
        report.command = commandName();
        fail(Outcome::InputRefused);
    }
}

void ModuleSession::Private::onCommandSent(const QByteArray &bytes)
{
    log.appendSent(decodeWireText(bytes));
    if (state == State::Awaiting && current >= 0 && bytes.endsWith('\r')) {
        copies.noteCopySent(nowNs());
        if (judgeEarlyAnswer())
            return;
    }
    // An interrupted operation waits only briefly for the last answer.
    if (interrupting && state == State::Awaiting)
        link.startWatchdog(InterruptedAnswerMs);
}

void ModuleSession::Private::onLineReceived(const QByteArray &line)
{
    if (state == State::WaitingOut) {
        // An answer to another copy: no part of the operation, but it is still coming.
        log.appendDropped(decodeWireText(line + '\r'));
        copies.extendWaitOut(nowNs(), answerIntervalNs());
        armWaitOut();
        return;
    }
    log.append(decodeWireText(line));
    if (isBusy())
        ++report.receivedLines;
    if (state != State::Awaiting || current < 0 || closesAnswer(line) || !countsLines(currentExchange().expected))
        return;
    ++linesCounted;
    showProgress(std::min(linesCounted, SettingsRecordCount));
    if (!interrupting)
        link.restartWatchdog();
}

void ModuleSession::Private::onAnswerComplete(const QList<QByteArray> &lines)
{
    if (state == State::WaitingOut) {
        copies.countAnswer(nowNs());
        const Outcome outcome = answerToStep(currentExchange(), lines).outcome;
        // The module took one copy and refused another: what it holds is not known.
        if (outcome == Outcome::Refused || outcome == Outcome::ModuleError) {
            report.command = commandName();
            failOutOfStep(Mismatch::CopyRefused);
            return;
        }
        if (copies.answersOwed() <= 0)
            endWaitOut();
        return;
    }
    if (state != State::Awaiting || current < 0)
        return;
    copies.countAnswer(nowNs());
    judge(lines);
}

// An earlier copy's answer that came whole while input was dropped answers the step.
bool ModuleSession::Private::judgeEarlyAnswer()
{
    std::optional<QList<QByteArray>> early = copies.takeEarlyAnswer(currentExchange().expected);
    if (!early)
        return false;
    link.stopWatchdog();
    judge(*early);
    return true;
}

void ModuleSession::Private::judge(const QList<QByteArray> &lines)
{
    const StepAnswer answer = answerToStep(currentExchange(), lines);
    if (answer.done) {
        takeStepAnswer(answer);
        return;
    }
    if (answer.outcome == Outcome::ModuleError)
        ui.setStatus(moduleErrorStatus());
    if (answer.namesCommand)
        report.command = commandName();
    if (answer.outcome == Outcome::OutOfStep)
        failOutOfStep(answer.mismatch, answer.detail);
    else
        fail(answer.outcome, answer.detail);
}

void ModuleSession::Private::takeStepAnswer(const StepAnswer &answer)
{
    if (answer.testTimesCame)
        showProgress(RecordsBeforeTestTimes);
    link.stopWatchdog();
    answer.recordIn(report);
    clearConfirmed = clearConfirmed || answer.clearConfirmed;
    if (answer.acknowledgement && interrupting)
        endInterrupted();
    else
        exchangeDone(answer.outcome);
}

void ModuleSession::Private::failOutOfStep(Mismatch mismatch, const QString &detail)
{
    report.mismatch = mismatch;
    fail(Outcome::OutOfStep, detail);
}

// Every failure once the port is open: port closed; the report says what the
// module may now hold.
void ModuleSession::Private::fail(Outcome outcome, const QString &detail)
{
    abandonStep();
    ui.setBusy(false);
    ui.setPortIndicator(false);
    link.close();
    report.detail = detail;
    report.outcome = outcome;
    // Every setting before the new password was acknowledged: only the password is in doubt.
    report.newPasswordInDoubt = current >= 0 && currentExchange().setsPassword && copies.anyCopySent()
                                && outcome != Outcome::Refused && outcome != Outcome::ModuleError;
    ui.setStatus(endStatus(report));
    end(outcome);
}

ModuleChange ModuleSession::Private::moduleChange() const
{
    if (clearConfirmed)
        return ModuleChange::Cleared;
    if (clearSent)
        return ModuleChange::MaybeCleared;
    return writeSent ? ModuleChange::Written : ModuleChange::None;
}

QString ModuleSession::Private::commandName() const
{
    return commandWord(sentCommand.value_or(QString()));
}

void ModuleSession::Private::onTimedOut()
{
    if (state == State::WaitingOut) {
        endWaitOut();
        return;
    }
    if (state != State::Awaiting || current < 0)
        return;
    link.stopWatchdog();
    if (interrupting) {
        endInterrupted();
        return;
    }
    if (++expiries < SendLimit) {
        report.resent = true;
        awaitQuietThen(SerialLink::QuietMs, [this] { sendCurrent(); });
        return;
    }
    fail(Outcome::NoAnswer);
}

void ModuleSession::Private::onPortFailed()
{
    link.close();
    ui.setPortIndicator(false);
    if (!isBusy())
        return;
    fail(Outcome::Unplugged);
}

void ModuleSession::Private::interrupt()
{
    if (!isBusy())
        return;
    const bool commandOnItsWay = state == State::Awaiting && current >= 0 && sentCommand;
    if (interrupting || !commandOnItsWay) {
        link.finishSendingAtOnce();
        endInterrupted();
        return;
    }
    interrupting = true;
    ui.setStatus(interruptingStatus());
    if (!link.isSending())
        link.startWatchdog(InterruptedAnswerMs);
}

void ModuleSession::Private::endInterrupted()
{
    fail(Outcome::Interrupted);
}

void ModuleSession::Private::exchangeDone(Outcome outcome)
{
    const Exchange &exchange = currentExchange();
    if (exchange.progressAfter >= 0)
        showProgress(exchange.progressAfter);
    const int next = current + 1;
    if (exchange.expected != Expectation::Acknowledgement || next == operation.script.steps.size())
        waitOutAnswersThen([this, outcome] { conclude(outcome); });
    else
        waitOutAnswersThen([this, next] { startExchange(next); });
}

// The module has answered; the port closes once no other copy can be answered.
void ModuleSession::Private::conclude(Outcome outcome)
{
    link.stopWatchdog();
    if (operation.script.kind != OperationKind::SignalPoll) {
        link.close();
        ui.setPortIndicator(false);
        if (operation.script.showsProgress)
            ui.setBusy(false);
        ui.setStatus(endStatus(outcome));
    }
    end(outcome);
}

// Nothing goes out until every copy of a resent command has been answered or none could be any more.
void ModuleSession::Private::waitOutAnswersThen(std::function<void()> next)
{
    if (copies.answersOwed() <= 0 || interrupting) {
        next();
        return;
    }
    state = State::WaitingOut;
    afterWaitOut = std::move(next);
    ui.setStatus(waitingOutStatus());
    copies.startWaitOut(answerIntervalNs());
    armWaitOut();
}

void ModuleSession::Private::armWaitOut()
{
    const qint64 remainingNs = copies.waitOutRemainingNs(nowNs());
    if (remainingNs <= 0) {
        endWaitOut();
        return;
    }
    link.startWatchdog(int((remainingNs + NsPerMs - 1) / NsPerMs));
}

void ModuleSession::Private::endWaitOut()
{
    link.stopWatchdog();
    state = State::Awaiting;
    std::exchange(afterWaitOut, nullptr)();
}

// What the line carries once a command is out can only be an answer to a copy
// that is owed one; any other answer shows the line is out of step.
void ModuleSession::Private::onInputDropped(const QByteArray &bytes)
{
    log.appendDropped(decodeWireText(bytes));
    if (current < 0 || (state != State::Awaiting && state != State::AwaitingQuiet))
        return;
    const QByteArray line = bytes.endsWith('\r') ? bytes.chopped(1) : bytes;
    if (copies.noteDroppedLine(line, nowNs()) != AnswerCopies::DroppedLine::Unowed)
        return;
    report.command = commandName();
    failOutOfStep(link.isSending() ? Mismatch::EarlyAnswer : Mismatch::UnowedAnswer, answerWord(line));
}

void ModuleSession::Private::showProgress(int current)
{
    ui.setProgress({current, SettingsRecordCount});
}


void ModuleSession::Private::abandonStep()
{
    state = State::Abandoned;
    link.stopWatchdog();
}

// The report goes out once the session is idle, so that whoever takes it
// may start the next operation at once.
void ModuleSession::Private::end(Outcome outcome)
{
    interrupting = false;
    afterQuiet = nullptr;
    passwordQuestion.forget();
    link.stopWatchdog();
    if (outcome != Outcome::Confirmed && (link.isOpen() || link.isOpening())) {
        link.close();
        ui.setPortIndicator(false);
    }
    const ModuleSession::ReportTaker takeReport = operation.takeReport;
    OperationReport ended = std::exchange(report, OperationReport());
    ended.outcome = outcome;
    ended.moduleChange = moduleChange();
    state = State::Idle;
    current = -1;
    operation = {};
    log.setOperation(QString());
    if (takeReport)
        takeReport(ended);
    else
        ui.showReport(ended);
    emit session.finished(ended);
}

ModuleSession::ModuleSession(UserInterface &ui, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(*this, ui, nullptr, nullptr))
{
    connectLink();
}

ModuleSession::ModuleSession(UserInterface &ui, LinkDevice &device, LinkClock &clock, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(*this, ui, &device, &clock))
{
    connectLink();
}

void ModuleSession::connectLink()
{
    connect(&d->link, &SerialLink::openFinished, this, [this](bool ok) { d->onOpenFinished(ok); });
    connect(&d->link, &SerialLink::commandStarted, this, [this] { d->log.noteSendingStarted(); });
    connect(&d->link, &SerialLink::commandSent, this, [this](const QByteArray &bytes) { d->onCommandSent(bytes); });
    connect(&d->link, &SerialLink::inputDropped, this, [this](const QByteArray &bytes) { d->onInputDropped(bytes); });
    connect(&d->link, &SerialLink::lineQuiet, this, [this] { d->onLineQuiet(); });
    connect(&d->link, &SerialLink::lineKeptTalking, this, [this] {
        if (d->state == Private::State::AwaitingQuiet)
            d->fail(Outcome::LineBusy);
    });
    connect(&d->link, &SerialLink::answerOverflowed, this, [this] {
        if (d->state == Private::State::Awaiting && d->current >= 0)
            d->failOutOfStep(Mismatch::Overflow);
    });
    connect(&d->link, &SerialLink::lineReceived, this, [this](const QByteArray &line) { d->onLineReceived(line); });
    connect(&d->link, &SerialLink::answerComplete, this,
            [this](const QList<QByteArray> &lines) { d->onAnswerComplete(lines); });
    connect(&d->link, &SerialLink::timedOut, this, [this] { d->onTimedOut(); });
    connect(&d->link, &SerialLink::portFailed, this, [this] { d->onPortFailed(); });
}

ModuleSession::~ModuleSession() = default;

int ModuleSession::portNumber() const
{
    return d->portNumber;
}

void ModuleSession::setPortNumber(int number)
{
    d->portNumber = number;
}

bool ModuleSession::isBusy() const
{
    return d->isBusy();
}

std::optional<OperationKind> ModuleSession::runningOperation() const
{
    if (!d->isBusy())
        return std::nullopt;
    return d->operation.script.kind;
}

CommunicationLog &ModuleSession::log()
{
    return d->log;
}

SerialLink &ModuleSession::link()
{
    return d->link;
}

QString ModuleSession::lastAccessPassword() const
{
    return d->accessPassword;
}

void ModuleSession::run(const OperationScript &script, ReportTaker taker, std::optional<QString> password)
{
    d->start({script, std::move(taker), std::move(password)});
}

void ModuleSession::interrupt()
{
    d->interrupt();
}

bool ModuleSession::isInterrupting() const
{
    return d->interrupting;
}

void ModuleSession::abandon()
{
    if (d->isBusy()) {
        d->link.finishSendingAtOnce();
        d->end(Outcome::Abandoned);
        return;
    }
    d->link.stopWatchdog();
    d->link.close();
    d->ui.setPortIndicator(false);
}

} // namespace velmaro
