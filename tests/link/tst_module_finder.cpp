/*
 * Checks ModuleFinder, which probes a list of serial ports at the same time and gives each one a
 * verdict. Lines is the factory the finder calls with a port number. It builds a ScriptedDevice on
 * the shared ManualClock that answers as answerOnPort says, 50 ms late, or that never finishes
 * opening. Each test runs the manual clock until finished is emitted, then checks the verdicts,
 * when each port was done, and how often each device was opened, what it was sent and whether it
 * was closed.
 */
#include "ports/module_finder.h"
#include "line/serial_link.h"
#include "support/scripted_line.h"

#include <QSignalSpy>
#include <QtTest>
#include <map>
#include <memory>

using namespace velmaro;

namespace {

using Verdict = PortSearchResult::Verdict;

// What the device on each port sends back to a command.
QByteArray answerOnPort(int port, const QByteArray &command)
{
    // Only port 1 answers with a date line followed by OK. Port 3 echoes the command, port 4 sends
    // other text, port 5 sends a signal reading and port 6 refuses. Every other port stays silent.
    switch (port) {
    case 1:
        return "2026/12/13 08:00:00\rOK\r";
    case 3:
        return command + '\r';  // an echoing device
    case 4:
        return "hello\rOK\r";
    case 5:
        return "20,00\rOK\r";  // a signal reading is no clock
    case 6:
        return "NOK\r";
    default:
        return {};  // silent
    }
}

// A port is Present unless a state is given.
SerialPortEntry entry(int number, PortState state = PortState::Present)
{
    SerialPortEntry port;
    port.number = number;
    port.state = state;
    return port;
}

// A line of its own for every port, answering as answerOnPort says; the
// ports in hanging never end their open.
struct Lines {
    explicit Lines(ManualClock &clock, QList<int> hanging = {}) : clock(clock), hanging(std::move(hanging)) {}

    LinkDevice &operator()(int number)
    {
        // Any earlier device for this number is replaced, so the map keeps the last one built. The
        // device lives on the heap, so the returned reference stays valid as the map grows.
        std::unique_ptr<ScriptedDevice> &device = devices[number];
        device = std::make_unique<ScriptedDevice>(clock);
        device->setHanging(hanging.contains(number));
        // The script ignores the command count. An empty byte string means no answer at all
        // (nullopt), which is how the silent ports behave.
        device->setScript([number](const QByteArray &command, int) -> std::optional<ScriptedDevice::Answer> {
            const QByteArray bytes = answerOnPort(number, command);
            if (bytes.isEmpty())
                return std::nullopt;
            // Each answer arrives 50 ms after the command.
            return ScriptedDevice::Answer{bytes, 50};
        });
        return *device;
    }

    ManualClock &clock;
    QList<int> hanging;
    std::map<int, std::unique_ptr<ScriptedDevice>> devices;
};

// Pairs each result's port number with its verdict, in the order the finder keeps them.
QList<QPair<int, Verdict>> verdictsOf(const ModuleFinder &finder)
{
    QList<QPair<int, Verdict>> verdicts;
    for (const PortSearchResult &result : finder.results())
        verdicts.append({result.number, result.verdict});
    return verdicts;
}

} // namespace

class ModuleFinderTest : public QObject {
    Q_OBJECT

private slots:
    void onlyAClockReadIsAModule();
    void blockedPortIsGivenUpAtItsDeadline();
    void cancelStopsAtOnce();
};

