/*
 * Searches a list of ports for the module, one port at a time over a single SerialLink. tryNext
 * takes the ports in order: those not present get an Unavailable result without being opened, and
 * tryPort opens a present port and sends the probe command. The link's events reach the Private
 * handlers, which judge the port as module, echo, no answer, not a module or unavailable. portDone
 * closes the port, records the result and clears current; then tryNext moves on until the list is
 * empty and finished() is emitted, unless cancel cuts the search short.
 */
#include "module_finder.h"

#include "answer.h"
#include "link_clock.h"
#include "link_device.h"
#include "operation_scripts.h"
#include "records.h"
#include "serial_link.h"


namespace velmaro {

namespace {

using Verdict = PortSearchResult::Verdict;

// Joins port numbers as COM names separated by commas; for example, 3 and 5 give "COM3, COM5".
QString portNames(const QList<int> &numbers)
{
    QStringList names;
    for (int number : numbers)
        names.append(QStringLiteral("COM%1").arg(number));
    return names.join(QStringLiteral(", "));
}

} // namespace

struct ModuleFinder::Private {
    // A device or clock passed in is borrowed; only when none is given does Private create and own
    // one. The link is built over whichever is in use, which is why the owning members are
    // declared before link.
    Private(ModuleFinder &finder, LinkDevice *device, LinkClock *clock)
        : finder(finder), ownDevice(device ? nullptr : std::make_unique<SerialPortDevice>()),
          ownClock(clock ? nullptr : std::make_unique<SteadyClock>()),
          link(device ? *device : *ownDevice, clock ? *clock : *ownClock)
    {
    }

    void tryNext();
    void tryPort(const SerialPortEntry &port);
    void onLine(const QByteArray &line);
    void onDropped(const QByteArray &bytes);
    void onAnswer(const QList<QByteArray> &lines);
    void onTimedOut();
    void onPortFailed();
    void portDone(Verdict verdict, const QString &detail = {});

