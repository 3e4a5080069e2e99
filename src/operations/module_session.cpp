/*
 * Runs one module operation at a time over a serial link as a small state machine. start() checks
 * the script's input and the password, openPort() opens the port or goes on in a held one, and
 * each step's command goes through the CommandExchange, whose callbacks feed judge(), stepDone()
 * and fail(). connectLink() routes the link's signals into the exchange. Each ending path shown
 * here (conclusion, failure, cancel, refusal, abandon) reaches end(), which sets the state back to
 * Idle before handing the report on. A run while another operation is busy only gets a Busy
 * report.
 */
#include "module_session.h"

#include "command_exchange.h"
#include "line/communication_log.h"
#include "clock/steady_clock.h"
#include "line/link_device.h"
#include "operation_report.h"
#include "operation_scripts.h"
#include "operation_texts.h"
#include "line/records.h"
#include "run_input.h"
#include "line/serial_link.h"
#include "step_answer.h"
#include "user_interface.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmaro {

namespace {

// How long the link waits for an answer once the user cancels the password question, in
// milliseconds; it is set just before the cancelled operation ends.
constexpr int AfterCancelAnswerMs = 3000;

// A script as it runs: who takes its report.
struct Operation {
    OperationScript script;
    ModuleSession::ReportTaker takeReport;  // empty: the interface shows the report
    std::optional<QString> knownPassword;   // given by the caller: nobody is asked
};

} // namespace

// ownDevice and ownClock are declared before link, so they already exist when link binds to them.
// link and log come before exchange, which is built from references to them.
struct ModuleSession::Private {
    // Only Idle counts as not busy. Abandoned lasts only while fail() cleans up, because end()
    // then sets Idle.
    enum class State {
        Idle,
        AskingPassword,
        Opening,    // the port is opening, within its deadline
        Running,    // the steps go out, one exchange at a time
        Abandoned,  // the step was refused, failed or given up: the operation is ending
    };

    // Without a device and clock of its own, the session has the serial port and the steady clock.
    Private(ModuleSession &session, UserInterface &ui, LinkDevice *device, LinkClock *clock)
        : session(session), ui(ui),
          ownDevice(device ? nullptr : std::make_unique<SerialPortDevice>()),
          ownClock(clock ? nullptr : std::make_unique<SteadyClock>()),
          link(device ? *device : *ownDevice, clock ? *clock : *ownClock),
          exchange(link, log, ui,
                   {[this](const QList<QByteArray> &lines) { judge(lines); }, [this] { stepDone(); },
                    [this](const StepAnswer &failure) { fail(failure); }})
    {
    }

    void start(Operation next);
    void askPassword();
    void takePassword(const QString &password);
    void refuseInput(const InputRefusal &refusal);
    void openPort();
    // True only when holdPort() is on and the port is fully open; a port that is still opening
    // does not count.
    bool continuesOnOpenPort() const { return holding && link.isOpen() && !link.isOpening(); }
    void goOnInOpenPort();
    void onOpenFinished(bool ok);
    void beginSteps();
    void startStep(int index);
    void judge(const QList<QByteArray> &lines);
    void stepDone(const StepAnswer &answer = {});
    void conclude(Outcome outcome);
    void interrupt();
    void fail(const StepAnswer &failure);
    void fail(Outcome outcome, const QString &detail = {});
    ModuleChange moduleChange() const;
    void showProgress(int current);
    void end(Outcome outcome);
    bool isBusy() const { return state != State::Idle; }
    const ScriptStep &currentStep() const { return operation.script.steps.at(current); }

    ModuleSession &session;
    UserInterface &ui;
    std::unique_ptr<LinkDevice> ownDevice;
    std::unique_ptr<LinkClock> ownClock;
    CommunicationLog log;
    SerialLink link;
    CommandExchange exchange;
    // Used only on a fresh open. While a held port stays open, changing it takes effect only after
    // that port closes.
    int portNumber = 0;
    // Kept after the operation ends, unlike operation.knownPassword, so lastAccessPassword() can
    // give it for a read-back.
    QString accessPassword;
    PasswordQuestion passwordQuestion;

    State state = State::Idle;
    Operation operation;
    int current = -1;          // index of the step in flight, -1 none
    OperationReport report;    // of the running operation
    bool clearConfirmed = false;  // the module confirmed "CLEAR": its memory is empty
    bool holding = false;         // holdPort(): a confirmed operation leaves the port open
    bool passwordTaken = false;   // the module took a "pass" since the port opened
};

