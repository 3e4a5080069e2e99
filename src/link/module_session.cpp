#include "module_session.h"

#include "communication_log.h"
#include "dispatcher.h"
#include "records.h"
#include "serial_link.h"
#include "user_interface.h"

#include "config/configuration.h"
#include "config/values.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

namespace velmaro {

namespace {

const QString AwaitingPassword = QStringLiteral("Oczekiwanie na potwierdzenie hasła...");
constexpr int ClearWatchdogMs = 3000;
constexpr int AfterCancelWatchdogMs = 3000;

using CommandText = std::function<std::optional<QString>()>;

// One command and its answer.
struct Exchange {
    CommandText command;             // built when it first goes out; nullopt skips it
    OperationKind kind = OperationKind::Plain;
    ExpectedAnswer expected = ExpectedAnswer::Acknowledgement;
    QString status;                  // shown when the command goes out, if any
    bool startsStep = true;          // the watchdog's expiries are counted afresh
    int watchdogInterval = 0;        // 0 keeps the interval in force
    int progressAfter = -1;          // the bar's value once answered; -1 leaves it
    bool replacesConfiguration = false;  // the answer's records are the whole configuration
};

struct Operation {
    QString name;  // as the trace shows it
    bool asksPassword = false;
    bool showsProgress = false;
    bool clearsReceiveBuffer = true;
    bool isSignalPoll = false;
    QList<Exchange> exchanges;
    // Runs once the module has confirmed the whole operation.
    std::function<void()> whenConfirmed;

    Exchange &add(CommandText command, OperationKind kind, const QString &status)
    {
        Exchange exchange;
        exchange.command = std::move(command);
        exchange.kind = kind;
        exchange.status = status;
        exchanges.append(exchange);
        return exchanges.last();
    }
};

CommandText fixedCommand(const QString &text)
{
    return [text] { return std::optional<QString>(text); };
}

// A whole text in decimal notation, blanks around it allowed: "0", " -1", "2.5".
// A kind that makes the module's answer the operation's last word.
bool endsOperation(OperationKind kind)
{
    return kind != OperationKind::Plain;
}

} // namespace

struct ModuleSession::Private {
    Private(ModuleSession &session, Configuration &configuration, UserInterface &ui)
        : session(session), configuration(configuration), ui(ui), link(log, ui) {}

    void start(Operation next);
    void askPassword();
    void connectAndSend();
    void startExchange(int index);
    void sendCurrent(bool resend);
    void onAnswerComplete();
    void exchangeDone();
    void onPortFailed();
    void end(Outcome outcome);

    void addPasswordExchange(Operation &operation);
    Operation programming();

    ModuleSession &session;
    Configuration &configuration;
    UserInterface &ui;
    CommunicationLog log;
    SerialLink link;
    QString accessPassword;

