/*
 * Runs the copied velmaro-cli with signal --watch against velmaro-emu, which replays a fixed list
 * of raw values that the program divides by 31. One case gives the program a pseudo-terminal
 * through TerminalRun, presses Enter to set a mark, sends SIGINT and checks the in-place redrawn
 * line and the summaries. One case redirects the output and checks a dated line per reading plus
 * the CSV file. The data-driven case checks that bad option sets exit with code 2 before the
 * emulator receives any command. Every case builds its own WatchBench, so each run gets a fresh
 * folder, setup.txt and emulator.
 */
#include "cli_bench.h"
#include "support/program_run.h"

#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace velmaro;

namespace {

// Given both to CliBench for the emulator and to every command line through watch(), so the
// program always talks to the emulator it was started with.
constexpr int Port = 23;
// Upper bound in milliseconds for each wait on a run to finish; a program still running then makes
// finish() report its state so far.
constexpr int RunMs = 30000;

// velmaro-emu playing a signal that changes, and velmaro-cli in a folder of
// its own beside a setup.txt with the divisor 31.
struct WatchBench : CliBench {
    // played lists the raw values the emulator replays in turn; with the divisor 31 in setup.txt,
    // "31,15,0" reads as 1, 15/31 = 0.4838… and 0.
    explicit WatchBench(const QString &played) : CliBench(Port, {QStringLiteral("--signal-list"), played})
    {
        // The program is copied next to setup.txt so that it runs from its own folder, as the
        // type's comment requires.
        program = folder.filePath(QStringLiteral("velmaro-cli"));
        QFile::copy(QStringLiteral(VELMARO_BIN_DIR "/velmaro-cli"), program);
        QFile setup(folder.filePath(QStringLiteral("setup.txt")));
        // If the file cannot be opened the run goes on without it, and the later checks on the
        // output fail instead.
        if (setup.open(QIODevice::WriteOnly))
            setup.write("1\r\n31\r\n\"\"\r\n");
        // Both XDG folders point inside the test folder, so settings and data from the machine
        // running the tests cannot change the output.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral(".data")));
    }

    QStringList watch(const QStringList &options) const
    {
        return QStringList{"signal", "--watch", "--port", QString::number(Port)} + options;
    }

    QString program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// velmaro-cli with a pseudo-terminal as its standard input and output, as in
// a terminal window; standard error stays a pipe.
class TerminalRun {
public:
    TerminalRun(const WatchBench &bench, const QStringList &arguments)
    {
        // O_NONBLOCK makes read() on the master return -1 once nothing is pending, which is what
        // ends the loop in screen().
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        // On failure no process is started; later calls then act on a descriptor of -1 and on a
        // process that is not running, and the checks fail.
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
        const int slave = m_slave;
        // The modifier runs in the child between fork and exec, so it captures the plain
        // descriptor number rather than this object; only standard input and output are
        // redirected, and QProcess still reads standard error.
        m_process.setChildProcessModifier([slave] {
            ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDOUT_FILENO);
        });
        m_process.setWorkingDirectory(bench.folder.path());
        m_process.setProcessEnvironment(bench.environment);
        m_process.start(bench.program, arguments);
        m_process.waitForStarted();
    }
    // The process is killed only while it still runs, so a run that finish() has already collected
    // is left alone before both descriptors close.
    ~TerminalRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
        ::close(m_slave);
        ::close(m_master);
    }

    // What the terminal has shown so far.
    const QByteArray &screen()
    {
        char bytes[4096];
        ssize_t count;
        // Reads until the master has nothing left and keeps appending, so m_screen holds
        // everything ever shown and later checks can search the whole history.
        while ((count = ::read(m_master, bytes, sizeof bytes)) > 0)
            m_screen.append(bytes, count);
        return m_screen;
    }
    // QVERIFY returns from this void helper on failure, and the calling test then fails at its
    // end.
    void type(const QByteArray &keys) { QVERIFY(::write(m_master, keys.constData(), keys.size()) == keys.size()); }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    int finish()
    {
        m_process.waitForFinished(RunMs);
        // A crash or death by signal gives -1, so an expected code such as 130 shows that the
        // program caught the signal and exited normally.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }
    bool echoes() const
    {
        termios settings{};
        // Asks the terminal, through the slave end, whether ECHO is set; the program is expected
        // to clear it while watching and set it again before exiting.
        return ::tcgetattr(m_slave, &settings) == 0 && (settings.c_lflag & ECHO);
    }

private:
    QProcess m_process;
    int m_master = -1;
    int m_slave = -1;
    QByteArray m_screen;
};

// Each reading redraws the line; so does a mark, below its own line.
qsizetype drawnLines(const QByteArray &screen)
{
    // Counts the UTF-8 bytes of the bar's right edge followed by " min", which appear once each
    // time the line is drawn.
    return screen.count(QStringLiteral("▏ min").toUtf8());
}

} // namespace

// velmaro-cli signal --watch against velmaro-emu playing a signal that changes.
class CliSignalWatchTest : public QObject {
    Q_OBJECT

private slots:
    void terminalLineMarksAndSummary();
    void redirectedOutputHasALinePerReading();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
};

