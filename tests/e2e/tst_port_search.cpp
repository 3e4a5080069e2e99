#include "link/module_finder.h"
#include "link/port_names.h"
#include "support/emulator.h"
#include "support/ports_folder.h"
#include "support/program_run.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace velmaro;

namespace {

using Verdict = PortSearchResult::Verdict;

constexpr int SearchBoundMs = 3000;  // per port tried

// A ports folder with modules on ports 3 and 20, a silent device on 4, a busy
// port 5 (another program holds it), an echoing device on 6 and port 7 whose
// adapter is gone. Every other number up to 16 leads nowhere, so the
// machine's own serial ports stay out of the search.
struct Bench {
    PortsFolder ports;
    QTemporaryDir folder;
    Emulator module3{3};
    Emulator module20{20};
    Emulator silent{4, {"--silent"}};
    Emulator busy{5};
    QProcess echo;
    QSerialPort otherProgram;

    bool start(const QList<int> &modules = {3, 20})
    {
        for (int number = FirstPortNumber; number <= LastTablePortNumber; ++number) {
            if (!QList<int>{3, 4, 5, 6}.contains(number) && !QFile::link(folder.filePath("gone"), ports.linkPath(number)))
                return false;
        }
        if ((modules.contains(3) && !module3.start()) || (modules.contains(20) && !module20.start()) || !silent.start()
            || !busy.start())
            return false;
        otherProgram.setPortName(portDevicePath(5));
        if (!otherProgram.open(QIODevice::ReadWrite))
            return false;
        // socat's own pseudo-terminal, raw, with cat sending back every byte.
        echo.start(QStandardPaths::findExecutable("socat"),
                   {"PTY,link=" + ports.linkPath(6) + ",rawer", "EXEC:cat"});
        return QTest::qWaitFor([this] { return QFileInfo::exists(ports.linkPath(6)); });
    }

    // What each emulator received, once they have ended.
    QList<QList<QByteArray>> commands()
    {
        QList<QList<QByteArray>> received;
        for (Emulator *emulator : {&module3, &module20, &silent, &busy}) {
            emulator->stop();
            received.append(emulator->receivedCommands());
        }
        return received;
    }

    ~Bench()
    {
        echo.terminate();
        echo.waitForFinished();
    }
};

bool haveSocat()
{
    return !QStandardPaths::findExecutable("socat").isEmpty();
}

} // namespace

class PortSearchTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void listShowsWhatCanBeReached();
    void searchFindsExactlyTheModules();
    void cliFindListsTheModules_data();
    void cliFindListsTheModules();
    void portAutoRunsOnTheOneModule_data();
    void portAutoRunsOnTheOneModule();
};

void PortSearchTest::init()
{
    if (!haveSocat())
        QSKIP("socat is not installed (scripts/deps.sh installs it)");
}

void PortSearchTest::listShowsWhatCanBeReached()
{
    Bench bench;
    QVERIFY(bench.start());

    QList<QPair<int, PortState>> listed;
    for (const SerialPortEntry &port : listSerialPorts({}))
        listed.append({port.number, port.state});
    const QList<QPair<int, PortState>> expected{{3, PortState::Present}, {4, PortState::Present},
                                                {5, PortState::Busy},    {6, PortState::Present},
                                                {20, PortState::Present}};
    QCOMPARE(listed, expected);
    QCOMPARE(portLabel(listSerialPorts({}).last()), QStringLiteral("COM20 — ") + bench.module20.ptyPath());
}