    bool busy = false;
    // Tells a late password answer from an operation that has since ended.
    quint64 generation = 0;
    Operation operation;
    int current = -1;                  // index of the exchange in flight, -1 none
    std::optional<QString> sentCommand;
};

void ModuleSession::Private::start(Operation next)
{
    if (busy) {
        ui.setStatus(QStringLiteral("Trwa inna operacja z modułem - poczekaj na jej zakończenie!"));
        emit session.finished(Outcome::Busy);
        return;
    }
    busy = true;
    ++generation;
    operation = std::move(next);
    log.setOperation(operation.name, operation.isSignalPoll);
    current = -1;
    link.state().timeoutCount = 0;
    if (operation.asksPassword)
        askPassword();
    else
        connectAndSend();
}

void ModuleSession::Private::askPassword()
{
    QPointer<ModuleSession> guard(&session);
    const quint64 asked = generation;
    ui.askAccessPassword([this, guard, asked](std::optional<QString> password) {
        if (!guard || !busy || generation != asked)
            return;
        if (!password) {
            link.stopWatchdog();
            link.setWatchdogInterval(AfterCancelWatchdogMs);
            link.state().timeoutCount = SerialLink::TimeoutLimit;
            end(Outcome::Cancelled);
            return;
        }
        accessPassword = *password;
        connectAndSend();
    });
}

void ModuleSession::Private::connectAndSend()
{
    // The bar shows only once the port is open: a failed open leaves none behind.
    if (!link.openPort()) {
        end(Outcome::PortFailure);
        return;
    }
    if (operation.showsProgress) {
        ui.setProgressMaximum(SettingsRecordCount);
        ui.setProgressValue(0);
        ui.setProgressVisible(true);
    }
    if (operation.clearsReceiveBuffer)
        link.clearReceiveBuffer();
    startExchange(0);
}

void ModuleSession::Private::startExchange(int index)
{
    current = index;
    sentCommand.reset();
    const Exchange &exchange = operation.exchanges.at(index);
    if (exchange.startsStep)
        link.state().timeoutCount = 0;
    if (exchange.watchdogInterval > 0)
        link.setWatchdogInterval(exchange.watchdogInterval);
    link.state().exchangeState = ExchangeState::Send;
    sendCurrent(false);
}

void ModuleSession::Private::sendCurrent(bool resend)
{
    const Exchange &exchange = operation.exchanges.at(current);
    if (!sentCommand)
        sentCommand = exchange.command();
    if (!sentCommand) {
        link.state().exchangeState = ExchangeState::Done;
        exchangeDone();
        return;
    }
    link.state().operationKind = exchange.kind;
    link.state().expectedAnswer = exchange.expected;
    if (!exchange.status.isEmpty())
        ui.setStatus(exchange.status);
    link.receiveBuffer().startAnswer(resend);
    link.sendCommand(*sentCommand);
}

void ModuleSession::Private::onAnswerComplete()
{
    const bool readsSettings = current >= 0 && operation.exchanges.at(current).replacesConfiguration;
    const AnswerVerdict verdict = readsSettings ? dispatchReadAnswer(link, configuration, ui)
                                                : dispatchResponses(link, configuration, ui);
    if (!busy || current < 0)
        return;
    if (link.state().timeoutCount >= SerialLink::TimeoutLimit)
        end(verdict == AnswerVerdict::Refused ? Outcome::Refused : Outcome::ModuleError);
    else if (verdict == AnswerVerdict::Incomplete)
        end(Outcome::Incomplete);
    else if (link.state().exchangeState == ExchangeState::Done)
        exchangeDone();
}

void ModuleSession::Private::exchangeDone()
{
    const Exchange &exchange = operation.exchanges.at(current);
    if (exchange.progressAfter >= 0)
        ui.setProgressValue(exchange.progressAfter);
    if (endsOperation(exchange.kind) || current + 1 == operation.exchanges.size())
        end(Outcome::Confirmed);
    else
        startExchange(current + 1);
}

void ModuleSession::Private::onPortFailed()
{
    ui.setPortIndicator(false);
    if (!busy)
        return;
    ui.setProgressValue(0);
    ui.setProgressVisible(false);
    ui.setStatus(QStringLiteral("Port odłączony!"));
    ui.showMessage(MessageIcon::Error, QStringLiteral("Velmaro"),
                   QStringLiteral("Połączenie z modułem zostało przerwane - port przestał działać!"));
    end(Outcome::Unplugged);
}

void ModuleSession::Private::end(Outcome outcome)
{
    link.stopWatchdog();
    if (outcome != Outcome::Confirmed && link.isOpen()) {
        link.closePort();
        ui.setPortIndicator(false);
    }
    const bool signalPoll = operation.isSignalPoll && outcome != Outcome::PortFailure;
    const std::function<void()> whenConfirmed = operation.whenConfirmed;
    busy = false;
    current = -1;
    operation = {};
    log.setOperation(QString());
    if (outcome == Outcome::Confirmed && whenConfirmed)
        whenConfirmed();
    if (signalPoll)
        emit session.signalPolled(outcome == Outcome::Confirmed ? link.state().signalReply : QString());
    emit session.finished(outcome);
}

void ModuleSession::Private::addPasswordExchange(Operation &operation)
{
    operation.add([this] { return passwordCommand(accessPassword); }, OperationKind::Plain, AwaitingPassword);
}

Operation ModuleSession::Private::programming()
{
    Operation program;
    program.name = QStringLiteral("Programowanie");
    program.asksPassword = true;
    program.showsProgress = true;
    // The module holds these values only if nobody edited them while they went out.
    program.whenConfirmed = [this, sent = configuration.values()] {
        if (configuration.values() == sent)
            configuration.markUnmodified();
    };
    addPasswordExchange(program);
    program.add(fixedCommand(QStringLiteral("CLEAR")), OperationKind::Plain,
                QStringLiteral("Komenda czyszczenia pamięci..."))
        .watchdogInterval = ClearWatchdogMs;

    int progress = 0;
    for (int slot = 1; slot <= TestTimeCount; ++slot) {
        Exchange &testTime = program.add([this, slot] { return encodeTestTimeRecord(configuration.values(), slot); },
                                         OperationKind::Plain, QStringLiteral("Programowanie czasów testowych..."));
        testTime.startsStep = slot == 1;
        testTime.watchdogInterval = slot == 1 ? SerialLink::DefaultWatchdogMs : 0;
        testTime.progressAfter = slot < TestTimeCount ? ++progress : -1;
    }

    program.add([this] { return encodeSpecialRecord1(configuration.values()); }, OperationKind::Plain,
                QStringLiteral("Programowanie funkcji specjalnych..."))
        .progressAfter = ++progress;
    program.add([this] { return encodeSpecialRecord2(configuration.values()); }, OperationKind::Plain, QString())
        .progressAfter = ++progress;

    for (int row = 1; row <= ReactionRowCount; ++row) {
        Exchange &reaction = program.add(
            [this, row]() -> std::optional<QString> {
                if (!configuration.values().reaction(row).isSent())
                    return std::nullopt;
                return encodeReactionRecord(configuration.values(), row);
            },
            OperationKind::Plain, QStringLiteral("Programowanie tabeli reakcji..."));
        reaction.startsStep = row == 1;
        reaction.progressAfter = row < ReactionRowCount ? ++progress : -1;
    }

    // Without a new password the last subscriber's answer is the confirmation.
    const bool changesPassword = !configuration.values().modulePassword.isEmpty();
    for (int number = 1; number <= SubscriberCount; ++number) {
        const bool last = number == SubscriberCount;
        Exchange &subscriber =
            program.add([this, number] { return encodeSubscriberRecord(configuration.values(), number); },
                        last && !changesPassword ? OperationKind::Write : OperationKind::Plain,
                        QStringLiteral("Programowanie listy abonentów..."));
        subscriber.startsStep = number == 1;
        subscriber.progressAfter = last ? -1 : ++progress;
    }
    if (changesPassword) {
        program.add([this] { return newPasswordCommand(configuration.values().modulePassword); },
                    OperationKind::Write, QStringLiteral("Programowanie hasła..."))
            .progressAfter = ++progress;
    }
    return program;
}

ModuleSession::ModuleSession(Configuration &configuration, UserInterface &ui, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(*this, configuration, ui))
{
    connect(&d->link, &SerialLink::answerComplete, this, [this] { d->onAnswerComplete(); });
    connect(&d->link, &SerialLink::resendDue, this, [this] {
        if (d->busy && d->current >= 0)
            d->sendCurrent(true);
    });
    connect(&d->link, &SerialLink::gaveUp, this, [this] {
        if (d->busy)
            d->end(Outcome::NoAnswer);
    });
    connect(&d->link, &SerialLink::portFailed, this, [this] { d->onPortFailed(); });
}

ModuleSession::~ModuleSession() = default;

int ModuleSession::portNumber() const
{
    return d->link.portNumber();
}

void ModuleSession::setPortNumber(int number)
{
    d->link.setPortNumber(number);
}

bool ModuleSession::isBusy() const
{
    return d->busy;
}

CommunicationLog &ModuleSession::log()
{
    return d->log;
}

void ModuleSession::readSettings()
{
    Operation read;
    read.name = QStringLiteral("Odczyt");
    read.asksPassword = true;
    read.showsProgress = true;
    d->addPasswordExchange(read);
    // The configuration is reset and filled only once the whole answer is
    // there, so a refused, failed or silent read leaves the settings alone.
    Exchange &get =
        read.add(fixedCommand(QStringLiteral("GET")), OperationKind::Read, QStringLiteral("Odczyt ustawień..."));
    get.expected = ExpectedAnswer::Records;
    get.replacesConfiguration = true;
    read.whenConfirmed = [this] { d->configuration.markUnmodified(); };
    d->start(std::move(read));
}

void ModuleSession::programModule()
{
    d->start(d->programming());
}

void ModuleSession::setModuleClock()
{
    setModuleClock(QDateTime::currentDateTime());
}

void ModuleSession::setModuleClock(const QDateTime &pcTime)
{
    Operation setClock;
    setClock.name = QStringLiteral("Ustaw czas");
    setClock.asksPassword = true;
    d->addPasswordExchange(setClock);
    setClock.add(fixedCommand(clockCommand(pcTime.date(), pcTime.time())), OperationKind::Write,
                 QStringLiteral("Programowanie daty i czasu..."));
    d->start(std::move(setClock));
}

void ModuleSession::readModuleClock()
{
    Operation readClock;
    readClock.name = QStringLiteral("Odczyt zegara");
    readClock.add(fixedCommand(QStringLiteral("U")), OperationKind::Read, QStringLiteral("Odczyt daty i czasu..."))
        .expected = ExpectedAnswer::ClockLine;
    d->start(std::move(readClock));
}

void ModuleSession::sendPin()
{
    Operation pin;
    pin.name = QStringLiteral("PIN");
    pin.asksPassword = true;
    d->addPasswordExchange(pin);
    // Expiries of the password exchange count against the PIN exchange.
    pin.add([this] { return pinCommand(d->configuration.values().simPin); }, OperationKind::Write,
            QStringLiteral("Programowanie PIN'u..."))
        .startsStep = false;
    d->start(std::move(pin));
}

void ModuleSession::pollSignal()
{
    Operation poll;
    poll.name = QStringLiteral("Sygnał GSM");
    poll.clearsReceiveBuffer = false;
    poll.isSignalPoll = true;
    poll.add(fixedCommand(QStringLiteral("g")), OperationKind::Signal, QStringLiteral("Odczyt siły sygnału..."))
        .expected = ExpectedAnswer::SignalReading;
    if (!d->busy)
        d->link.state().signalReply.clear();
    d->start(std::move(poll));
}

void ModuleSession::abandon()
{
    if (d->busy) {
        d->link.finishSendingAtOnce();
        d->link.state().timeoutCount = 0;
        d->end(Outcome::Abandoned);
        return;
    }
    d->link.stopWatchdog();
    d->link.closePort();
    d->ui.setPortIndicator(false);
}

} // namespace velmaro
