#include "recording_ui.h"

#include "link/communication_log.h"
#include "link/records.h"
#include "link/serial_link.h"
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
        QFile::link(QString::fromLocal8Bit(slave), ports.linkPath(port));
        clock.start();
        notifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char byte = 0;
            while (::read(master, &byte, 1) == 1)
                received.append({byte, clock.elapsed()});
        });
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

private:
    int master = -1;
    int keeper = -1;
    QSocketNotifier *notifier = nullptr;
};

struct Fixture {
    PortsFolder ports;
    FarEnd farEnd{ports, Port};
    RecordingUserInterface ui;
    CommunicationLog log;
    SerialLink link{log, ui};

    Fixture() { link.setPortNumber(Port); }

    // The lines the log has from the module, without their CR.
    QStringList receivedLines() const
    {
        QStringList lines;
        for (const TraceLine &line : log.entries()) {
            if (!line.sent)
                lines << line.text.chopped(1);
        }
        return lines;
    }
};

} // namespace

class SerialLinkTest : public QObject {
    Q_OBJECT

private slots:
    void commandGoesOutPacedAndEndedByCr();
    void closedPortSendsNothing();
    void answerDuringSendingWaitsForTheLastPause();
    void closingMidCommandLeavesNoHalfCommand();
    void openFailureIsReported();
    void lineAssembly_data();
    void lineAssembly();
    void boundedAgainstFloodsAndLongLines();
    void resendEmptiesThePartialAnswer();
    void watchdogResendsTwiceThenGivesUp();
    void watchdogNeverExpiresEarly();
    void readMeasuresSilenceBetweenLines();
    void hangUpClosesThePort();
};

void SerialLinkTest::commandGoesOutPacedAndEndedByCr()
{
    Fixture f;
    QVERIFY(f.farEnd.isReady());
    QVERIFY(f.link.openPort());
    QCOMPARE(f.ui.calls, QStringList{"green"});
    f.link.state().exchangeState = ExchangeState::Send;

    f.link.sendCommand(QStringLiteral("GET"));
    QVERIFY(f.link.isSending());
    QVERIFY2(!f.link.isWatchdogActive(), "the watchdog measures the answer, not the sending");
    QTRY_VERIFY(!f.link.isSending());
    QCOMPARE(f.link.state().exchangeState, ExchangeState::Awaiting);
    QVERIFY(f.link.isWatchdogActive());

    QTRY_COMPARE(f.farEnd.bytes(), QByteArray("GET\r"));
    // Arrival times carry the scheduler's jitter; the pauses add up regardless.
    const auto &bytes = f.farEnd.received;
    QVERIFY2(bytes.last().atMs - bytes.first().atMs >= 3 * SerialLink::CharacterPauseMs - 2,
             qPrintable(QStringLiteral("%1 ms for four characters").arg(bytes.last().atMs - bytes.first().atMs)));
}

void SerialLinkTest::closedPortSendsNothing()
{
    Fixture f;
    f.link.state().exchangeState = ExchangeState::Send;
    f.link.sendCommand(QStringLiteral("GET"));

    QVERIFY(!f.link.isSending());
    QCOMPARE(f.link.state().exchangeState, ExchangeState::Send);
    QVERIFY2(f.link.isWatchdogActive(), "the step must still time out");
    QTest::qWait(60);
    QVERIFY(f.farEnd.bytes().isEmpty());
}

void SerialLinkTest::answerDuringSendingWaitsForTheLastPause()
{
    Fixture f;
    QVERIFY(f.link.openPort());
    QList<bool> sendingWhenComplete;
    connect(&f.link, &SerialLink::answerComplete, &f.link, [&] { sendingWhenComplete << f.link.isSending(); });

    f.link.sendCommand(QStringLiteral("pass 1234"));
    QTRY_VERIFY(!f.farEnd.received.isEmpty());
    f.farEnd.write("OK\r");

    QTRY_COMPARE(sendingWhenComplete, QList<bool>{false});
    QCOMPARE(f.farEnd.bytes(), QByteArray("pass 1234\r"));
    QCOMPARE(f.receivedLines(), QStringList{"OK"});
    QCOMPARE(f.log.entries().first().text, QStringLiteral("pass 1234\r"));
    QVERIFY(f.log.entries().first().sent);
}

