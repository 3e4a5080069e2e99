/*
 * Runs the emulator as its own program on a pseudo-terminal and talks to it through a QSerialPort
 * at 2400 baud, 8N1, opened via the port's link in a PortsFolder. Collector gathers every byte the
 * line delivers. The emulator's event log of received, sent and answer events with microsecond
 * times lets tests check pacing: transmissions groups the sent characters under the answer event
 * that follows them. Other tests cover session end on close, refusing a port already in use,
 * unplugging, and talking on after the port closes.
 */
#include "support/emulator.h"
#include "support/ports_folder.h"
#include "support/program_run.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QStringEncoder>
#include <QtTest>

#include <memory>

using namespace velmaro;

namespace {

// Port number behind the link path in every test.
constexpr int port = 5;
// An upper bound only: how long a loaded machine may take.
constexpr int GenerousMs = 60000;
// At 2400 baud with 10 bits per character (start, 8 data, stop), 240 characters go out each
// second, about 4166 us apiece after integer division.
constexpr qint64 characterUs = 1'000'000 / 240;

// A failed open only logs a warning; callers check isOpen or simply receive nothing.
std::unique_ptr<QSerialPort> openLine(const QString &path)
{
    auto line = std::make_unique<QSerialPort>(path);
    line->setBaudRate(QSerialPort::Baud2400);
    line->setDataBits(QSerialPort::Data8);
    line->setParity(QSerialPort::NoParity);
    line->setStopBits(QSerialPort::OneStop);
    if (!line->open(QIODevice::ReadWrite))
        qWarning() << "cannot open" << path << line->errorString();
    return line;
}

// Everything the line delivers from now on.
class Collector
{
public:
    // Each readyRead chunk is appended, so bytes holds everything received since construction.
    explicit Collector(QSerialPort &line)
    {
        QObject::connect(&line, &QSerialPort::readyRead, [this, &line] { bytes += line.readAll(); });
    }
    QByteArray bytes;
};

struct Transmission
{
    EmulatorEvent answer;
    QList<EmulatorEvent> sent;
};

// The log writes each ANSWER line right after the last byte of its answer.
QList<Transmission> transmissions(const QList<EmulatorEvent> &events)
{
    QList<Transmission> list;
    Transmission current;
    for (const EmulatorEvent &event : events) {
        if (event.kind == EmulatorEvent::Kind::Sent) {
            current.sent << event;
        } else if (event.kind == EmulatorEvent::Kind::Answer) {
            current.answer = event;
            list << current;
            current.sent.clear();
        }
    }
    return list;
}

} // namespace

class EmulatorPtyTest : public QObject
{
    Q_OBJECT

private slots:
    void answersAtLinePace_data();
    void answersAtLinePace();
    void closingThePortEndsTheSession();
    void aPortInUseIsNotTakenOver();
    void unpluggingHangsUpAndRemovesTheLink();
    void keepsTalkingAfterThePortCloses();
};

void EmulatorPtyTest::answersAtLinePace_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("thinkMs");

    // The password bytes go out in windows-1250, matching the emulator's --password given as text.
    const QByteArray password = QStringEncoder("windows-1250")(u"zażółć");
    QTest::newRow("password and signal") << QStringList {} << QByteArray("pass 1234\rg\r")
                                         << QByteArray("OK\r15,00\rOK\r") << 0;
    QTest::newRow("Polish password, LF ignored")
        << QStringList {"--password", "zażółć"} << "pass " + password + "\r\n" << QByteArray("OK\r") << 0;
    QTest::newRow("CR LF endings") << QStringList {"--crlf", "--signal", "7"} << QByteArray("g\r")
                                   << QByteArray("07,00\r\nOK\r\n") << 0;
    QTest::newRow("long line first")
        << QStringList {"--long-line", "30"} << QByteArray("g\rg\r") << QByteArray(30, 'x') + "15,00\rOK\r" << 0;
    QTest::newRow("thinking module") << QStringList {"--settings-delay", "300"} << QByteArray("g\r")
                                     << QByteArray("15,00\rOK\r") << 300;
    // The first answer comes 400 ms late, so the pacing check uses 400 ms as its thinking time.
    QTest::newRow("one late answer") << QStringList {"--late", "1:400", "--settings-delay", "100"}
                                     << QByteArray("g\r") << QByteArray("15,00\rOK\r") << 400;
}

