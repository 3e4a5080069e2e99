#include "module_session.h"

#include "answer.h"
#include "communication_log.h"
#include "link_clock.h"
#include "link_device.h"
#include "operation_report.h"
#include "records.h"
#include "serial_link.h"
#include "user_interface.h"

#include "config/configuration.h"

#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace velmaro {

namespace {

using Verdict = AnswerJudgement::Verdict;

const QString Velmaro = QStringLiteral("Velmaro");
const QString Finished = QStringLiteral("Zakończono!");
const QString AwaitingPassword = QStringLiteral("Oczekiwanie na potwierdzenie hasła...");
constexpr int ClearAnswerMs = 3000;
constexpr int AfterCancelAnswerMs = 3000;
// How long an interrupted operation waits for the answer to its last command.
constexpr int InterruptedAnswerMs = 1000;
const QString ClearedNotice = QStringLiteral(
    "Pamięć modułu została wyczyszczona, a programowanie nie zostało dokończone: moduł nie ma teraz swoich "
    "ustawień i trzeba go zaprogramować ponownie.");
const QString MaybeClearedNotice =
    QStringLiteral("Pamięć modułu mogła zostać wyczyszczona: moduł trzeba zaprogramować ponownie.");
// A command goes out at most this many times in one step.
constexpr int SendLimit = 3;

using CommandText = std::function<std::optional<QString>()>;

// One command and what it waits for.
struct Exchange {
    CommandText command;             // built when it first goes out; nullopt skips it
    Expectation expected = Expectation::Acknowledgement;
    QString status;                  // shown when the command goes out, if any
    bool startsStep = true;          // the watchdog's expiries are counted afresh
    bool writes = false;             // changes what the module holds
    bool clears = false;             // empties the module's memory
    int answerMs = 0;                // 0 keeps the interval in force
    int progressAfter = -1;          // the bar's value once answered; -1 leaves it
};

struct Operation {
    QString name;  // as the trace shows it
    // Asked before the user ends the program during it; empty: nothing to lose.
    QString quitQuestion = QStringLiteral("Trwa operacja z modułem. Przerwać?");
    bool asksPassword = false;
    std::optional<QString> knownPassword;  // given by the caller: nobody is asked
    bool showsProgress = false;
    bool clearsReceivedInput = true;
    bool isSignalPoll = false;
    QList<Exchange> exchanges;
    // Runs once the module has confirmed the whole operation.
    std::function<void()> whenConfirmed;
    ModuleSession::ReportTaker takeReport;  // empty: the interface shows the report
    Configuration *readTarget = nullptr;    // a settings read fills this one
    std::optional<ModuleConfig> sent;       // a programming's settings

    Exchange &add(CommandText command, Expectation expected, const QString &status)
    {
        Exchange exchange;
        exchange.command = std::move(command);
        exchange.expected = expected;
        exchange.status = status;
        exchanges.append(exchange);
        return exchanges.last();
    }
};

CommandText fixedCommand(const QString &text)
{
    return [text] { return std::optional<QString>(text); };
}

// During a read the lines are counted as they come, and the watchdog
// measures the silence between them rather than the whole answer.
bool countsLines(Expectation expected)
{
    return expected == Expectation::Settings || expected == Expectation::ClockLine;
}

bool hasFirstTestTime(const QStringList &records)
{
    return std::any_of(records.begin(), records.end(), [](const QString &line) { return line.startsWith(u"T01"); });
}

} // namespace

struct ModuleSession::Private {
    enum class State {
        Idle,
        AskingPassword,
        Opening,        // the port is opening, within its deadline
        AwaitingQuiet,  // input is dropped until the line is silent; then the next command
        Awaiting,       // a command of the operation went out; its answer is awaited
        Abandoned,      // the step was refused, failed or given up: the operation is ending
    };

    // Without a device and clock of its own, the session has the serial port and the steady clock.
    Private(ModuleSession &session, Configuration &configuration, UserInterface &ui, LinkDevice *device,
            LinkClock *clock)
        : session(session), configuration(configuration), ui(ui),
          ownDevice(device ? nullptr : std::make_unique<SerialPortDevice>()),
          ownClock(clock ? nullptr : std::make_unique<SteadyClock>()),
          link(device ? *device : *ownDevice, clock ? *clock : *ownClock)
    {
    }