void PortSearchTest::searchFindsExactlyTheModules()
{
    Bench bench;
    QVERIFY(bench.start());
    ModuleFinder finder;
    QSignalSpy finished(&finder, &ModuleFinder::finished);
    QElapsedTimer clock;
    QList<qint64> portEndsMs;
    connect(&finder, &ModuleFinder::portDone, this, [&] { portEndsMs.append(clock.elapsed()); });

    clock.start();
    finder.start(listSerialPorts({}));
    QVERIFY(finished.wait(5 * SearchBoundMs));

    QCOMPARE(finder.modulePorts(), (QList<int>{3, 20}));
    QList<QPair<int, Verdict>> verdicts;
    for (const PortSearchResult &result : finder.results())
        verdicts.append({result.number, result.verdict});
    const QList<QPair<int, Verdict>> expected{{3, Verdict::Module}, {4, Verdict::NoAnswer}, {5, Verdict::Unavailable},
                                              {6, Verdict::Echo},   {20, Verdict::Module}};
    QCOMPARE(verdicts, expected);
    QVERIFY(finder.results().at(2).detail.contains(QStringLiteral("zajęty")));
    QVERIFY(QRegularExpression(QStringLiteral("^20\\d\\d/")).match(finder.results().at(0).detail).hasMatch());
    qint64 previousMs = 0;
    for (qint64 endMs : portEndsMs) {
        QVERIFY2(endMs - previousMs < SearchBoundMs, qPrintable(QString::number(endMs - previousMs)));
        previousMs = endMs;
    }
    // One clock read on each port tried, none on the busy one.
    const QList<QByteArray> clockRead{"U"};
    QCOMPARE(bench.commands(), (QList<QList<QByteArray>>{clockRead, clockRead, clockRead, {}}));
}

void PortSearchTest::cliFindListsTheModules_data()
{
    QTest::addColumn<QList<int>>("modules");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("two") << QList<int>{3, 20} << 0;
    QTest::newRow("none") << QList<int>{} << 1;
}

void PortSearchTest::cliFindListsTheModules()
{
    QFETCH(QList<int>, modules);
    QFETCH(int, exitCode);
    Bench bench;
    QVERIFY(bench.start(modules));

    const ProgramRun ports = runBuiltProgram("velmaro-cli", {"ports"}, bench.folder.path());
    QCOMPARE(ports.exitCode, 0);
    QVERIFY2(ports.output.contains(QStringLiteral("5\t%1\t\tzajęty\n").arg(portDevicePath(5))), qPrintable(ports.output));

    const ProgramRun found = runBuiltProgram("velmaro-cli", {"find"}, bench.folder.path());
    QCOMPARE(found.exitCode, exitCode);
    QStringList foundPorts;
    for (const QString &line : found.output.split(u'\n', Qt::SkipEmptyParts))
        foundPorts.append(line.section(u'\t', 0, 0));
    QStringList expected;
    for (int number : modules)
        expected.append(QString::number(number));
    QCOMPARE(foundPorts, expected);
    QVERIFY2(found.errors.contains(QStringLiteral("odsyła to, co otrzymał (echo)")), qPrintable(found.errors));
    if (modules.isEmpty())
        QVERIFY(found.errors.contains(QStringLiteral("Sprawdź kabel, zasilanie modułu")));
}

void PortSearchTest::portAutoRunsOnTheOneModule_data()
{
    QTest::addColumn<QList<int>>("modules");
    QTest::newRow("one module") << QList<int>{20};
    QTest::newRow("two modules") << QList<int>{3, 20};
}

void PortSearchTest::portAutoRunsOnTheOneModule()
{
    QFETCH(QList<int>, modules);
    Bench bench;
    QVERIFY(bench.start(modules));

    const ProgramRun run = runBuiltProgram("velmaro-cli", {"read-clock", "--port", "auto"}, bench.folder.path());
    const QList<QList<QByteArray>> commands = bench.commands();
    if (modules.size() == 1) {
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.startsWith(QStringLiteral("Data: 20")), qPrintable(run.errors));
        // The search's clock read, then the command's own, on the module's port.
        QCOMPARE(commands.at(1), (QList<QByteArray>{"U", "U"}));
        return;
    }
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(QStringLiteral("COM3, COM20")), qPrintable(run.errors));
    QCOMPARE(commands.at(0), QList<QByteArray>{"U"});
    QCOMPARE(commands.at(1), QList<QByteArray>{"U"});
}

QTEST_GUILESS_MAIN(PortSearchTest)
#include "tst_port_search.moc"
