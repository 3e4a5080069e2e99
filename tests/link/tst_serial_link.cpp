#include "clock/steady_clock.h"
#include "line/link_device.h"
#include "line/serial_link.h"
#include "support/scripted_line.h"
#include "support/open_descriptors.h"
#include "support/ports_folder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QtTest>
#include <list>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace velmaro;

namespace {

constexpr int Port = 5;

// The far end of a pseudo-terminal linked as comN: what the link sends
// arrives here with the time of its arrival; what is written here arrives
// at the link.
class FarEnd : public QObject {
public:
    struct Byte {
        char value;
        qint64 atMs;
    };

    FarEnd(const PortsFolder &ports, int port)
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        // Raw from the start, so nothing is echoed back; the line is held
        // open so the master does not see a hang-up between the link's opens.
        const QByteArray slave = ::ptsname(master);
        keeper = ::open(slave.constData(), O_RDWR | O_NOCTTY);
        termios settings{};
        ::tcgetattr(keeper, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(keeper, TCSANOW, &settings);
        device = QString::fromLocal8Bit(slave);
        QFile::link(device, ports.linkPath(port));
        clock.start();
        notifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &FarEnd::readWaiting);
    }

    // Takes in what the line holds now, without waiting for the notifier.
    void readWaiting()
    {
        char byte = 0;
        while (::read(master, &byte, 1) == 1)
            received.append({byte, clock.elapsed()});
    }
    ~FarEnd() override { hangUp(); }

    bool isReady() const { return master >= 0; }
    void write(const QByteArray &bytes) { QVERIFY(::write(master, bytes.constData(), bytes.size()) == bytes.size()); }
    void hangUp()
    {
        delete notifier;
        notifier = nullptr;
        for (int *descriptor : {&master, &keeper}) {
            if (*descriptor >= 0)
                ::close(*descriptor);
            *descriptor = -1;
        }
    }
    QByteArray bytes() const
    {
        QByteArray all;
        for (const Byte &byte : received)
            all.append(byte.value);
        return all;
    }

    QList<Byte> received;
    QElapsedTimer clock;
    QString device;  // the pseudo-terminal the link opens

private:
    int master = -1;
    int keeper = -1;
    QSocketNotifier *notifier = nullptr;
};

// The transport over a real serial port on a pseudo-terminal.
struct PortFixture {
    PortsFolder ports;
    FarEnd farEnd{ports, Port};
    SerialPortDevice device;
    SteadyClock clock;
    SerialLink link{device, clock};
};

// The transport over an in-memory line and a clock the test moves.
struct Fixture {
    ManualClock clock;
    ScriptedDevice device{clock};
    SerialLink link{device, clock};
    QList<QByteArray> lines;
    QList<QList<QByteArray>> answers;
    QList<QByteArray> dropped;

    Fixture()
    {
        QObject::connect(&link, &SerialLink::lineReceived, [this](const QByteArray &line) { lines << line; });
        QObject::connect(&link, &SerialLink::inputDropped, [this](const QByteArray &bytes) { dropped << bytes; });
        QObject::connect(&link, &SerialLink::answerComplete,
                         [this](const QList<QByteArray> &answer) { answers << answer; });
    }
};

using Lines = QList<QByteArray>;

} // namespace

class SerialLinkTest : public QObject {
    Q_OBJECT

private slots:
    void commandGoesOutPacedAndEndedByCr();
    void pacingRunsFromTheHandOver();
    void closedPortSendsNothingButTimesOut();
    void commandHoldingALineEndIsRefused_data();
    void commandHoldingALineEndIsRefused();
    void answerDuringSendingWaitsForTheLastPause();
    void bytesBeforeTheCrAreNoAnswer();
    void quietLine_data();
    void quietLine();
    void closingMidCommandLeavesNoHalfCommand();
    void commandCutShortReportsWhatWentOut();
    void commandCutShortOnAPortSaysWhatWentOut_data();
    void commandCutShortOnAPortSaysWhatWentOut();
    void lineAssembly_data();
    void lineAssembly();
    void boundedAgainstFloodsAndLongLines();
    void sendStartsAFreshAnswer();
    void watchdogNeverExpiresEarly();
    void openFailureOpensNothing();
    void hangUpIsReported();
    void sendingThatStallsEndsAsAFailedPort_data();
    void sendingThatStallsEndsAsAFailedPort();
    void droppingInputWhileTheModuleTalksKeepsThePort();
};