    void start(Operation next);
    void askPassword();
    void connectAndSend();
    void onOpenFinished(bool ok);
    void startExchange(int index);
    void sendCurrent();
    void onLineReceived(const QByteArray &line);
    void onAnswerComplete(const QList<QByteArray> &lines);
    void onTimedOut();
    void onPortFailed();
    void awaitQuietThen(int silenceMs, std::function<void()> next);
    void onLineQuiet();
    void onCommandSent(const QByteArray &bytes);
    void interrupt();
    void endInterrupted();
    void failOutOfStep(const QString &text);
    void fail(Outcome outcome, const QString &status, const QString &text, MessageIcon icon = MessageIcon::Error,
              const QString &title = Velmaro);
    QString moduleNotice() const;
    QString commandName() const;
    void exchangeDone(Outcome outcome = Outcome::Confirmed);
    void endSettingsRead(const AnswerJudgement &judgement);
    void showClock(const QString &line);
    void closeAndHideProgress();
    void hideProgress();
    void abandonStep();
    void setClosingMessage(MessageIcon icon, const QString &title, const QString &text);
    void end(Outcome outcome);
    bool isBusy() const { return state != State::Idle; }
    const Exchange &currentExchange() const { return operation.exchanges.at(current); }

    void addPasswordExchange(Operation &operation);
    Operation programming(ModuleSession::ReportTaker taker);
    Operation settingsRead(Configuration &target, ModuleSession::ReportTaker taker);

    ModuleSession &session;
    Configuration &configuration;
    UserInterface &ui;
    std::unique_ptr<LinkDevice> ownDevice;
    std::unique_ptr<LinkClock> ownClock;
    CommunicationLog log;
    SerialLink link;
    int portNumber = 0;
    QString accessPassword;
    QString signalReply;

    State state = State::Idle;
    // Tells a late password answer from an operation that has since ended.
    quint64 generation = 0;
    Operation operation;
    int current = -1;                  // index of the exchange in flight, -1 none
    std::optional<QString> sentCommand;
    int expiries = 0;                  // watchdog expiries in the current step
    bool resent = false;               // the exchange in flight went out more than once
    int linesCounted = 0;              // lines of a read's answer so far
    OperationReport report;            // of the running operation
    std::function<void()> afterQuiet;  // what goes out once the line is quiet
    bool interrupting = false;
    // What the operation did to the module so far.
    bool writeSent = false;
    bool clearSent = false;
    bool clearConfirmed = false;
};

void ModuleSession::Private::start(Operation next)
{
    if (isBusy()) {
        ui.setStatus(QStringLiteral("Trwa inna operacja z modułem - poczekaj na jej zakończenie!"));
        OperationReport refused;
        refused.outcome = Outcome::Busy;
        refused.operation = next.name;
        if (next.takeReport)
            next.takeReport(refused);
        else
            ui.showReport(refused);
        emit session.finished(Outcome::Busy);
        return;
    }
    ++generation;
    operation = std::move(next);
    report = OperationReport();
    report.operation = operation.name;
    log.setOperation(operation.name, operation.isSignalPoll);
    current = -1;
    expiries = 0;
    interrupting = false;
    writeSent = clearSent = clearConfirmed = false;
    if (operation.asksPassword)
        askPassword();
    else
        connectAndSend();
}

void ModuleSession::Private::askPassword()
{
    state = State::AskingPassword;
    if (operation.knownPassword) {
        accessPassword = *operation.knownPassword;
        connectAndSend();
        return;
    }
    QPointer<ModuleSession> guard(&session);
    const quint64 asked = generation;
    ui.askAccessPassword([this, guard, asked](std::optional<QString> password) {
        if (!guard || state != State::AskingPassword || generation != asked)
            return;
        if (!password) {
            link.stopWatchdog();
            link.setAnswerTimeout(AfterCancelAnswerMs);
            end(Outcome::Cancelled);
            return;
        }
        accessPassword = *password;
        connectAndSend();
    });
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
        const QString problem = link.openProblem();
        setClosingMessage(MessageIcon::Error, QStringLiteral("VELMARO"),
                          QStringLiteral("Błąd otwarcia portu!") + (problem.isEmpty() ? QString() : u'\n' + problem));
        end(Outcome::PortFailure);
        return;
    }
    ui.setPortIndicator(true);
    // The bar shows only once the port is open: a failed open leaves none behind.
    if (operation.showsProgress) {
        ui.setProgressMaximum(SettingsRecordCount);
        ui.setProgressValue(0);
        ui.setProgressVisible(true);
    }
    if (operation.clearsReceivedInput)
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
    std::exchange(afterQuiet, nullptr)();
}