void SerialLinkTest::closingMidCommandLeavesNoHalfCommand()
{
    Fixture f;
    QVERIFY(f.link.openPort());
    f.link.sendCommand(QStringLiteral("pass 1234"));
    QTRY_VERIFY(!f.farEnd.received.isEmpty());

    f.link.finishSendingAtOnce();
    f.link.closePort();
    QVERIFY(!f.link.isSending());
    QTRY_COMPARE(f.farEnd.bytes(), QByteArray("pass 1234\r"));
}

void SerialLinkTest::openFailureIsReported()
{
    Fixture f;
    f.link.setPortNumber(0);
    f.link.startWatchdog();

    QVERIFY(!f.link.openPort());
    QVERIFY(!f.link.isOpen());
    QVERIFY(!f.link.isWatchdogActive());
    QCOMPARE(f.ui.calls, (QStringList{"red", "message error VELMARO: Błąd otwarcia portu!"}));
}

void SerialLinkTest::lineAssembly_data()
{
    QTest::addColumn<bool>("reading");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<int>("writeCursor");
    QTest::addColumn<int>("answers");
    QTest::addColumn<QList<int>>("progress");

    QTest::newRow("lone CR is an empty line") << false << QByteArray("\r") << QStringList{""} << 1 << 0 << QList<int>{};
    QTest::newRow("lone CR advances the bar of a read")
        << true << QByteArray("\r") << QStringList{""} << 1 << 0 << QList<int>{1};
    QTest::newRow("OK completes without advancing")
        << false << QByteArray("A01\tx\rOK\r") << QStringList{"A01\tx", "OK"} << 1 << 1 << QList<int>{};
    QTest::newRow("NOK completes") << false << QByteArray("NOK\r") << QStringList{"NOK"} << 0 << 1 << QList<int>{};
    QTest::newRow("LF is a character of the next line")
        << false << QByteArray("A\r\nOK\r") << QStringList{"A", "\nOK"} << 2 << 0 << QList<int>{};
    QTest::newRow("O alone is no OK") << false << QByteArray("O\r") << QStringList{"O"} << 1 << 0 << QList<int>{};
    QTest::newRow("unfinished line is not logged")
        << false << QByteArray("T01\t12") << QStringList{} << 0 << 0 << QList<int>{};
    QTest::newRow("Windows-1250 text") << false << QByteArray("E01\t\xb9\xea\r") << QStringList{"E01\tąę"} << 1 << 0
                                       << QList<int>{};
    QTest::newRow("read counts lines")
        << true << QByteArray("A01\rA02\rA03\rOK\r") << QStringList{"A01", "A02", "A03", "OK"} << 3 << 1
        << QList<int>{1, 2, 3};
}

void SerialLinkTest::lineAssembly()
{
    QFETCH(bool, reading);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, logged);
    QFETCH(int, writeCursor);
    QFETCH(int, answers);
    QFETCH(QList<int>, progress);

    Fixture f;
    f.link.state().operationKind = reading ? OperationKind::Read : OperationKind::Plain;
    QSignalSpy complete(&f.link, &SerialLink::answerComplete);
    f.link.receive(bytes);

    QCOMPARE(f.receivedLines(), logged);
    QCOMPARE(f.link.receiveBuffer().writeCursor(), writeCursor);
    QCOMPARE(complete.size(), answers);
    QCOMPARE(f.ui.progressValues, progress);
}

void SerialLinkTest::boundedAgainstFloodsAndLongLines()
{
    Fixture f;
    f.link.state().operationKind = OperationKind::Read;
    QSignalSpy complete(&f.link, &SerialLink::answerComplete);

    f.link.receive(QByteArray(100000, 'x') + '\r');
    for (int line = 0; line < CommunicationLog::MaximumLines + 1000; ++line)
        f.link.receive("xx flood " + QByteArray::number(line) + '\r');
    QCOMPARE(f.link.receiveBuffer().writeCursor(), ReceiveBuffer::SlotCount - 1);
    QCOMPARE(f.ui.progressValue, SettingsRecordCount);
    QCOMPARE(f.log.lines().size(), CommunicationLog::MaximumLines);
    QCOMPARE(f.link.receiveBuffer().line(0).size(), ReceiveBuffer::MaximumLineBytes);

    // The answer lost lines, so its "OK" is recognised but not taken; the
    // answer to the resend is.
    f.link.receive("OK\r");
    QCOMPARE(complete.size(), 0);
    QCOMPARE(f.link.receiveBuffer().line(ReceiveBuffer::SlotCount - 1), QStringLiteral("OK"));
    f.link.receiveBuffer().startAnswer(true);
    f.link.receive("OK\r");
    QCOMPARE(complete.size(), 1);
}