void SerialLinkTest::commandGoesOutPacedAndEndedByCr()
{
    PortFixture f;
    QVERIFY(f.farEnd.isReady());
    QVERIFY(openLink(f.link, Port));
    QSignalSpy sent(&f.link, &SerialLink::commandSent);

    f.link.send("GET");
    QVERIFY(f.link.isSending());
    QVERIFY2(!f.link.isWatchdogActive(), "the watchdog measures the answer, not the sending");
    // Waited for in an event loop: QTRY's pauses between rounds would make
    // the far end read late and merge the characters' arrival times.
    QVERIFY(sent.wait(60000));
    QVERIFY(!f.link.isSending());
    QVERIFY(f.link.isWatchdogActive());
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first().toByteArray(), QByteArray("GET\r"));

    QTRY_COMPARE(f.farEnd.bytes(), QByteArray("GET\r"));
    // Arrival times carry the scheduler's jitter: a reader late for the first
    // character shortens the span by as much (on a loaded machine, a few ms).
    // Characters sent unpaced, or at half the pause, still fall far short.
    const auto &bytes = f.farEnd.received;
    QVERIFY2(bytes.last().atMs - bytes.first().atMs >= 2 * SerialLink::CharacterPauseMs,
             qPrintable(QStringLiteral("%1 ms for four characters").arg(bytes.last().atMs - bytes.first().atMs)));
}

void SerialLinkTest::pacingRunsFromTheHandOver()
{
    Fixture f;
    QVERIFY(openLink(f.link, 1));
    f.link.send("pass 1234");
    f.clock.advance(1000);

    const QList<ScriptedDevice::SentByte> &sent = f.device.sent();
    QCOMPARE(sent.size(), 10);
    for (qsizetype n = 1; n < sent.size(); ++n)
        QCOMPARE(sent[n].atNs - sent[n - 1].atNs, qint64(SerialLink::CharacterPauseMs) * ManualClock::NsPerMs);
}

void SerialLinkTest::closedPortSendsNothingButTimesOut()
{
    Fixture f;
    QSignalSpy timedOut(&f.link, &SerialLink::timedOut);
    f.link.send("GET");

    QVERIFY(!f.link.isSending());
    QVERIFY(f.device.sent().isEmpty());
    f.clock.advance(SerialLink::DefaultAnswerMs - 1);
    QCOMPARE(timedOut.size(), 0);
    f.clock.advance(1);
    QCOMPARE(timedOut.size(), 1);
}

void SerialLinkTest::commandHoldingALineEndIsRefused_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("CR inside") << QByteArray("pass 1234\rCLEAR");
    QTest::newRow("LF inside") << QByteArray("pass 1234\nCLEAR");
    QTest::newRow("trailing CR") << QByteArray("pass 1234\r");
}

// Whatever a front end forgets, no command can carry a second one.
void SerialLinkTest::commandHoldingALineEndIsRefused()
{
    QFETCH(QByteArray, command);
    Fixture f;
    QVERIFY(openLink(f.link, 1));
    QSignalSpy started(&f.link, &SerialLink::commandStarted);
    QSignalSpy timedOut(&f.link, &SerialLink::timedOut);

    QVERIFY(!f.link.send(command));
    QVERIFY(!f.link.isSending());
    QVERIFY(!f.link.isWatchdogActive());
    f.clock.advance(2 * SerialLink::DefaultAnswerMs);
    QVERIFY(f.device.sent().isEmpty());
    QCOMPARE(started.size(), 0);
    QCOMPARE(timedOut.size(), 0);

    QVERIFY(f.link.send("pass 1234"));
    QVERIFY(f.link.isSending());
}