void ModuleSession::Private::startExchange(int index)
{
    current = index;
    resent = false;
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
        sentCommand = exchange.command();
    if (!sentCommand) {
        exchangeDone();
        return;
    }
    if (!exchange.status.isEmpty())
        ui.setStatus(exchange.status);
    linesCounted = 0;
    writeSent = writeSent || exchange.writes;
    clearSent = clearSent || exchange.clears;
    link.send(encodeWireText(*sentCommand));
}

void ModuleSession::Private::onCommandSent(const QByteArray &bytes)
{
    log.appendSent(decodeWireText(bytes));
    // An interrupted operation waits only briefly for the last answer.
    if (interrupting && state == State::Awaiting)
        link.startWatchdog(InterruptedAnswerMs);
}

void ModuleSession::Private::onLineReceived(const QByteArray &line)
{
    log.append(decodeWireText(line));
    if (isBusy())
        ++report.receivedLines;
    if (state != State::Awaiting || current < 0 || closesAnswer(line) || !countsLines(currentExchange().expected))
        return;
    ++linesCounted;
    ui.setProgressValue(std::min(linesCounted, SettingsRecordCount));
    if (!interrupting)
        link.restartWatchdog();
}

void ModuleSession::Private::onAnswerComplete(const QList<QByteArray> &lines)
{
    if (state != State::Awaiting || current < 0)
        return;
    const AnswerJudgement judgement = judgeAnswer(currentExchange().expected, lines);
    switch (judgement.verdict) {
    case Verdict::Acknowledged:
        link.stopWatchdog();
        if (currentExchange().clears)
            clearConfirmed = true;
        if (interrupting)
            endInterrupted();
        else
            exchangeDone();
        break;
    case Verdict::Confirmed:
        closeAndHideProgress();
        ui.setStatus(Finished);
        setClosingMessage(MessageIcon::Information, Velmaro, QStringLiteral("Moduł potwierdził przyjęcie ustawień"));
        exchangeDone();
        break;
    case Verdict::SettingsRead:
        endSettingsRead(judgement);
        break;
    case Verdict::ClockRead:
        showClock(judgement.text);
        exchangeDone();
        break;
    case Verdict::SignalRead:
        signalReply = judgement.text;
        link.stopWatchdog();
        exchangeDone();
        break;
    case Verdict::Refused:
        fail(Outcome::Refused, QStringLiteral("Odmowa dostępu!"), QStringLiteral("Moduł odmawia dostępu!"));
        break;
    case Verdict::ModuleError:
        ui.setStatus(QStringLiteral("Błąd podczas komunikacji!"));
        fail(Outcome::ModuleError, QStringLiteral("Błąd!"), QStringLiteral("Moduł zwrócił błąd ") + judgement.text,
             MessageIcon::Error, QStringLiteral("Velmaro-Error"));
        break;
    case Verdict::OutOfStep:
        failOutOfStep(QStringLiteral("Odpowiedź modułu nie pasuje do polecenia %1: %2. Linia jest "
                                     "rozsynchronizowana, więc operację przerwano.")
                          .arg(commandName(), judgement.text));
        break;
    case Verdict::Damaged:
        failOutOfStep(QStringLiteral("Odpowiedź modułu jest uszkodzona: rekord %1 przyszedł więcej niż raz. "
                                     "Odczyt przerwano, ustawienia nie zostały zmienione.")
                          .arg(judgement.text));
        break;
    }
}

void ModuleSession::Private::failOutOfStep(const QString &text)
{
    fail(Outcome::OutOfStep, QStringLiteral("Odpowiedź nie pasuje do polecenia!"), text);
}