void EmulatorPtyTest::answersAtLinePace()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    QFETCH(int, thinkMs);

    PortsFolder folder;
    // A stale link pointing nowhere is put in place first; starting the emulator must replace it
    // with its own pseudo-terminal.
    QVERIFY(QFile::link(QStringLiteral("/nonexistent/pts/99"), folder.linkPath(port)));
    Emulator emulator(port, arguments);
    QVERIFY(emulator.start());
    QCOMPARE(QFileInfo(folder.linkPath(port)).symLinkTarget(), emulator.ptyPath());

    auto line = openLine(folder.linkPath(port));
    QVERIFY(line->isOpen());
    Collector received(*line);
    line->write(written);
    QTRY_COMPARE_WITH_TIMEOUT(received.bytes, expected, GenerousMs);
    line->close();
    emulator.stop();
    // Stopping the emulator removes the link.
    QVERIFY(!QFileInfo(folder.linkPath(port)).isSymLink());

    // Every byte is in the log, each answer paced at one character per 1/240 s
    // from the command's CR (plus the thinking time).
    const QList<EmulatorEvent> events = emulator.events();
    QByteArray receivedBytes, sentBytes;
    for (const EmulatorEvent &event : events) {
        if (event.kind == EmulatorEvent::Kind::Received)
            receivedBytes += event.data;
        else if (event.kind == EmulatorEvent::Kind::Sent)
            sentBytes += event.data;
    }
    QCOMPARE(receivedBytes, written);
    QCOMPARE(sentBytes, expected);
    const QList<Transmission> answers = transmissions(events);
    // Each received command yields exactly one transmission.
    QCOMPARE(answers.size(), emulator.receivedCommands().size());
    for (const auto &[answer, sent] : answers) {
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.last().timeUs, answer.endUs);
        // Load can only delay a character: none may leave before its slot.
        for (qsizetype n = 0; n < sent.size(); ++n) {
            // With no thinking time, character 2 may leave no earlier than answer.timeUs + 8332
            // us.
            const qint64 earliestUs = answer.timeUs + thinkMs * 1000 + n * characterUs;
            // The 1 us slack absorbs rounding in the logged times.
            QVERIFY2(sent[n].timeUs >= earliestUs - 1,
                     qPrintable(QStringLiteral("character %1 sent at %2 us, its slot is %3 us")
                                    .arg(n).arg(sent[n].timeUs).arg(earliestUs)));
        }
    }
}

// After the port is closed and reopened, CLEAR is refused because closing ended the password
// session.
void EmulatorPtyTest::closingThePortEndsTheSession()
{
    PortsFolder folder;
    Emulator emulator(port);
    QVERIFY(emulator.start());

    auto line = openLine(folder.linkPath(port));
    Collector first(*line);
    line->write("pass 1234\rCLEAR\r");
    QTRY_COMPARE(first.bytes, QByteArray("OK\rOK\r"));
    line->close();

    line = openLine(folder.linkPath(port));
    Collector second(*line);
    line->write("CLEAR\r");
    QTRY_COMPARE(second.bytes, QByteArray("NOK\r"));
}

// A second emulator on the window's port would cut the window off, and its
// end would remove the link from under the first.
void EmulatorPtyTest::aPortInUseIsNotTakenOver()
{
    PortsFolder folder;
    Emulator first(port);
    QVERIFY(first.start());

    // The second emulator runs with a 5000 ms limit and must exit with code 1 and a message,
    // leaving the first one's link and answers in place.
    const ProgramRun second = runBuiltProgram(QStringLiteral("velmaro-emu"), {"--port", QString::number(port)},
                                              folder.path(), QProcessEnvironment::systemEnvironment(), 5000);
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.errors.contains(QStringLiteral("port %1 is in use").arg(port)), qPrintable(second.errors));
    QCOMPARE(QFileInfo(folder.linkPath(port)).symLinkTarget(), first.ptyPath());

    auto line = openLine(folder.linkPath(port));
    Collector received(*line);
    line->write("g\r");
    QTRY_COMPARE(received.bytes, QByteArray("15,00\rOK\r"));
}