void SerialLinkTest::answerDuringSendingWaitsForTheLastPause()
{
    // The module answers the moment the CR reaches it.
    Fixture f;
    f.device.setScript([](const QByteArray &, int) { return std::optional(ScriptedDevice::Answer{"OK\r"}); });
    QVERIFY(openLink(f.link, 1));
    QList<bool> sendingWhenComplete;
    connect(&f.link, &SerialLink::answerComplete, &f.link, [&] { sendingWhenComplete << f.link.isSending(); });

    f.link.send("pass 1234");
    f.clock.advance(9 * SerialLink::CharacterPauseMs);
    QVERIFY(f.answers.isEmpty());
    f.clock.advance(SerialLink::CharacterPauseMs);
    QCOMPARE(sendingWhenComplete, QList<bool>{false});
    QCOMPARE(f.answers, QList<Lines>{Lines{"OK"}});
}

void SerialLinkTest::bytesBeforeTheCrAreNoAnswer()
{
    // An "OK" arrives while "pass 1234" goes out: the module cannot have
    // answered a command it has not had whole. The real answer follows the CR.
    Fixture f;
    f.device.setScript([](const QByteArray &, int) { return std::optional(ScriptedDevice::Answer{"NOK\r"}); });
    QVERIFY(openLink(f.link, 1));
    f.link.send("pass 1234");
    f.clock.advance(35);
    f.device.deliver("OK\r\nA01\tstale");
    f.clock.advance(1000);

    QCOMPARE(f.dropped, (Lines{"OK\r", "A01\tstale"}));
    QCOMPARE(f.answers, QList<Lines>{Lines{"NOK"}});
}

void SerialLinkTest::quietLine_data()
{
    QTest::addColumn<QList<int>>("arrivals");  // ms after the wait began, one line each
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<int>("endsAtMs");

    QTest::newRow("silent from the start") << QList<int>{} << true << SerialLink::QuietMs;
    QTest::newRow("each byte restarts the silence") << QList<int>{50, 150, 349} << true << 349 + SerialLink::QuietMs;
    QList<int> endless;
    for (int at = 0; at < SerialLink::QuietBoundMs + 1000; at += SerialLink::QuietMs - 1)
        endless << at;
    QTest::newRow("never silent: given up at the bound") << endless << false << SerialLink::QuietBoundMs;
}

void SerialLinkTest::quietLine()
{
    QFETCH(QList<int>, arrivals);
    QFETCH(bool, quiet);
    QFETCH(int, endsAtMs);

    Fixture f;
    QVERIFY(openLink(f.link, 1));
    QSignalSpy quietSpy(&f.link, &SerialLink::lineQuiet);
    QSignalSpy talking(&f.link, &SerialLink::lineKeptTalking);
    f.link.awaitQuiet();
    f.device.deliver("A01\tstale\rOK");
    for (int at : arrivals)
        f.device.deliverAfter("E0" + QByteArray::number(at % 10) + "\r", at);
    QVERIFY(f.clock.runUntil([&] { return quietSpy.size() + talking.size() > 0; }));

    QCOMPARE(f.clock.nowMs(), endsAtMs);
    QCOMPARE(quietSpy.size(), quiet ? 1 : 0);
    QCOMPARE(talking.size(), quiet ? 0 : 1);
    QVERIFY(!f.link.isAwaitingQuiet());
    // Everything that came during the wait is shown as dropped, line by line.
    QByteArray during = "A01\tstale\rOK";
    for (int at : arrivals) {
        if (at < endsAtMs)
            during += "E0" + QByteArray::number(at % 10) + '\r';
    }
    QCOMPARE(f.dropped.first(), QByteArray("A01\tstale\r"));
    QCOMPARE(f.dropped.join(), during);
    if (quiet)
        QVERIFY2(f.lines.isEmpty() && f.answers.isEmpty(), "nothing dropped reaches an answer");
}