// Every failure once the port is open: port closed, the message with what the
// module may now hold.
void ModuleSession::Private::fail(Outcome outcome, const QString &status, const QString &text, MessageIcon icon,
                                  const QString &title)
{
    abandonStep();
    hideProgress();
    ui.setPortIndicator(false);
    link.close();
    ui.setStatus(status);
    const QString notice = moduleNotice();
    setClosingMessage(icon, title, notice.isEmpty() ? text : text + u'\n' + notice);
    end(outcome);
}

QString ModuleSession::Private::moduleNotice() const
{
    if (clearConfirmed)
        return ClearedNotice;
    return clearSent ? MaybeClearedNotice : QString();
}

// The command's word, never its values (a password among them).
QString ModuleSession::Private::commandName() const
{
    const QString command = sentCommand.value_or(QString());
    const qsizetype end = command.indexOf(QRegularExpression(QStringLiteral("[ \t]")));
    return end < 0 ? command : command.left(end);
}

// The settings take the read's records; a read that lost some says how many.
void ModuleSession::Private::endSettingsRead(const AnswerJudgement &judgement)
{
    Configuration *target = operation.readTarget;
    if (target && currentExchange().expected == Expectation::Settings) {
        target->resetToDefaults();
        if (hasFirstTestTime(judgement.records))
            ui.setProgressValue(RecordsBeforeTestTimes);
        applySettingsRecords(*target, judgement.records);
        report.settings = target->values();
    }
    closeAndHideProgress();
    if (!target || target == &configuration)
        ui.showFirstSubscriber();
    if (judgement.recordsMissing == 0) {
        ui.setStatus(Finished);
        setClosingMessage(MessageIcon::Information, Velmaro, QStringLiteral("Moduł zakończył przesyłanie ustawień"));
        exchangeDone();
        return;
    }
    ui.setStatus(QStringLiteral("Odczyt niepełny!"));
    setClosingMessage(MessageIcon::Warning, Velmaro,
                   QStringLiteral("Moduł zakończył przesyłanie ustawień, ale brakuje %1 z %2 rekordów!")
                       .arg(judgement.recordsMissing)
                       .arg(SettingsRecordCount));
    exchangeDone(Outcome::Incomplete);
}

void ModuleSession::Private::showClock(const QString &line)
{
    ui.setPortIndicator(false);
    link.stopWatchdog();
    ui.setStatus(Finished);
    link.close();
    setClosingMessage(MessageIcon::Information, QStringLiteral("Velmaro-Zegar RTC modułu"),
                      QStringLiteral("Data: ") + line.left(10) + QStringLiteral("   Czas: ") + line.right(8));
}

void ModuleSession::Private::onTimedOut()
{
    if (state != State::Awaiting || current < 0)
        return;
    link.stopWatchdog();
    if (interrupting) {
        endInterrupted();
        return;
    }
    if (++expiries < SendLimit) {
        // A late answer to this send must not pass for the answer to the next.
        resent = true;
        awaitQuietThen(SerialLink::QuietMs, [this] { sendCurrent(); });
        return;
    }
    fail(Outcome::NoAnswer, QStringLiteral("Minął czas odpowiedzi z modułu!"), QStringLiteral("Brak odpowiedzi z modułu!"),
         MessageIcon::Warning);
}

void ModuleSession::Private::onPortFailed()
{
    link.close();
    ui.setPortIndicator(false);
    if (!isBusy())
        return;
    fail(Outcome::Unplugged, QStringLiteral("Port odłączony!"),
         QStringLiteral("Połączenie z modułem zostało przerwane - port przestał działać!"));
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
    ui.setStatus(QStringLiteral("Przerywanie - oczekiwanie na odpowiedź na ostatnie polecenie..."));
    if (!link.isSending())
        link.startWatchdog(InterruptedAnswerMs);
}