void SerialLinkTest::resendEmptiesThePartialAnswer()
{
    Fixture f;
    f.link.receive("A01\tpartial\rA02\tcut sho");
    f.link.receiveBuffer().startAnswer(true);
    f.link.receive("A01\tnew\r");

    QCOMPARE(f.link.receiveBuffer().line(0), QStringLiteral("A01\tnew"));
    QCOMPARE(f.link.receiveBuffer().line(1), QString());
}

void SerialLinkTest::watchdogResendsTwiceThenGivesUp()
{
    Fixture f;
    QVERIFY(f.link.openPort());
    f.ui.calls.clear();
    f.link.setWatchdogInterval(40);
    QSignalSpy gaveUp(&f.link, &SerialLink::gaveUp);
    int sends = 0;
    const auto send = [&] {
        ++sends;
        f.link.sendCommand(QStringLiteral("CLEAR"));
    };
    connect(&f.link, &SerialLink::resendDue, &f.link, send);
    send();

    QVERIFY(gaveUp.wait(2000));
    QCOMPARE(sends, 3);
    QCOMPARE(f.link.state().timeoutCount, SerialLink::TimeoutLimit);
    QVERIFY(!f.link.isOpen());
    QCOMPARE(f.ui.calls, (QStringList{"progress 0", "progress hidden", "red", "status Minął czas odpowiedzi z modułu!",
                                      "message warning Velmaro: Brak odpowiedzi z modułu!"}));
    QTRY_COMPARE(f.farEnd.bytes(), QByteArray("CLEAR\rCLEAR\rCLEAR\r"));
    QTest::qWait(100);
    QCOMPARE(gaveUp.size(), 1);
}

void SerialLinkTest::watchdogNeverExpiresEarly()
{
    // Fifty watchdogs run at once, half at the usual interval and half at the
    // one for clearing the memory; each expiry is timed from its start.
    constexpr int Runs = 50;
    struct Run {
        RecordingUserInterface ui;
        CommunicationLog log;
        SerialLink link{log, ui};
        QElapsedTimer started;
        qint64 expiredAfterNs = -1;
    };
    std::list<Run> runs;
    for (int n = 0; n < Runs; ++n) {
        Run &run = runs.emplace_back();
        run.link.setWatchdogInterval(n % 2 ? 3000 : SerialLink::DefaultWatchdogMs);
        connect(&run.link, &SerialLink::resendDue, &run.link, [&run] { run.expiredAfterNs = run.started.nsecsElapsed(); });
    }
    for (Run &run : runs) {
        run.started.start();
        run.link.sendCommand(QStringLiteral("CLEAR"));  // closed port: only the watchdog runs
    }

    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(runs.begin(), runs.end(), [](const Run &run) { return run.expiredAfterNs >= 0; }),
                             5000);
    for (const Run &run : runs) {
        QVERIFY2(run.expiredAfterNs >= qint64(run.link.watchdogInterval()) * 1000000,
                 qPrintable(QStringLiteral("%1 ms watchdog expired after %2 ns")
                                .arg(run.link.watchdogInterval()).arg(run.expiredAfterNs)));
    }
}

void SerialLinkTest::readMeasuresSilenceBetweenLines()
{
    Fixture f;
    QVERIFY(f.link.openPort());
    f.link.state().operationKind = OperationKind::Read;
    f.link.setWatchdogInterval(150);
    QSignalSpy resend(&f.link, &SerialLink::resendDue);
    f.link.sendCommand(QStringLiteral("GET"));
    QTRY_VERIFY(f.link.isWatchdogActive());

    // Eight lines 80 ms apart: 640 ms in all, far beyond one interval.
    QTimer lines;
    int sent = 0;
    connect(&lines, &QTimer::timeout, &lines, [&] {
        f.farEnd.write("E0" + QByteArray::number(++sent) + "\r");
        if (sent == 8)
            lines.stop();
    });
    lines.start(80);
    QTRY_COMPARE_WITH_TIMEOUT(sent, 8, 2000);
    QCOMPARE(resend.size(), 0);
    QVERIFY(resend.wait(1000));
}

void SerialLinkTest::hangUpClosesThePort()
{
    Fixture f;
    QVERIFY(f.link.openPort());
    QSignalSpy failed(&f.link, &SerialLink::portFailed);
    f.link.startWatchdog();

    f.farEnd.hangUp();
    QVERIFY(failed.wait(2000));
    QVERIFY(!f.link.isOpen());
    QVERIFY(!f.link.isWatchdogActive());
}

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "tst_serial_link.moc"