// The second "g" pulls the cable: the link disappears and the port reports an error, yet the
// process keeps running and exits with 0 once stopped.
void EmulatorPtyTest::unpluggingHangsUpAndRemovesTheLink()
{
    PortsFolder folder;
    Emulator emulator(port, {"--unplug-after", "2"});
    QVERIFY(emulator.start());

    auto line = openLine(folder.linkPath(port));
    Collector received(*line);
    QSignalSpy errors(line.get(), &QSerialPort::errorOccurred);
    line->write("g\r");
    QTRY_COMPARE(received.bytes, QByteArray("15,00\rOK\r"));
    line->write("g\r");
    QTRY_VERIFY(!QFileInfo(folder.linkPath(port)).isSymLink());
    QTRY_VERIFY(!errors.isEmpty());
    QCOMPARE(emulator.process().state(), QProcess::Running);
    emulator.stop();
    QCOMPARE(emulator.process().exitCode(), 0);
    QCOMPARE(emulator.receivedCommands(), QList<QByteArray>({"g", "g"}));
}

void EmulatorPtyTest::keepsTalkingAfterThePortCloses()
{
    // 500 ms at 240 characters a second: 120 characters of the settings' records.
    PortsFolder folder;
    Emulator emulator(port, {"--keep-talking", "500"});
    QVERIFY(emulator.start());

    auto line = openLine(folder.linkPath(port));
    Collector first(*line);
    line->write("g\r");
    QTRY_COMPARE(first.bytes, QByteArray("15,00\rOK\r"));
    const auto sentBytes = [&emulator] {
        const QList<EmulatorEvent> events = emulator.events();
        return std::count_if(events.begin(), events.end(),
                             [](const EmulatorEvent &event) { return event.kind == EmulatorEvent::Kind::Sent; });
    };
    const auto answered = sentBytes();
    line->close();
    // Reopened only once the emulator has seen the close and started talking:
    // a port reopened before it looked would never have been closed for it.
    QTRY_VERIFY(sentBytes() > answered);

    line = openLine(folder.linkPath(port));
    Collector second(*line);
    const auto talked = [&emulator] {
        const QList<EmulatorEvent> events = emulator.events();
        return std::find_if(events.begin(), events.end(), [](const EmulatorEvent &event) {
            return event.kind == EmulatorEvent::Kind::Answer && event.data == "(port closed)";
        }) != events.end();
    };
    QTRY_VERIFY_WITH_TIMEOUT(talked(), GenerousMs);
    // Relies on the "(port closed)" answer event being the newest event in the log.
    const EmulatorEvent talk = emulator.events().last();
    QCOMPARE(talk.data, QByteArray("(port closed)"));
    QByteArray sent;
    for (const EmulatorEvent &event : emulator.events()) {
        // Collects only what was sent from the talk's start onward.
        if (event.kind == EmulatorEvent::Kind::Sent && event.timeUs > talk.timeUs - 1)
            sent += event.data;
    }
    // 500 ms at 240 characters a second gives exactly 120 characters.
    QCOMPARE(sent.size(), 120);
    QVERIFY(sent.startsWith("A01\t+48\t00000000\t30\t30\t3\rA02\t"));
    // What the reopened port gets is the end of it, once the pseudo-terminal has passed it all on.
    QTRY_VERIFY(!second.bytes.isEmpty() && sent.endsWith(second.bytes));
}

QTEST_GUILESS_MAIN(EmulatorPtyTest)
#include "tst_emulator_pty.moc"