void ModuleSession::Private::endInterrupted()
{
    QString text = QStringLiteral("Operację przerwano.");
    // A cleared memory is told by the notice every failure adds.
    if (moduleNotice().isEmpty()) {
        text += writeSent ? QStringLiteral("\nNie wiadomo, czy moduł przyjął ostatnie polecenie - sprawdź jego ustawienia.")
                          : QStringLiteral("\nUstawienia modułu nie zostały zmienione.");
    }
    fail(Outcome::Interrupted, QStringLiteral("Przerwano!"), text, MessageIcon::Warning);
}

void ModuleSession::Private::exchangeDone(Outcome outcome)
{
    const Exchange &exchange = currentExchange();
    if (exchange.progressAfter >= 0)
        ui.setProgressValue(exchange.progressAfter);
    if (exchange.expected != Expectation::Acknowledgement || current + 1 == operation.exchanges.size()) {
        end(outcome);
        return;
    }
    const int next = current + 1;
    if (!resent) {
        startExchange(next);
        return;
    }
    // The other send's answer may still come: the next command waits until it
    // could no longer be on its way.
    awaitQuietThen(link.answerTimeout(), [this, next] { startExchange(next); });
}

void ModuleSession::Private::closeAndHideProgress()
{
    link.stopWatchdog();
    link.close();
    ui.setPortIndicator(false);
    hideProgress();
}

void ModuleSession::Private::hideProgress()
{
    ui.setProgressValue(0);
    ui.setProgressVisible(false);
}

void ModuleSession::Private::abandonStep()
{
    state = State::Abandoned;
    link.stopWatchdog();
}

void ModuleSession::Private::setClosingMessage(MessageIcon icon, const QString &title, const QString &text)
{
    report.icon = icon;
    report.title = title;
    report.message = text;
}

// The report goes out once the session is idle, so that whoever takes it
// may start the next operation at once.
void ModuleSession::Private::end(Outcome outcome)
{
    interrupting = false;
    afterQuiet = nullptr;
    link.stopWatchdog();
    if (outcome != Outcome::Confirmed && (link.isOpen() || link.isOpening())) {
        link.close();
        ui.setPortIndicator(false);
    }
    const bool signalPoll = operation.isSignalPoll && outcome != Outcome::PortFailure;
    const std::function<void()> whenConfirmed = operation.whenConfirmed;
    const ModuleSession::ReportTaker takeReport = operation.takeReport;
    OperationReport ended = std::exchange(report, OperationReport());
    ended.outcome = outcome;
    if (outcome == Outcome::Confirmed && operation.sent)
        ended.settings = operation.sent;
    state = State::Idle;
    current = -1;
    operation = {};
    log.setOperation(QString());
    if (outcome == Outcome::Confirmed && whenConfirmed)
        whenConfirmed();
    if (takeReport)
        takeReport(ended);
    else
        ui.showReport(ended);
    if (signalPoll)
        emit session.signalPolled(outcome == Outcome::Confirmed ? signalReply : QString());
    emit session.finished(outcome);
}

void ModuleSession::Private::addPasswordExchange(Operation &operation)
{
    operation.add([this] { return passwordCommand(accessPassword); }, Expectation::Acknowledgement,
                  AwaitingPassword);
}