// Every port at once: the search lasts as long as its slowest port, the
// send and one watchdog interval.
void ModuleFinderTest::onlyAClockReadIsAModule()
{
    ManualClock clock;
    Lines lines(clock);
    // std::ref makes the finder call this very Lines object, so the devices it builds land in the
    // map the test inspects.
    ModuleFinder finder(std::ref(lines), clock);
    QSignalSpy finished(&finder, &ModuleFinder::finished);

    finder.start({entry(1), entry(2), entry(3), entry(4), entry(5), entry(6), entry(7, PortState::Busy),
                  entry(8, PortState::Denied)});
    // runUntil reports whether the condition came true on the manual clock.
    QVERIFY(clock.runUntil([&] { return !finished.isEmpty(); }));
    // "U" and its CR are paced at CharacterPauseMs each, hence two pauses. Because all ports run
    // in parallel, the whole search fits in one send plus DefaultAnswerMs.
    QVERIFY2(clock.nowMs() <= 2 * SerialLink::CharacterPauseMs + SerialLink::DefaultAnswerMs,
             qPrintable(QString::number(clock.nowMs())));

    const QList<QPair<int, Verdict>> expected{{1, Verdict::Module},     {2, Verdict::NoAnswer},
                                              {3, Verdict::Echo},       {4, Verdict::NotModule},
                                              {5, Verdict::NotModule},  {6, Verdict::NotModule},
                                              {7, Verdict::Unavailable}, {8, Verdict::Unavailable}};
    QCOMPARE(verdictsOf(finder), expected);
    QCOMPARE(finder.results().first().detail, QStringLiteral("2026/12/13 08:00:00"));
    QCOMPARE(finder.modulePorts(), QList<int>{1});
    QCOMPARE(finished.size(), 1);

    // Ports the catalogue knows as busy or refusing are never opened; each
    // other one hears the clock read once, without a resend, and is closed.
    QCOMPARE(int(lines.devices.size()), 6);
    // Six devices exist for ports 1 to 6: port 7 (Busy) and port 8 (Denied) never reach the
    // factory.
    for (const auto &[number, device] : lines.devices) {
        QCOMPARE(device->opens(), 1);
        QCOMPARE(device->commands(), QList<QByteArray>{"U"});
        QVERIFY(!device->io().isOpen());
    }
}

void ModuleFinderTest::blockedPortIsGivenUpAtItsDeadline()
{
    ManualClock clock;
    // Port 2 never finishes opening.
    Lines lines(clock, {2});
    ModuleFinder finder(std::ref(lines), clock);
    QSignalSpy finished(&finder, &ModuleFinder::finished);
    QList<QPair<int, qint64>> doneAtMs;
    // Records each port's number together with the manual time at which portDone reported it.
    connect(&finder, &ModuleFinder::portDone, this,
            [&](const PortSearchResult &result) { doneAtMs.append({result.number, clock.nowMs()}); });

    finder.start({entry(1), entry(2), entry(9)});
    QVERIFY(clock.runUntil([&] { return !finished.isEmpty(); }));

    // Results keep the order of the input list, while portDone comes in the order the ports
    // finish.
    QCOMPARE(verdictsOf(finder),
             (QList<QPair<int, Verdict>>{{1, Verdict::Module}, {2, Verdict::Blocked}, {9, Verdict::NoAnswer}}));
    // The module and the silent port are done long before the blocked port's deadline.
    QCOMPARE(doneAtMs.size(), 3);
    QCOMPARE(doneAtMs.at(0).first, 1);
    QCOMPARE(doneAtMs.at(1).first, 9);
    // The blocked port is given up exactly at OpenDeadlineMs on the manual clock.
    QCOMPARE(doneAtMs.at(2), (QPair<int, qint64>{2, SerialLink::OpenDeadlineMs}));
    QCOMPARE(describeSearchResult(finder.results().at(1)), portTitle(2) + QStringLiteral(": nie odpowiada w czasie (port zablokowany?)"));
    QCOMPARE(searchSummary(finder.results()), QStringLiteral("Moduł znaleziony na porcie COM1."));
    // A port whose open never ended was never sent a command.
    QCOMPARE(lines.devices.at(2)->commands(), QList<QByteArray>{});
}

void ModuleFinderTest::cancelStopsAtOnce()
{
    ManualClock clock;
    // Port 9 hangs, so the search is still running after 500 ms.
    Lines lines(clock, {9});
    ModuleFinder finder(std::ref(lines), clock);
    QSignalSpy finished(&finder, &ModuleFinder::finished);
    finder.start({entry(2), entry(9)});
    clock.advance(500);
    QVERIFY(finder.isRunning());

    // cancel() emits finished before it returns, drops all results and closes port 2, which had
    // opened.
    finder.cancel();
    QCOMPARE(finished.size(), 1);
    QVERIFY(finder.wasCancelled());
    QVERIFY(finder.results().isEmpty());
    QVERIFY(!lines.devices.at(2)->io().isOpen());
    // Advancing well past every deadline brings no second finished and no new open: nothing stays
    // scheduled after cancel.
    clock.advance(10000);
    QCOMPARE(finished.size(), 1);
    QVERIFY(finder.results().isEmpty());
    QCOMPARE(lines.devices.at(2)->opens(), 1);
}

QTEST_GUILESS_MAIN(ModuleFinderTest)
#include "tst_module_finder.moc"
