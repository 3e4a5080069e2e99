/*
 * Probes many ports at once with the clock read and collects one verdict per port. start builds a
 * PortProbe with its own SerialLink for each present port, reports the rest as Unavailable at
 * once, and then starts every probe. Link signals reach the Private handlers, and the done flag
 * lets each probe reach portDone at most once. portDone closes the link, inserts the result in
 * port order and emits finished when no probe is pending. cancel closes what remains without
 * adding results.
 */
#include "module_finder.h"

#include "line/answer.h"
#include "clock/steady_clock.h"
#include "line/link_device.h"
#include "operations/operation_scripts.h"
#include "line/records.h"
#include "line/serial_link.h"

#include <algorithm>
#include <list>
#include <map>

namespace velmaro {

namespace {

using Verdict = PortSearchResult::Verdict;

// For ports 3 and 5 this gives "COM3, COM5".
QString portNames(const QList<int> &numbers)
{
    QStringList names;
    for (int number : numbers)
        names.append(QStringLiteral("COM%1").arg(number));
    return names.join(QStringLiteral(", "));
}

} // namespace

// One port's clock read, over a link of its own.
struct PortProbe {
    int number = 0;
    std::unique_ptr<SerialLink> link;
    // Set by any line or dropped bytes, so a port that times out after talking is NotModule rather
    // than NoAnswer.
    bool heardSomething = false;
    bool done = false;
};

struct ModuleFinder::Private {
    Private(ModuleFinder &finder, LineForPort lineForPort, LinkClock *clock)
        : finder(finder), lineForPort(std::move(lineForPort)),
          ownClock(clock ? nullptr : std::make_unique<SteadyClock>()), clock(clock ? *clock : *ownClock)
    {
    }

    LinkDevice &serialPortFor(int number);
    void startProbe(PortProbe &probe);
    void onOpened(PortProbe &probe, bool ok);
    void onLine(PortProbe &probe, const QByteArray &line);
    void onDropped(PortProbe &probe, const QByteArray &bytes);
    void onAnswer(PortProbe &probe, const QList<QByteArray> &lines);
    void addResult(const PortSearchResult &result);
    void portDone(PortProbe &probe, Verdict verdict, const QString &detail = {});
    void finishWhenAllDone();