void SerialLinkTest::closingMidCommandLeavesNoHalfCommand()
{
    Fixture f;
    QVERIFY(openLink(f.link, 1));
    QSignalSpy sent(&f.link, &SerialLink::commandSent);
    f.link.send("pass 1234");
    f.clock.advance(25);

    f.link.finishSendingAtOnce();
    f.link.close();
    QVERIFY(!f.link.isSending());
    QCOMPARE(f.device.commands(), Lines{"pass 1234"});
    QCOMPARE(sent.size(), 1);
    f.clock.advance(1000);
    QCOMPARE(f.device.sent().size(), 10);
}

void SerialLinkTest::commandCutShortReportsWhatWentOut()
{
    Fixture f;
    QVERIFY(openLink(f.link, 1));
    QSignalSpy sent(&f.link, &SerialLink::commandSent);
    f.link.send("pass 1234");
    f.clock.advance(25);

    f.link.close();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().first().toByteArray(), QByteArray("pas"));
    QCOMPARE(f.device.sent().size(), 3);
}

void SerialLinkTest::commandCutShortOnAPortSaysWhatWentOut_data()
{
    QTest::addColumn<bool>("finishedAtOnce");
    QTest::newRow("finished at once") << true;
    QTest::newRow("closed") << false;
}

// The port's thread holds the next character while its pause runs: finished
// at once, it goes first and the rest follows; closed, it never goes, and
// the link tells exactly what did.
void SerialLinkTest::commandCutShortOnAPortSaysWhatWentOut()
{
    QFETCH(bool, finishedAtOnce);
    PortFixture f;
    QVERIFY(f.farEnd.isReady());
    QVERIFY(openLink(f.link, Port));
    QSignalSpy sent(&f.link, &SerialLink::commandSent);
    // The link hears first and passes the fourth character on.
    int handedOver = 0;
    connect(&f.device, &LinkDevice::characterHandedOver, &f.link, [&] {
        if (++handedOver != 3)
            return;
        if (finishedAtOnce)
            f.link.finishSendingAtOnce();
        f.link.close();
    });
    f.link.send("pass 1234");

    // An event loop that never sleeps between events, as the program's.
    QVERIFY(sent.wait(60000));
    QCOMPARE(sent.size(), 1);
    const QByteArray wentOut = sent.first().first().toByteArray();
    if (finishedAtOnce)
        QCOMPARE(wentOut, QByteArray("pass 1234\r"));
    // Nothing more goes out once the port's thread has closed it (only the
    // far end's own descriptor stays).
    QTRY_COMPARE_WITH_TIMEOUT(descriptorsOn(f.farEnd.device), 1, 60000);
    f.farEnd.readWaiting();
    QCOMPARE(f.farEnd.bytes(), wentOut);
}