// With 31,15,0: readings 1 and 0.48 are drawn, Enter sets mark 1, reading 0 follows, and SIGINT
// ends the run with both summaries.
void CliSignalWatchTest::terminalLineMarksAndSummary()
{
    WatchBench bench(QStringLiteral("31,15,0"));
    QVERIFY(bench.emulator.start());
    TerminalRun terminal(bench, bench.watch({"--marks"}));

    // The next poll comes two seconds after a reading: time enough for Enter.
    QTRY_VERIFY_WITH_TIMEOUT(drawnLines(terminal.screen()) == 2, 15000);
    // Echo must be off while the watch runs, so the typed Enter does not show on the screen.
    QVERIFY2(!terminal.echoes(), terminal.screen());
    terminal.type("\n");
    // The mark covers the first two readings: lowest 15/31 ≈ 0,48, mean (1 + 0.4839) / 2 ≈ 0,74,
    // highest 1,00, in Polish notation with decimal commas.
    const QByteArray firstMark = QStringLiteral("Znacznik 1: odczytów 2, najniższy 0,48, średni 0,74, najwyższy 1,00\r\n").toUtf8();
    QTRY_VERIFY2_WITH_TIMEOUT(terminal.screen().contains(firstMark), terminal.screen(), 5000);
    // Four drawings: the two before the mark, the one the mark prints below its own line, and the
    // one for the third reading.
    QTRY_VERIFY_WITH_TIMEOUT(drawnLines(terminal.screen()) == 4, 15000);
    terminal.signal(SIGINT);
    QCOMPARE(terminal.finish(), 130);

    const QString screen = QString::fromUtf8(terminal.screen());
    // Until the mark, one line redrawn in place: no line end at all.
    QVERIFY2(!screen.left(screen.indexOf(u"Znacznik 1")).contains(u'\n'), qPrintable(screen));
    // CR followed by the ANSI erase-line sequence moves back to the start of the line and clears
    // it before each redraw; this is the first reading, 1.
    QVERIFY2(screen.contains(u"\r\x1b[K1                 ▕████████████████████▏ min 1,00 śr 1,00 max 1,00"),
             qPrintable(screen));
    // After the mark only reading 0 remains; the total mean is (1 + 0.4839 + 0) / 3 ≈ 0,49.
    QVERIFY2(screen.endsWith(QStringLiteral("\r\n") + QString::fromUtf8(firstMark)
                             + "Po znaczniku 1: odczytów 1, najniższy 0,00, średni 0,00, najwyższy 0,00\r\n"
                               "Razem: odczytów 3, najniższy 0,00, średni 0,49, najwyższy 1,00\r\n"),
             qPrintable(screen));
    // Checked after exit: the program must restore echo even when SIGINT ends it.
    QVERIFY2(terminal.echoes(), "the terminal was left without echo");
}

void CliSignalWatchTest::redirectedOutputHasALinePerReading()
{
    WatchBench bench(QStringLiteral("31,15,0"));
    QVERIFY(bench.emulator.start());
    const QString csv = bench.folder.filePath(QStringLiteral("pomiary.csv"));
    // runProgram pipes the output, so the program writes plain lines instead of redrawing one in
    // place.
    const ProgramRun run =
        runProgram(bench.program, bench.watch({"--count", "3", "--csv", csv}), bench.folder.path(), bench.environment, RunMs);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    const QStringList lines = run.output.split(u'\n', Qt::SkipEmptyParts);
    // Full precision with a decimal comma; 15 / 31 = 0.483870967741935.
    const QStringList values{"1", "0,483870967741935", "0"};
    QCOMPARE(lines.size(), values.size());
    // Each line starts with a local date and time down to seconds, then a tab and the value.
    static const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\t"));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QVERIFY2(time.match(lines.at(index)).hasMatch(), qPrintable(lines.at(index)));
        QCOMPARE(lines.at(index).section(u'\t', 1), values.at(index));
    }
    // The summary goes to standard error, so the redirected output holds only readings.
    QVERIFY2(run.errors.endsWith(QStringLiteral("Razem: odczytów 3, najniższy 0,00, średni 0,49, najwyższy 1,00\n")),
             qPrintable(run.errors));
    QFile saved(csv);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = saved.readAll().split('\n');
    // A header, three readings, then the empty piece after the last line end.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.at(0), QByteArray("czas,wartość,znacznik\r"));
    // The value holds a comma, the CSV field separator, so it is quoted; the mark field stays
    // empty and each row ends in CRLF.
    QVERIFY2(rows.at(2).endsWith(",\"0,483870967741935\",\r"), rows.at(2));
}

void CliSignalWatchTest::refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // Each row must fail with exit code 2 and the given message before any command reaches the
    // emulator.
    QTest::newRow("--count 0") << QStringList{"signal", "--watch", "--count", "0"}
                               << "--count przyjmuje liczbę odczytów od 1.";
    QTest::newRow("--marks without --watch") << QStringList{"signal", "--marks"} << "Nieznana opcja: --marks";
    QTest::newRow("--csv into a folder") << QStringList{"signal", "--watch", "--csv", "."}
                                         << "Nic nie wysłano.";
}

void CliSignalWatchTest::refusedBeforeAnythingIsSent()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    WatchBench bench(QStringLiteral("15"));
    QVERIFY(bench.emulator.start());
    // --port is appended after each row's own arguments, so every row still names the emulator's
    // port.
    const ProgramRun run = runProgram(bench.program, arguments + QStringList{"--port", QString::number(Port)},
                                      bench.folder.path(), bench.environment, RunMs);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(error), qPrintable(run.errors));
    bench.emulator.stop();
    // The emulator is stopped first, so its list of received commands is complete when checked.
    QVERIFY(bench.emulator.receivedCommands().isEmpty());
}

QTEST_GUILESS_MAIN(CliSignalWatchTest)
#include "tst_cli_signal_watch.moc"