void ModuleSession::Private::start(Operation next)
{
    // A refused run touches none of the running operation's state. Its Busy report is built
    // separately and handed straight to its own taker, with no end() and so no finished().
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
    clearConfirmed = false;
    exchange.startOperation();
    // Input is checked before any password question or port opening, so a refusal sends nothing.
    // When a held port's module already took a password, the question is skipped.
    if (const std::optional<InputRefusal> refusal = refusedScriptInput(operation.script)) {
        refuseInput(*refusal);
    } else if (operation.script.asksPassword && !(continuesOnOpenPort() && passwordTaken)) {
        askPassword();
    } else {
        openPort();
    }
}

void ModuleSession::Private::askPassword()
{
    state = State::AskingPassword;
    // A password given to run() is checked like a typed one, but nobody is asked.
    if (operation.knownPassword) {
        takePassword(*operation.knownPassword);
        return;
    }
    passwordQuestion.ask(ui, [this](std::optional<QString> password) {
        // Cancelling ends the operation as Cancelled; end() closes the port if it is open or
        // opening.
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
    // A refused password ends the operation before the port opens, and accessPassword keeps its
    // earlier value.
    if (const std::optional<InputRefusal> refusal = refusedAccessPassword(password)) {
        refuseInput(*refusal);
        return;
    }
    accessPassword = password;
    openPort();
}

void ModuleSession::Private::openPort()
{
    if (continuesOnOpenPort()) {
        goOnInOpenPort();
        return;
    }
    state = State::Opening;
    // A fresh open means the module on the line has not been given the password in this port
    // session.
    passwordTaken = false;
    link.open(portNumber);
}

// The last operation left nothing owed on the line: its steps follow at once.
void ModuleSession::Private::goOnInOpenPort()
{
    state = State::Running;
    ui.setPortIndicator(true);
    beginSteps();
    // Example: if the first step sends the access password and passwordTaken survived from a held,
    // confirmed operation, the steps start at index 1; otherwise they start at 0.
    const bool skipsPassword = passwordTaken && !operation.script.steps.isEmpty()
                               && operation.script.steps.first().sends == ScriptStep::Sends::AccessPassword;
    startStep(skipsPassword ? 1 : 0);
}

// The bar shows only once the port is open: a failed open leaves none behind.
void ModuleSession::Private::beginSteps()
{
    if (operation.script.showsProgress) {
        ui.setBusy(true);
        showProgress(0);
    }
}

// Before the port is opened: nothing went out.
void ModuleSession::Private::refuseInput(const InputRefusal &refusal)
{
    refusal.recordIn(report);
    report.outcome = Outcome::InputRefused;
    ui.setStatus(endStatus(report));
    end(Outcome::InputRefused);
}

void ModuleSession::Private::onOpenFinished(bool ok)
{
    // A result that arrives after the operation ended (cancelled, abandoned, refused) finds the
    // state not Opening and is ignored.
    if (state != State::Opening)
        return;
    state = State::Running;
    if (!ok) {
        ui.setPortIndicator(false);
        link.stopWatchdog();
        report.detail = link.openProblem();
        end(Outcome::PortFailure);
        return;
    }
    ui.setPortIndicator(true);
    beginSteps();
    // Input is discarded first, then the exchange waits for the line to go quiet before step 0.
    if (operation.script.clearsReceivedInput)
        link.discardInput();
    // Whatever an earlier run left on its way is no answer to this one.
    exchange.awaitQuietThen(SerialLink::QuietMs, [this] { startStep(0); });
}

void ModuleSession::Private::startStep(int index)
{
    // Set before the exchange starts, because judge() and stepDone() reach the step through
    // currentStep().
    current = index;
    exchange.start(currentStep(), accessPassword);
}

void ModuleSession::Private::judge(const QList<QByteArray> &lines)
{
    const StepAnswer answer = answerToStep(currentStep(), lines);
    // A not-done answer fails the operation with the answer's own outcome; a module error also
    // sets its module-error status first.
    if (!answer.done) {
        if (answer.outcome == Outcome::ModuleError)
            ui.setStatus(moduleErrorStatus());
        fail(answer);
        return;
    }
    if (answer.testTimesCame)
        showProgress(RecordsBeforeTestTimes);
    link.stopWatchdog();
    answer.recordIn(report);
    // Both flags only accumulate. clearConfirmed is reset by start(), and passwordTaken only by a
    // fresh open.
    clearConfirmed = clearConfirmed || answer.clearConfirmed;
    passwordTaken = passwordTaken || currentStep().sends == ScriptStep::Sends::AccessPassword;
    // An acknowledged step during an interrupt ends as Interrupted instead of moving on, so no
    // further command goes out.
    if (answer.acknowledgement && exchange.isInterrupting())
        fail(Outcome::Interrupted);
    else
        stepDone(answer);
}

// The next step goes out, or the operation ends, once no other copy of this one can be answered.
void ModuleSession::Private::stepDone(const StepAnswer &answer)
{
    const ScriptStep &step = currentStep();
    if (step.progressAfter >= 0)
        showProgress(step.progressAfter);
    const int next = current + 1;
    const Outcome outcome = answer.outcome;
    // A step expecting anything but an acknowledgement ends the script, as does the last step.
    // Example: with three steps that all expect acknowledgements, step 0 leads to 1, step 1 leads
    // to 2, and step 2 concludes.
    if (step.expected != Expectation::Acknowledgement || next == operation.script.steps.size())
        exchange.waitOutThen([this, outcome] { conclude(outcome); });
    else
        exchange.waitOutThen([this, next] { startStep(next); });
}

// The module has answered; the port closes once no other copy can be answered.
void ModuleSession::Private::conclude(Outcome outcome)
{
    link.stopWatchdog();
    // A signal poll leaves the port indicator, progress bar and status alone here; end() still
    // closes its port unless the outcome is Confirmed.
    if (operation.script.kind != OperationKind::SignalPoll) {
        // Holding keeps the port open only after a Confirmed outcome.
        if (!holding || outcome != Outcome::Confirmed) {
            link.close();
            ui.setPortIndicator(false);
        }
        if (operation.script.showsProgress)
            ui.setBusy(false);
        ui.setStatus(endStatus(outcome));
    }
    end(outcome);
}

void ModuleSession::Private::interrupt()
{
    if (!isBusy())
        return;
    // A second interrupt, or one with no command in flight, ends the operation at once: the unsent
    // rest goes out unpaced and the operation fails as Interrupted. Otherwise the exchange lets
    // the command in flight finish, and its answer path decides how the operation ends.
    if (exchange.isInterrupting() || !exchange.commandOnItsWay()) {
        link.finishSendingAtOnce();
        fail(Outcome::Interrupted);
        return;
    }
    exchange.interrupt();
}

void ModuleSession::Private::fail(const StepAnswer &failure)
{
    // Copies what the answer knows about the failure into the report, then takes the common
    // failure path.
    if (failure.namesCommand)
        report.command = exchange.commandName();
    if (failure.outcome == Outcome::InputRefused)
        report.inputProblem = InputProblem::LineEndOnTheWay;
    if (failure.outcome == Outcome::OutOfStep)
        report.mismatch = failure.mismatch;
    fail(failure.outcome, failure.detail);
}

// Every failure once the port is open: port closed; the report says what the
// module may now hold.
void ModuleSession::Private::fail(Outcome outcome, const QString &detail)
{
    // Every setting before the new password was acknowledged: only the
    // password is in doubt, unless the module refused it.
    const bool refused = outcome == Outcome::Refused || outcome == Outcome::ModuleError;
    // Example: if the new password went out and the module answered with an error,
    // newPasswordRefused is set; if the link timed out instead, newPasswordInDoubt is set.
    report.newPasswordInDoubt = exchange.newPasswordSent() && !refused;
    report.newPasswordRefused = exchange.newPasswordSent() && refused;
    state = State::Abandoned;
    exchange.stop();
    link.stopWatchdog();
    ui.setBusy(false);
    ui.setPortIndicator(false);
    link.close();
    report.detail = detail;
    report.outcome = outcome;
    ui.setStatus(endStatus(report));
    end(outcome);
}

// The strongest evidence wins. A confirmed clear beats a sent one, and a sent clear beats a write,
// so a script that cleared and wrote reports MaybeCleared unless the clear was confirmed.
ModuleChange ModuleSession::Private::moduleChange() const
{
    if (clearConfirmed)
        return ModuleChange::Cleared;
    if (exchange.clearSent())
        return ModuleChange::MaybeCleared;
    return exchange.writeSent() ? ModuleChange::Written : ModuleChange::None;
}

void ModuleSession::Private::showProgress(int current)
{
    ui.setProgress({current, SettingsRecordCount});
}

// The report goes out once the session is idle, so that whoever takes it
// may start the next operation at once.
void ModuleSession::Private::end(Outcome outcome)
{
    exchange.stop();
    passwordQuestion.forget();
    link.stopWatchdog();
    // Only a Confirmed operation may leave the port open, and conclude() has already closed it
    // unless holding is on.
    if (outcome != Outcome::Confirmed && (link.isOpen() || link.isOpening())) {
        link.close();
        ui.setPortIndicator(false);
    }
    // The taker is copied before operation is reset, and report is swapped for a fresh one, so a
    // taker that calls run() meets an idle session with clean state.
    const ModuleSession::ReportTaker takeReport = operation.takeReport;
    OperationReport ended = std::exchange(report, OperationReport());
    ended.outcome = outcome;
    ended.moduleChange = moduleChange();
    ended.resent = exchange.resent();
    state = State::Idle;
    current = -1;
    operation = {};
    log.setOperation(QString());
    if (takeReport)
        takeReport(ended);
    else
        ui.showReport(ended);
    // Emitted after the taker returns, so if the taker started another operation, that one is
    // already running when this signal goes out.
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

// this is the connection context, so the lambdas are disconnected with the session. They reach
// exchange by reference into d.
void ModuleSession::connectLink()
{
    CommandExchange &exchange = d->exchange;
    connect(&d->link, &SerialLink::openFinished, this, [this](bool ok) { d->onOpenFinished(ok); });
    connect(&d->link, &SerialLink::commandStarted, this, [this] { d->log.noteSendingStarted(); });
    connect(&d->link, &SerialLink::commandSent, this, [&exchange](const QByteArray &bytes) { exchange.commandSent(bytes); });
    connect(&d->link, &SerialLink::inputDropped, this, [&exchange](const QByteArray &bytes) { exchange.inputDropped(bytes); });
    connect(&d->link, &SerialLink::lineQuiet, this, [&exchange] { exchange.lineQuiet(); });
    connect(&d->link, &SerialLink::lineKeptTalking, this, [&exchange] { exchange.lineKeptTalking(); });
    connect(&d->link, &SerialLink::answerOverflowed, this, [&exchange] { exchange.answerOverflowed(); });
    connect(&d->link, &SerialLink::lineReceived, this, [this](const QByteArray &line) {
        // Lines count toward the report only while an operation runs and the exchange is not
        // waiting out the line.
        if (d->isBusy() && !d->exchange.isWaitingOut())
            ++d->report.receivedLines;
        d->exchange.lineReceived(line);
    });
    connect(&d->link, &SerialLink::answerComplete, this,
            [&exchange](const QList<QByteArray> &lines) { exchange.answerComplete(lines); });
    connect(&d->link, &SerialLink::timedOut, this, [&exchange] { exchange.timedOut(); });
    // A port failure closes the port even when idle, and fails a running operation as Unplugged.
    connect(&d->link, &SerialLink::portFailed, this, [this] {
        d->link.close();
        d->ui.setPortIndicator(false);
        if (d->isBusy())
            d->fail(Outcome::Unplugged);
    });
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
    // start() decides whether the operation runs or gets a Busy report.
    d->start({script, std::move(taker), std::move(password)});
}

void ModuleSession::holdPort()
{
    // Read when an operation concludes, so holding set during a run still keeps the port open if
    // that run is confirmed.
    d->holding = true;
}

void ModuleSession::releasePort()
{
    d->holding = false;
    // While busy only the flag changes; the running operation closes the port when it ends, since
    // holding is now off.
    if (d->isBusy())
        return;
    d->link.stopWatchdog();
    d->link.close();
    d->ui.setPortIndicator(false);
}

void ModuleSession::interrupt()
{
    d->interrupt();
}

bool ModuleSession::isInterrupting() const
{
    return d->exchange.isInterrupting();
}

void ModuleSession::abandon()
{
    // While running, the rest of the command goes out unpaced and end() closes the port, since
    // Abandoned is not Confirmed. When idle, a held port is closed. No status is set on either
    // path.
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
