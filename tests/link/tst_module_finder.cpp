#include "link/module_finder.h"
#include "link/serial_link.h"
#include "support/scripted_line.h"

#include <QSignalSpy>
#include <QtTest>

using namespace velmaro;

namespace {

using Verdict = PortSearchResult::Verdict;

// What the device on each port sends back to a command.
QByteArray answerOnPort(int port, const QByteArray &command)
{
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

SerialPortEntry entry(int number, PortState state = PortState::Present)
{
    SerialPortEntry port;
    port.number = number;
    port.state = state;
    return port;
}

} // namespace

class ModuleFinderTest : public QObject {
    Q_OBJECT

private slots:
    void onlyAClockReadIsAModule();
    void cancelStopsAtOnce();
};

void ModuleFinderTest::onlyAClockReadIsAModule()
{
    ManualClock clock;
    ScriptedDevice device(clock);
    device.setScript([&device](const QByteArray &command, int) -> std::optional<ScriptedDevice::Answer> {
        const QByteArray bytes = answerOnPort(device.openedPort(), command);
        if (bytes.isEmpty())
            return std::nullopt;
        return ScriptedDevice::Answer{bytes, 50};
    });
    ModuleFinder finder(device, clock);
    QSignalSpy finished(&finder, &ModuleFinder::finished);
    QList<qint64> portEndsMs;
    connect(&finder, &ModuleFinder::portDone, this, [&] { portEndsMs.append(clock.nowMs()); });

    finder.start({entry(1), entry(2), entry(3), entry(4), entry(5), entry(6), entry(7, PortState::Busy),
                  entry(8, PortState::Denied)});
    QVERIFY(clock.runUntil([&] { return !finished.isEmpty(); }));

    QList<QPair<int, Verdict>> verdicts;
    for (const PortSearchResult &result : finder.results())
        verdicts.append({result.number, result.verdict});
    const QList<QPair<int, Verdict>> expected{{1, Verdict::Module},     {2, Verdict::NoAnswer},
                                              {3, Verdict::Echo},       {4, Verdict::NotModule},
                                              {5, Verdict::NotModule},  {6, Verdict::NotModule},
                                              {7, Verdict::Unavailable}, {8, Verdict::Unavailable}};
    QCOMPARE(verdicts, expected);
    QCOMPARE(finder.results().first().detail, QStringLiteral("2026/12/13 08:00:00"));
    QCOMPARE(finder.modulePorts(), QList<int>{1});
    QCOMPARE(finished.size(), 1);
    QVERIFY(!device.io().isOpen());

    // Busy and refusing ports are never opened; each other one hears the
    // clock read once, without a resend.
    QCOMPARE(device.opens(), 6);
    QCOMPARE(device.commands(), QList<QByteArray>(6, "U"));
    // The silent port costs the send and one watchdog interval, no more.
    QVERIFY2(portEndsMs[1] - portEndsMs[0] <= 2 * SerialLink::CharacterPauseMs + SerialLink::DefaultAnswerMs,
             qPrintable(QString::number(portEndsMs[1] - portEndsMs[0])));
    QVERIFY(portEndsMs.last() < 3000 * 6);
}

void ModuleFinderTest::cancelStopsAtOnce()
{
    ManualClock clock;
    ScriptedDevice device(clock);
    ModuleFinder finder(device, clock);
    QSignalSpy finished(&finder, &ModuleFinder::finished);
    finder.start({entry(2), entry(9)});
    clock.advance(500);
    QVERIFY(finder.isRunning());

    finder.cancel();
    QCOMPARE(finished.size(), 1);
    QVERIFY(finder.wasCancelled());
    QVERIFY(finder.results().isEmpty());
    QVERIFY(!device.io().isOpen());
    clock.advance(10000);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(device.opens(), 1);
}

QTEST_GUILESS_MAIN(ModuleFinderTest)
#include "tst_module_finder.moc"