Operation ModuleSession::Private::programming(ModuleSession::ReportTaker taker)
{
    Operation program;
    program.name = QStringLiteral("Programowanie");
    program.quitQuestion =
        QStringLiteral("Trwa programowanie modułu. Przerwanie zostawi moduł bez części ustawień. Przerwać?");
    program.asksPassword = true;
    program.showsProgress = true;
    program.takeReport = std::move(taker);
    // What was checked before programming is what goes out, whatever is typed meanwhile.
    program.sent = configuration.values();
    const auto sent = std::make_shared<const ModuleConfig>(*program.sent);
    // The module holds these values only if nobody edited them while they went out.
    program.whenConfirmed = [this, sent] {
        if (configuration.values() == *sent)
            configuration.markUnmodified();
    };
    addPasswordExchange(program);
    Exchange &clear = program.add(fixedCommand(QStringLiteral("CLEAR")), Expectation::Acknowledgement,
                                  QStringLiteral("Komenda czyszczenia pamięci..."));
    clear.answerMs = ClearAnswerMs;
    clear.clears = true;

    int progress = 0;
    for (int slot = 1; slot <= TestTimeCount; ++slot) {
        Exchange &testTime =
            program.add([sent, slot] { return encodeTestTimeRecord(*sent, slot); },
                        Expectation::Acknowledgement, QStringLiteral("Programowanie czasów testowych..."));
        testTime.startsStep = slot == 1;
        testTime.answerMs = slot == 1 ? SerialLink::DefaultAnswerMs : 0;
        testTime.progressAfter = slot < TestTimeCount ? ++progress : -1;
    }

    program.add([sent] { return encodeSpecialRecord1(*sent); }, Expectation::Acknowledgement,
                QStringLiteral("Programowanie funkcji specjalnych..."))
        .progressAfter = ++progress;
    program.add([sent] { return encodeSpecialRecord2(*sent); }, Expectation::Acknowledgement,
                QString())
        .progressAfter = ++progress;

    for (int row = 1; row <= ReactionRowCount; ++row) {
        Exchange &reaction = program.add(
            [sent, row]() -> std::optional<QString> {
                if (!sent->reaction(row).isSent())
                    return std::nullopt;
                return encodeReactionRecord(*sent, row);
            },
            Expectation::Acknowledgement, QStringLiteral("Programowanie tabeli reakcji..."));
        reaction.startsStep = row == 1;
        reaction.progressAfter = row < ReactionRowCount ? ++progress : -1;
    }

    // Without a new password the last subscriber's answer is the confirmation.
    const bool changesPassword = !sent->modulePassword.isEmpty();
    for (int number = 1; number <= SubscriberCount; ++number) {
        const bool last = number == SubscriberCount;
        Exchange &subscriber =
            program.add([sent, number] { return encodeSubscriberRecord(*sent, number); },
                        last && !changesPassword ? Expectation::Confirmation : Expectation::Acknowledgement,
                        QStringLiteral("Programowanie listy abonentów..."));
        subscriber.startsStep = number == 1;
        subscriber.progressAfter = last ? -1 : ++progress;
    }
    if (changesPassword) {
        program.add([sent] { return newPasswordCommand(sent->modulePassword); },
                    Expectation::Confirmation, QStringLiteral("Programowanie hasła..."))
            .progressAfter = ++progress;
    }
    // Everything after the password changes the module.
    for (qsizetype n = 1; n < program.exchanges.size(); ++n)
        program.exchanges[n].writes = true;
    return program;
}

Operation ModuleSession::Private::settingsRead(Configuration &target, ModuleSession::ReportTaker taker)
{
    Operation read;
    read.name = QStringLiteral("Odczyt");
    read.quitQuestion = QStringLiteral("Trwa odczyt ustawień z modułu. Przerwanie nie zmieni ustawień modułu, ale "
                                       "odczyt trzeba będzie powtórzyć. Przerwać?");
    read.asksPassword = true;
    read.showsProgress = true;
    read.takeReport = std::move(taker);
    read.readTarget = &target;
    addPasswordExchange(read);
    // The target is reset and filled only once the answer is there and
    // neither refuses nor reports an error, so a failed read leaves it alone.
    read.add(fixedCommand(QStringLiteral("GET")), Expectation::Settings, QStringLiteral("Odczyt ustawień..."));
    read.whenConfirmed = [&target] { target.markUnmodified(); };
    return read;
}

ModuleSession::ModuleSession(Configuration &configuration, UserInterface &ui, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(*this, configuration, ui, nullptr, nullptr))
{
    connectLink();
}

ModuleSession::ModuleSession(Configuration &configuration, UserInterface &ui, LinkDevice &device, LinkClock &clock,
                             QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(*this, configuration, ui, &device, &clock))
{
    connectLink();
}