void SerialLinkTest::lineAssembly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QList<Lines>>("answers");

    QTest::newRow("lone CR is an empty line") << QByteArray("\r") << Lines{""} << QList<Lines>{};
    QTest::newRow("OK completes the answer with the lines before it")
        << QByteArray("A01\tx\rOK\r") << Lines{"A01\tx", "OK"} << QList<Lines>{{"A01\tx", "OK"}};
    QTest::newRow("NOK completes") << QByteArray("NOK\r") << Lines{"NOK"} << QList<Lines>{{"NOK"}};
    QTest::newRow("rest of an OK line is not looked at")
        << QByteArray("OKAY\r") << Lines{"OKAY"} << QList<Lines>{{"OKAY"}};
    QTest::newRow("CR LF ends a line as CR does")
        << QByteArray("A\r\nOK\r\n") << Lines{"A", "OK"} << QList<Lines>{{"A", "OK"}};
    QTest::newRow("an LF not after a CR is a character")
        << QByteArray("\nA\n\r\r\nOK\r") << Lines{"\nA\n", "", "OK"} << QList<Lines>{{"\nA\n", "", "OK"}};
    QTest::newRow("O alone is no OK") << QByteArray("O\r") << Lines{"O"} << QList<Lines>{};
    QTest::newRow("unfinished line is no line") << QByteArray("T01\t12") << Lines{} << QList<Lines>{};
    QTest::newRow("the next answer starts after the closing line")
        << QByteArray("x\rOK\ry\rOK\r") << Lines{"x", "OK", "y", "OK"} << QList<Lines>{{"x", "OK"}, {"y", "OK"}};
    QTest::newRow("bytes as received") << QByteArray("E01\t\xb9\xea\r") << Lines{"E01\t\xb9\xea"}
                                       << QList<Lines>{};
}

void SerialLinkTest::lineAssembly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Lines, lines);
    QFETCH(QList<Lines>, answers);

    Fixture f;
    QVERIFY(openLink(f.link, 1));
    f.device.deliver(bytes);

    QCOMPARE(f.lines, lines);
    QCOMPARE(f.answers, answers);
}

void SerialLinkTest::boundedAgainstFloodsAndLongLines()
{
    Fixture f;
    QVERIFY(openLink(f.link, 1));
    QSignalSpy overflowed(&f.link, &SerialLink::answerOverflowed);
    f.device.deliver(QByteArray(100000, 'x') + '\r');
    QCOMPARE(f.lines.first().size(), AnswerLines::MaximumLineBytes);
    for (int line = 0; line < AnswerLines::SlotCount + 10; ++line)
        f.device.deliver("xx flood " + QByteArray::number(line) + '\r');

    // The answer lost lines, so its "OK" is recognised but not taken; the
    // next answer is. The loss is told once, the moment it happens.
    QCOMPARE(overflowed.size(), 1);
    f.device.deliver("OK\r");
    QVERIFY(f.answers.isEmpty());
    QCOMPARE(f.lines.last(), QByteArray("OK"));
    f.device.deliver("OK\r");
    QCOMPARE(f.answers, QList<Lines>{Lines{"OK"}});
}

void SerialLinkTest::sendStartsAFreshAnswer()
{
    // A silent module's cut answer does not prefix the answer to the resend.
    Fixture f;
    QVERIFY(openLink(f.link, 1));
    f.device.deliver("A01\tpartial\rA02\tcut sho");
    f.link.send("GET");
    f.clock.advance(100);
    f.device.deliver("A01\tnew\rOK\r");

    QCOMPARE(f.answers, QList<Lines>{(Lines{"A01\tnew", "OK"})});
}

void SerialLinkTest::watchdogNeverExpiresEarly()
{
    // Fifty watchdogs on the steady clock run at once, half at the usual
    // interval and half at the one for clearing the memory; each expiry is
    // timed from the moment its wait began.
    constexpr int Runs = 50;
    struct Run {
        SerialPortDevice device;
        SteadyClock clock;
        SerialLink link{device, clock};
        QElapsedTimer started;
        qint64 expiredAfterNs = -1;
    };
    std::list<Run> runs;
    for (int n = 0; n < Runs; ++n) {
        Run &run = runs.emplace_back();
        run.link.setAnswerTimeout(n % 2 ? 3000 : SerialLink::DefaultAnswerMs);
        connect(&run.link, &SerialLink::timedOut, &run.link, [&run] { run.expiredAfterNs = run.started.nsecsElapsed(); });
    }
    for (Run &run : runs) {
        run.started.start();
        run.link.send("CLEAR");  // closed port: only the watchdog runs
    }

    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(runs.begin(), runs.end(), [](const Run &run) { return run.expiredAfterNs >= 0; }),
                             5000);
    for (const Run &run : runs) {
        QVERIFY2(run.expiredAfterNs >= qint64(run.link.answerTimeout()) * 1000000,
                 qPrintable(QStringLiteral("%1 ms watchdog expired after %2 ns")
                                .arg(run.link.answerTimeout()).arg(run.expiredAfterNs)));
    }
}