    ModuleFinder &finder;
    LineForPort lineForPort;
    std::unique_ptr<LinkClock> ownClock;
    LinkClock &clock;
    std::map<int, std::unique_ptr<SerialPortDevice>> serialPorts;
    // A list keeps each probe at a fixed address as more are added, which the handlers need since
    // they capture probes by reference.
    std::list<PortProbe> probes;
    QList<PortSearchResult> results;
    // Unset: each link keeps its default answer timeout.
    std::optional<int> answerTimeoutMs;
    // True while start is still launching probes, so a probe that ends during its start cannot
    // emit finished early.
    bool starting = false;
    bool running = false;
    bool cancelled = false;
};

LinkDevice &ModuleFinder::Private::serialPortFor(int number)
{
    // The device is made on first use of a port number and kept in the map for later searches.
    std::unique_ptr<SerialPortDevice> &port = serialPorts[number];
    if (!port)
        port = std::make_unique<SerialPortDevice>();
    return *port;
}

void ModuleFinder::Private::startProbe(PortProbe &probe)
{
    SerialLink &link = *probe.link;
    // The finder is the context object of every connection, so the handlers are dropped when the
    // finder is destroyed.
    connect(&link, &SerialLink::openFinished, &finder, [this, &probe](bool ok) { onOpened(probe, ok); });
    connect(&link, &SerialLink::lineReceived, &finder, [this, &probe](const QByteArray &line) { onLine(probe, line); });
    connect(&link, &SerialLink::inputDropped, &finder,
            [this, &probe](const QByteArray &bytes) { onDropped(probe, bytes); });
    connect(&link, &SerialLink::answerComplete, &finder,
            [this, &probe](const QList<QByteArray> &lines) { onAnswer(probe, lines); });
    connect(&link, &SerialLink::timedOut, &finder,
            [this, &probe] { portDone(probe, probe.heardSomething ? Verdict::NotModule : Verdict::NoAnswer); });
    connect(&link, &SerialLink::portFailed, &finder, [this, &probe] {
        portDone(probe, Verdict::Unavailable,
                 portProblemText(probe.number, PortState::Present, QStringLiteral("port przestał działać")));
    });
    emit finder.probing(probe.number);
    link.open(probe.number);
}

void ModuleFinder::Private::onOpened(PortProbe &probe, bool ok)
{
    if (probe.done)
        return;
    if (!ok) {
        // An open that did not end in time is Blocked; any other failure is Unavailable with the
        // link's reason.
        if (probe.link->openBlocked())
            portDone(probe, Verdict::Blocked);
        else
            portDone(probe, Verdict::Unavailable, probe.link->openProblem());
        return;
    }
    probe.link->send(probeCommand());
}

void ModuleFinder::Private::onLine(PortProbe &probe, const QByteArray &line)
{
    if (probe.done)
        return;
    probe.heardSomething = true;
    // Any other line only marks the port as talkative; the verdict then waits for a complete
    // answer or the timeout.
    if (line == probeCommand())
        portDone(probe, Verdict::Echo);
}

// An echo comes back while the command is still going out, before its CR,
// where the link takes it for no answer.
void ModuleFinder::Private::onDropped(PortProbe &probe, const QByteArray &bytes)
{
    if (probe.done)
        return;
    probe.heardSomething = true;
    if (bytes == probeCommand())
        portDone(probe, Verdict::Echo);
}

void ModuleFinder::Private::onAnswer(PortProbe &probe, const QList<QByteArray> &lines)
{
    if (probe.done)
        return;
    const AnswerJudgement judgement = judgeAnswer(Expectation::ClockLine, lines);
    // Both the clock verdict and a real time are needed; any other complete answer makes the port
    // NotModule.
    if (judgement.verdict == AnswerJudgement::Verdict::ClockRead && isRealClockLine(judgement.text))
        portDone(probe, Verdict::Module, judgement.text);
    else
        portDone(probe, Verdict::NotModule);
}

void ModuleFinder::Private::addResult(const PortSearchResult &result)
{
    // Inserts before the first higher number: results 1, 4 plus a new 3 give 1, 3, 4.
    const auto after = std::find_if(results.begin(), results.end(),
                                    [&result](const PortSearchResult &other) { return other.number > result.number; });
    results.insert(after, result);
    emit finder.portDone(result);
}

// The link may be inside its send (an echo heard before the CR): closing
// there is allowed and leaves no half command.
void ModuleFinder::Private::portDone(PortProbe &probe, Verdict verdict, const QString &detail)
{
    if (probe.done)
        return;
    probe.done = true;
    probe.link->stopWatchdog();
    probe.link->close();
    addResult({probe.number, verdict, detail});
    finishWhenAllDone();
}

void ModuleFinder::Private::finishWhenAllDone()
{
    // Nothing is emitted while start is still launching, after cancel, or while any probe is
    // pending; running is cleared before the signal, so isRunning() is false in its slots.
    if (starting || !running
        || std::any_of(probes.begin(), probes.end(), [](const PortProbe &probe) { return !probe.done; }))
        return;
    running = false;
    emit finder.finished();
}

ModuleFinder::ModuleFinder(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(*this, LineForPort(), nullptr))
{
    // Set after construction because the lambda reaches the port devices through d.
    d->lineForPort = [this](int number) -> LinkDevice & { return d->serialPortFor(number); };
}

ModuleFinder::ModuleFinder(LineForPort lineForPort, LinkClock &clock, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(*this, std::move(lineForPort), &clock))
{
}

ModuleFinder::~ModuleFinder() = default;

void ModuleFinder::start(const QList<SerialPortEntry> &ports)
{
    if (d->running)
        return;
    d->probes.clear();
    d->results.clear();
    d->running = true;
    d->cancelled = false;
    d->starting = true;
    for (const SerialPortEntry &port : ports) {
        // Ports the catalogue does not report as present are never opened; their reason comes from
        // the catalogue state.
        if (port.state != PortState::Present) {
            d->addResult({port.number, Verdict::Unavailable, portProblemText(port.number, port.state, {})});
            continue;
        }
        PortProbe &probe = d->probes.emplace_back();
        probe.number = port.number;
        probe.link = std::make_unique<SerialLink>(d->lineForPort(port.number), d->clock);
        if (d->answerTimeoutMs)
            probe.link->setAnswerTimeout(*d->answerTimeoutMs);
    }
    // Probes start only once every present port has one.
    for (PortProbe &probe : d->probes)
        d->startProbe(probe);
    d->starting = false;
    // When no port was present, or every probe already ended, finished is emitted here.
    d->finishWhenAllDone();
}

void ModuleFinder::setAnswerTimeout(int milliseconds)
{
    d->answerTimeoutMs = milliseconds;
}

void ModuleFinder::cancel()
{
    if (!d->running)
        return;
    for (PortProbe &probe : d->probes) {
        if (probe.done)
            continue;
        // Remaining probes are marked done without a result, so results hold only ports that ended
        // before cancel.
        probe.done = true;
        // Finishing the send before closing leaves no half command on the line.
        probe.link->finishSendingAtOnce();
        probe.link->stopWatchdog();
        probe.link->close();
    }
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
    // No module port or more than one gives nullopt.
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
    case Verdict::Blocked:
        return portBlockedText(result.number);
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