void ModuleSession::connectLink()
{
    connect(&d->link, &SerialLink::openFinished, this, [this](bool ok) { d->onOpenFinished(ok); });
    connect(&d->link, &SerialLink::commandStarted, this, [this] { d->log.noteSendingStarted(); });
    connect(&d->link, &SerialLink::commandSent, this, [this](const QByteArray &bytes) { d->onCommandSent(bytes); });
    connect(&d->link, &SerialLink::inputDropped, this,
            [this](const QByteArray &bytes) { d->log.appendDropped(decodeWireText(bytes)); });
    connect(&d->link, &SerialLink::lineQuiet, this, [this] { d->onLineQuiet(); });
    connect(&d->link, &SerialLink::lineKeptTalking, this, [this] {
        if (d->state == Private::State::AwaitingQuiet)
            d->fail(Outcome::LineBusy, QStringLiteral("Moduł wciąż nadaje!"),
                    QStringLiteral("Moduł nadaje bez przerwy, więc nie można wysłać mu polecenia. Odczekaj chwilę "
                                   "i spróbuj ponownie; jeśli to nie pomoże, wyłącz i włącz moduł."));
    });
    connect(&d->link, &SerialLink::answerOverflowed, this, [this] {
        if (d->state == Private::State::Awaiting && d->current >= 0)
            d->failOutOfStep(QStringLiteral("Moduł przysłał w jednej odpowiedzi więcej niż %1 wierszy. Operację "
                                            "przerwano.")
                                 .arg(AnswerLines::SlotCount - 1));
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

QString ModuleSession::quitQuestion() const
{
    return d->isBusy() ? d->operation.quitQuestion : QString();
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

void ModuleSession::readSettings()
{
    readSettings({});
}

void ModuleSession::readSettings(ReportTaker taker)
{
    d->start(d->settingsRead(d->configuration, std::move(taker)));
}

void ModuleSession::readSettingsInto(Configuration &target, std::optional<QString> password, ReportTaker taker)
{
    Operation read = d->settingsRead(target, std::move(taker));
    read.knownPassword = std::move(password);
    d->start(std::move(read));
}

void ModuleSession::programModule()
{
    programModule({});
}

void ModuleSession::programModule(ReportTaker taker)
{
    d->start(d->programming(std::move(taker)));
}

void ModuleSession::setModuleClock()
{
    setModuleClock(QDateTime::currentDateTime());
}

void ModuleSession::setModuleClock(const QDateTime &pcTime)
{
    Operation setClock;
    setClock.name = QStringLiteral("Ustaw czas");
    setClock.quitQuestion = QStringLiteral("Trwa ustawianie zegara modułu. Po przerwaniu nie będzie wiadomo, czy "
                                           "zegar został ustawiony. Przerwać?");
    setClock.asksPassword = true;
    d->addPasswordExchange(setClock);
    setClock.add(fixedCommand(clockCommand(pcTime.date(), pcTime.time())), Expectation::Confirmation,
                 QStringLiteral("Programowanie daty i czasu..."))
        .writes = true;
    d->start(std::move(setClock));
}

void ModuleSession::readModuleClock()
{
    Operation readClock;
    readClock.name = QStringLiteral("Odczyt zegara");
    readClock.quitQuestion = QStringLiteral("Trwa odczyt zegara modułu. Przerwać?");
    readClock.add(fixedCommand(QStringLiteral("U")), Expectation::ClockLine, QStringLiteral("Odczyt daty i czasu..."));
    d->start(std::move(readClock));
}

void ModuleSession::sendPin()
{
    Operation pin;
    pin.name = QStringLiteral("PIN");
    pin.quitQuestion = QStringLiteral("Trwa przesyłanie PIN-u do modułu. Po przerwaniu nie będzie wiadomo, czy "
                                      "moduł przyjął PIN. Przerwać?");
    pin.asksPassword = true;
    d->addPasswordExchange(pin);
    // Expiries of the password exchange count against the PIN exchange.
    Exchange &sending = pin.add([this] { return pinCommand(d->configuration.values().simPin); },
                                Expectation::Confirmation, QStringLiteral("Programowanie PIN'u..."));
    sending.startsStep = false;
    sending.writes = true;
    d->start(std::move(pin));
}

void ModuleSession::pollSignal()
{
    Operation poll;
    poll.name = QStringLiteral("Sygnał GSM");
    poll.quitQuestion.clear();
    poll.clearsReceivedInput = false;
    poll.isSignalPoll = true;
    poll.add(fixedCommand(QStringLiteral("g")), Expectation::SignalReading, QStringLiteral("Odczyt siły sygnału..."));
    if (!d->isBusy())
        d->signalReply.clear();
    d->start(std::move(poll));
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