void SerialLinkTest::openFailureOpensNothing()
{
    PortFixture f;
    QVERIFY(!openLink(f.link, 0));
    QVERIFY(!f.link.isOpen());
}

void SerialLinkTest::sendingThatStallsEndsAsAFailedPort_data()
{
    QTest::addColumn<int>("handedOver");
    QTest::newRow("no character out") << 0;
    QTest::newRow("stalled midway") << 3;
}

// A command that stops going out ends by its deadline, never before, as a
// port that failed; one that goes out never trips it.
void SerialLinkTest::sendingThatStallsEndsAsAFailedPort()
{
    QFETCH(int, handedOver);
    Fixture f;
    QVERIFY(openLink(f.link, 1));
    QSignalSpy failed(&f.link, &SerialLink::portFailed);
    int count = 0;
    connect(&f.device, &LinkDevice::characterHandedOver, &f.link, [&] {
        if (++count == handedOver)
            f.device.stopHandingOver();
    });
    if (handedOver == 0)
        f.device.stopHandingOver();
    const QByteArray command = "pass 1234";
    f.link.send(command);
    const int deadlineMs = int(command.size() + 1) * SerialLink::CharacterPauseMs + SerialLink::SendingMarginMs;

    f.clock.advance(deadlineMs - 1);
    QCOMPARE(failed.size(), 0);
    QVERIFY(f.link.isSending());
    f.clock.advance(1);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!f.link.isSending());
    QVERIFY(f.device.sent().size() < command.size());

    // The next command goes out whole; no deadline of the last one is left.
    f.link.close();
    ScriptedDevice sound(f.clock);
    SerialLink link(sound, f.clock);
    QSignalSpy soundFailed(&link, &SerialLink::portFailed);
    QVERIFY(openLink(link, 1));
    link.send(command);
    f.clock.advance(deadlineMs * 3);
    QCOMPARE(soundFailed.size(), 0);
    QCOMPARE(sound.commands(), QList<QByteArray>{command});
}

void SerialLinkTest::hangUpIsReported()
{
    PortFixture f;
    QVERIFY(openLink(f.link, Port));
    QSignalSpy failed(&f.link, &SerialLink::portFailed);
    f.link.send("GET");
    QTRY_VERIFY(f.link.isWatchdogActive());

    f.farEnd.hangUp();
    QVERIFY(failed.wait(60000));
    QVERIFY(!f.link.isWatchdogActive());
}

// A module still talking while the link drops its input, as when an
// operation starts: the port never takes a drop for a failed device.
void SerialLinkTest::droppingInputWhileTheModuleTalksKeepsThePort()
{
    PortFixture f;
    QVERIFY(openLink(f.link, Port));
    QSignalSpy failed(&f.link, &SerialLink::portFailed);
    QSignalSpy sent(&f.link, &SerialLink::commandSent);
    QSignalSpy lines(&f.link, &SerialLink::lineReceived);
    for (int n = 0; n < 200; ++n) {
        f.farEnd.write("E01\t0\t0\r");
        f.link.discardInput();
    }
    // The command goes through the port's thread after the drops.
    f.link.send("U");
    QTRY_VERIFY_WITH_TIMEOUT(!sent.isEmpty() || !failed.isEmpty(), 20000);

    f.farEnd.write("OK\r");
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || (!lines.isEmpty() && lines.last().first() == QByteArray("OK")), 20000);
    QCOMPARE(failed.size(), 0);
}

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "tst_serial_link.moc"