    ModuleFinder &finder;
    std::unique_ptr<LinkDevice> ownDevice;
    std::unique_ptr<LinkClock> ownClock;
    SerialLink link;
    QList<SerialPortEntry> waiting;
    QList<PortSearchResult> results;
    int current = 0;  // the port being tried, 0 none
    bool heardSomething = false;
    bool running = false;
    bool cancelled = false;
};

void ModuleFinder::Private::tryNext()
{
    // Absent or busy ports are reported without being opened; current is set first so portDone
    // records their number.
    while (!waiting.isEmpty()) {
        const SerialPortEntry port = waiting.takeFirst();
        if (port.state == PortState::Present) {
            tryPort(port);
            return;
        }
        current = port.number;
        portDone(Verdict::Unavailable, portProblemText(port.number, port.state, {}));
    }
    // Reached once the list is empty, including from within a handler of the last port.
    running = false;
    emit finder.finished();
}

void ModuleFinder::Private::tryPort(const SerialPortEntry &port)
{
    current = port.number;
    // heardSomething tells a silent port from one that talked but never answered as a module.
    heardSomething = false;
    emit finder.probing(current);
    // A failed open reports the link's reason and moves straight on through tryNext.
    if (!link.open(current)) {
        portDone(Verdict::Unavailable, link.openProblem());
        tryNext();
        return;
    }
    link.send(probeCommand());
}

void ModuleFinder::Private::onLine(const QByteArray &line)
{
    // current is 0 between ports and after cancel, so late events from a closed port are ignored.
    if (!current)
        return;
    heardSomething = true;
    // An exact copy of the probe command coming back is an echo; any other line only marks that
    // the port talked.
    if (line == probeCommand()) {
        portDone(Verdict::Echo);
        tryNext();
    }
}

// An echo comes back while the command is still going out, before its CR,
// where the link takes it for no answer.
void ModuleFinder::Private::onDropped(const QByteArray &bytes)
{
    if (!current)
        return;
    heardSomething = true;
    if (bytes == probeCommand()) {
        portDone(Verdict::Echo);
        // The link is still inside the send that dropped the echo: the next port once it is out of it.
        QMetaObject::invokeMethod(
            &finder, [this] { if (running) tryNext(); }, Qt::QueuedConnection);
    }
}

void ModuleFinder::Private::onAnswer(const QList<QByteArray> &lines)
{
    if (!current)
        return;
    // Only a clock line that passes isRealClockLine makes a module; any other complete answer,
    // refusals included, is NotModule.
    const AnswerJudgement judgement = judgeAnswer(Expectation::ClockLine, lines);
    if (judgement.verdict == AnswerJudgement::Verdict::ClockRead && isRealClockLine(judgement.text))
        portDone(Verdict::Module, judgement.text);
    else
        portDone(Verdict::NotModule);
    tryNext();
}

void ModuleFinder::Private::onTimedOut()
{
    if (!current)
        return;
    // Example: a port that sent one stray line and then went silent is NotModule, while a port
    // that sent nothing is NoAnswer.
    portDone(heardSomething ? Verdict::NotModule : Verdict::NoAnswer);
    tryNext();
}

void ModuleFinder::Private::onPortFailed()
{
    if (!current)
        return;
    portDone(Verdict::Unavailable, portProblem(current, QStringLiteral("port przestał działać")));
    tryNext();
}

void ModuleFinder::Private::portDone(Verdict verdict, const QString &detail)
{
    // The port is shut before the result is published, and current goes to 0 before the signal, so
    // events arriving meanwhile are ignored.
    link.stopWatchdog();
    link.close();
    const PortSearchResult result{current, verdict, detail};
    current = 0;
    results.append(result);
    emit finder.portDone(result);
}

ModuleFinder::ModuleFinder(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(*this, nullptr, nullptr))
{
    connectLink();
}

ModuleFinder::ModuleFinder(LinkDevice &device, LinkClock &clock, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(*this, &device, &clock))
{
    connectLink();
}

// One port at a time: every event of the link belongs to the port being tried.
void ModuleFinder::connectLink()
{
    connect(&d->link, &SerialLink::lineReceived, this, [this](const QByteArray &line) { d->onLine(line); });
    connect(&d->link, &SerialLink::inputDropped, this, [this](const QByteArray &bytes) { d->onDropped(bytes); });
    connect(&d->link, &SerialLink::answerComplete, this,
            [this](const QList<QByteArray> &lines) { d->onAnswer(lines); });
    connect(&d->link, &SerialLink::timedOut, this, [this] { d->onTimedOut(); });
    connect(&d->link, &SerialLink::portFailed, this, [this] { d->onPortFailed(); });
}

ModuleFinder::~ModuleFinder() = default;

void ModuleFinder::start(const QList<SerialPortEntry> &ports)
{
    // A second start while a search runs is ignored; the results start empty each time.
    if (d->running)
        return;
    d->waiting = ports;
    d->results.clear();
    d->running = true;
    d->cancelled = false;
    d->tryNext();
}

void ModuleFinder::setAnswerTimeout(int milliseconds)
{
    d->link.setAnswerTimeout(milliseconds);
}

void ModuleFinder::cancel()
{
    if (!d->running)
        return;
    // The command on its way is finished at once before closing. finished() is emitted here
    // directly, with cancelled set so the receiver can tell.
    d->link.finishSendingAtOnce();
    d->link.stopWatchdog();
    d->link.close();
    d->current = 0;
    d->waiting.clear();
    d->running = false;
    d->cancelled = true;
    emit finished();
}

bool ModuleFinder::isRunning() const
{
    return d->running;
}

bool ModuleFinder::wasCancelled() const
{
    return d->cancelled;
}

const QList<PortSearchResult> &ModuleFinder::results() const
{
    return d->results;
}

QList<int> ModuleFinder::modulePorts() const
{
    QList<int> numbers;
    for (const PortSearchResult &result : d->results) {
        if (result.verdict == Verdict::Module)
            numbers.append(result.number);
    }
    return numbers;
}

std::optional<int> ModuleFinder::onlyModulePort() const
{
    const QList<int> modules = modulePorts();
    // Exactly one module port gives it; zero or several give none.
    return modules.size() == 1 ? std::optional<int>(modules.first()) : std::nullopt;
}

QString describeSearchResult(const PortSearchResult &result)
{
    const QString title = portTitle(result.number);
    switch (result.verdict) {
    case Verdict::Module:
        return QStringLiteral("%1: moduł, zegar %2").arg(title, result.detail);
    case Verdict::NoAnswer:
        return QStringLiteral("%1: brak odpowiedzi").arg(title);
    case Verdict::Echo:
        return QStringLiteral("%1: odsyła to, co otrzymał (echo) - to nie moduł").arg(title);
    case Verdict::NotModule:
        return QStringLiteral("%1: odpowiada, ale nie jak moduł").arg(title);
    // Unavailable results carry their whole text in detail, which already names the port.
    case Verdict::Unavailable:
        break;
    }
    return result.detail;
}

QString searchSummary(const QList<PortSearchResult> &results)
{
    QList<int> modules;
    for (const PortSearchResult &result : results) {
        if (result.verdict == Verdict::Module)
            modules.append(result.number);
    }
    // The count of module ports decides the text; with none, the advice differs by platform,
    // adding the group check outside Windows.
    if (modules.size() == 1)
        return QStringLiteral("Moduł znaleziony na porcie %1.").arg(portNames(modules));
    if (modules.size() > 1)
        return QStringLiteral("Moduł odpowiada na kilku portach: %1.\nWybierz jeden z nich.").arg(portNames(modules));
#ifdef Q_OS_WIN
    return QStringLiteral("Nie znaleziono modułu.\nSprawdź kabel i zasilanie modułu.");
#else
    return QStringLiteral("Nie znaleziono modułu.\nSprawdź kabel, zasilanie modułu i czy użytkownik "
                          "należy do grupy „dialout”.");
#endif
}

} // namespace velmaro
