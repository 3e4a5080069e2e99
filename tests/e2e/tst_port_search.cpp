#include "ports/module_finder.h"
#include "line/port_names.h"
#include "line/serial_link.h"
#include "support/emulator.h"
#include "support/ports_folder.h"
#include "support/program_run.h"
#include "windows/port_settings_dialog.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace velmaro;

namespace {

using Verdict = PortSearchResult::Verdict;

// An upper bound only, against a hang; how soon a search ends is a figure
// of bench/suite_times.sh.
constexpr int HangMs = 60000;

// Links every number up to 16 that the test does not use to nothing, so the
// machine's own serial ports stay out of the search.
bool linkUnusedToNothing(const PortsFolder &ports, const QTemporaryDir &folder, const QList<int> &used)
{
    for (int number = FirstPortNumber; number <= LastTablePortNumber; ++number) {
        if (!used.contains(number) && !QFile::link(folder.filePath("gone"), ports.linkPath(number)))
            return false;
    }
    return true;
}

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
        if (!linkUnusedToNothing(ports, folder, {3, 4, 5, 6}))
            return false;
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

// A search of the listed ports to its end: how long it took (-1 when it did
// not end), and whether it tried them all at once: every port was being
// tried before the first one was done. One after another, each port would
// wait for the one before it.
struct Search {
    qint64 tookMs = -1;
    bool allAtOnce = false;
};

Search search(ModuleFinder &finder)
{
    QSignalSpy finished(&finder, &ModuleFinder::finished);
    QSignalSpy done(&finder, &ModuleFinder::portDone);
    int triedBeforeAnyDone = 0;
    QObject::connect(&finder, &ModuleFinder::probing, &finder, [&] { triedBeforeAnyDone += done.isEmpty(); });
    QElapsedTimer clock;
    clock.start();
    finder.start(listSerialPorts({}));
    Search result;
    if (finished.wait(HangMs))
        result.tookMs = clock.elapsed();
    result.allAtOnce = triedBeforeAnyDone == finder.results().size();
    return result;
}

QList<QPair<int, Verdict>> verdictsOf(const QList<PortSearchResult> &results)
{
    QList<QPair<int, Verdict>> verdicts;
    for (const PortSearchResult &result : results)
        verdicts.append({result.number, result.verdict});
    return verdicts;
}

// A pseudo-terminal linked as a port whose every open hangs for good, as a
// Bluetooth port without its device does: in this program through the
// open built into it, in the programs it runs through the preloaded one.
class BlockingPort {
public:
    BlockingPort(const PortsFolder &ports, int number)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_device = QString::fromLocal8Bit(::ptsname(m_master));
        m_linked = QFile::link(m_device, ports.linkPath(number));
        const QByteArray others = qgetenv("VELMARO_TEST_BLOCKED_DEVICES");
        qputenv("VELMARO_TEST_BLOCKED_DEVICES", (others.isEmpty() ? others : others + ':') + QFile::encodeName(m_device));
    }
    // The terminal stays for the rest of this program: an open stuck on it
    // holds its lock, so no later test may get the same one.
    ~BlockingPort() { qunsetenv("VELMARO_TEST_BLOCKED_DEVICES"); }

    bool isReady() const { return m_linked; }

    // For a program run by the test; a sanitizer runtime need not come first.
    static QProcessEnvironment programEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", VELMARO_BLOCKING_OPEN_LIBRARY);
        const QString asan = environment.value("ASAN_OPTIONS");
        environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + u':') + "verify_asan_link_order=0");
        return environment;
    }

private:
    int m_master = -1;
    QString m_device;
    bool m_linked = false;
};

// A module on 20 and port 11 blocking.
struct BlockedBench {
    PortsFolder ports;
    QTemporaryDir folder;
    BlockingPort blocked{ports, 11};
    Emulator module{20};

    bool start(const QList<int> &alsoUsed = {})
    {
        return blocked.isReady() && linkUnusedToNothing(ports, folder, QList<int>{11} + alsoUsed) && module.start();
    }
};

// Eight silent ports (3..10, as a laptop's Bluetooth and modem ports) and a
// module on 20.
struct CrowdedBench {
    static constexpr int ModulePort = 20;
    PortsFolder ports;
    QTemporaryDir folder;
    std::vector<std::unique_ptr<Emulator>> silent;
    Emulator module{ModulePort};

    bool start(const QList<int> &alsoUsed = {})
    {
        QList<int> used = alsoUsed;
        for (int number = 3; number <= 10; ++number) {
            used.append(number);
            silent.push_back(std::make_unique<Emulator>(number, QStringList{"--silent"}));
        }
        if (!linkUnusedToNothing(ports, folder, used) || !module.start())
            return false;
        return std::all_of(silent.begin(), silent.end(), [](const auto &emulator) { return emulator->start(); });
    }
};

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
    void manyPortsTakeAboutOnePortsTime();
    void blockedPortHoldsUpNothing();
    void programsEndWithinTheDeadlineOfABlockedPort();
    void windowStaysResponsiveWhileAPortBlocks();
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
    // Nothing is opened to list the ports, so the port another program holds
    // shows as there; the search and "OK" tell that it is busy.
    const QList<QPair<int, PortState>> expected{{3, PortState::Present}, {4, PortState::Present},
                                                {5, PortState::Present}, {6, PortState::Present},
                                                {20, PortState::Present}};
    QCOMPARE(listed, expected);
    QCOMPARE(portLabel(listSerialPorts({}).last()), QStringLiteral("COM20 — ") + bench.module20.ptyPath());
}

void PortSearchTest::searchFindsExactlyTheModules()
{
    Bench bench;
    QVERIFY(bench.start());
    ModuleFinder finder;
    const Search searched = search(finder);
    qInfo("five ports: search %lld ms", searched.tookMs);
    QVERIFY(searched.tookMs >= 0);
    QVERIFY(searched.allAtOnce);

    QCOMPARE(finder.modulePorts(), (QList<int>{3, 20}));
    const QList<QPair<int, Verdict>> expected{{3, Verdict::Module}, {4, Verdict::NoAnswer}, {5, Verdict::Unavailable},
                                              {6, Verdict::Echo},   {20, Verdict::Module}};
    QCOMPARE(verdictsOf(finder.results()), expected);
    QVERIFY(finder.results().at(2).detail.contains(QStringLiteral("zajęty")));
    QVERIFY(QRegularExpression(QStringLiteral("^20\\d\\d/")).match(finder.results().at(0).detail).hasMatch());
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
    QVERIFY2(ports.output.contains(QStringLiteral("5\t%1\t\tdostępny\n").arg(portDevicePath(5))), qPrintable(ports.output));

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
    QVERIFY2(found.errors.contains(QStringLiteral("%1: port zajęty").arg(portTitle(5))), qPrintable(found.errors));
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

// The laptop of many ports: the search and "--port auto" each take about
// one port's time, however many ports stay silent.
void PortSearchTest::manyPortsTakeAboutOnePortsTime()
{
    CrowdedBench bench;
    QVERIFY(bench.start());
    ModuleFinder finder;
    const Search searched = search(finder);
    QElapsedTimer clock;
    clock.start();
    const ProgramRun run = runBuiltProgram("velmaro-cli", {"read-clock", "--port", "auto"}, bench.folder.path());
    const qint64 autoMs = clock.elapsed();
    qInfo("eight silent ports and a module: search %lld ms, read-clock --port auto %lld ms", searched.tookMs, autoMs);

    QList<QPair<int, Verdict>> expected;
    for (int number = 3; number <= 10; ++number)
        expected.append({number, Verdict::NoAnswer});
    expected.append({CrowdedBench::ModulePort, Verdict::Module});
    QCOMPARE(verdictsOf(finder.results()), expected);
    QVERIFY(searched.tookMs >= 0);
    QVERIFY(searched.allAtOnce);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.output.startsWith(QStringLiteral("Data: 20")), qPrintable(run.errors));
    // Each silent port heard the clock read once in each search, never resent.
    for (const auto &emulator : bench.silent) {
        emulator->stop();
        QCOMPARE(emulator->receivedCommands(), (QList<QByteArray>{"U", "U"}));
    }
}

// A port whose open never returns is given up at its deadline and named;
// the module on another port is found meanwhile.
void PortSearchTest::blockedPortHoldsUpNothing()
{
    BlockedBench bench;
    QVERIFY(bench.start());
    ModuleFinder finder;
    QSignalSpy finished(&finder, &ModuleFinder::finished);
    QElapsedTimer clock;
    QList<qint64> doneMs;
    QList<int> doneNumbers;
    connect(&finder, &ModuleFinder::portDone, this, [&](const PortSearchResult &result) {
        doneMs.append(clock.elapsed());
        doneNumbers.append(result.number);
    });

    clock.start();
    finder.start(listSerialPorts({}));
    QVERIFY(finished.wait(HangMs));
    const qint64 searchMs = clock.elapsed();
    qInfo("a blocked port and a module: module found after %lld ms, search ended after %lld ms", doneMs.value(0),
          searchMs);

    QCOMPARE(verdictsOf(finder.results()), (QList<QPair<int, Verdict>>{{11, Verdict::Blocked}, {20, Verdict::Module}}));
    QCOMPARE(describeSearchResult(finder.results().first()),
             QStringLiteral("%1: nie odpowiada w czasie (port zablokowany?)").arg(portTitle(11)));
    // Found before the blocked port's deadline: the module's port was done first.
    QCOMPARE(doneMs.size(), 2);
    QCOMPARE(doneNumbers, (QList<int>{20, 11}));
    QVERIFY(searchMs >= SerialLink::OpenDeadlineMs);
}

// Programs run with the port blocking: listing never opens it, the search
// and an operation give it up at the deadline, and each program ends.
void PortSearchTest::programsEndWithinTheDeadlineOfABlockedPort()
{
    BlockedBench bench;
    QVERIFY(bench.start());
    const QProcessEnvironment environment = BlockingPort::programEnvironment();
    QElapsedTimer clock;

    clock.start();
    const ProgramRun listed = runBuiltProgram("velmaro-cli", {"ports"}, bench.folder.path(), environment, HangMs);
    QCOMPARE(listed.exitCode, 0);
    QVERIFY2(listed.output.startsWith(QStringLiteral("11\t%1\t\tdostępny\n").arg(portDevicePath(11))),
             qPrintable(listed.output));

    clock.restart();
    const ProgramRun found = runBuiltProgram("velmaro-cli", {"find"}, bench.folder.path(), environment, HangMs);
    const qint64 findMs = clock.elapsed();
    QCOMPARE(found.exitCode, 0);
    QCOMPARE(found.output.section(u'\t', 0, 0), QStringLiteral("20"));
    QVERIFY2(found.errors.contains(QStringLiteral("%1: nie odpowiada w czasie (port zablokowany?)").arg(portTitle(11))),
             qPrintable(found.errors));

    clock.restart();
    const ProgramRun read =
        runBuiltProgram("velmaro-cli", {"read-clock", "--port", "11"}, bench.folder.path(), environment, HangMs);
    const qint64 readMs = clock.elapsed();
    qInfo("with port 11 blocking: find %lld ms, read-clock --port 11 %lld ms", findMs, readMs);
    QCOMPARE(read.exitCode, 2);
    QVERIFY2(read.errors.contains(QStringLiteral("Błąd otwarcia portu!")), qPrintable(read.errors));
    QVERIFY2(read.errors.contains(QStringLiteral("(port zablokowany?)")), qPrintable(read.errors));
    QVERIFY(readMs >= SerialLink::OpenDeadlineMs);
}

// "Znajdź moduł" and "OK" while a port blocks: the window keeps handling its
// events, the module is found before the blocked port's deadline, and
// "Anuluj" ends the search at once.
void PortSearchTest::windowStaysResponsiveWhileAPortBlocks()
{
    BlockedBench bench;
    QVERIFY(bench.start({12}));
    PortSettingsDialog dialog(SetupValues{7, 31, QString()}, bench.folder.filePath("setup.txt"));
    QSignalSpy scanned(&dialog, &PortSettingsDialog::scanFinished);
    dialog.open();
    QVERIFY(scanned.wait());
    const auto *report = dialog.findChild<QLabel *>(QStringLiteral("searchReport"));
    QElapsedTimer beat;
    qint64 longestGapMs = 0;
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, this, [&] { longestGapMs = std::max(longestGapMs, beat.restart()); });
    beat.start();
    heartbeat.start(20);

    QSignalSpy searched(&dialog, &PortSettingsDialog::searchFinished);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("findModule")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(report->text().contains(portTitle(20) + QStringLiteral(": moduł")), HangMs);
    // Found while the blocked port is still being tried.
    QVERIFY(searched.isEmpty());
    QVERIFY2(report->text().endsWith(QStringLiteral("Sprawdzanie portów: COM11...")), qPrintable(report->text()));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Command2")), Qt::LeftButton);
    QCOMPARE(searched.size(), 1);
    QVERIFY(!dialog.isVisible());

    // "OK" on a blocked port tells why: on the one the search left hanging at
    // once, on one not tried before (plugged in now) once its deadline has passed.
    BlockingPort pluggedIn(bench.ports, 12);
    QVERIFY(pluggedIn.isReady());
    dialog.open();
    QVERIFY(scanned.wait());
    QSignalSpy tested(&dialog, &PortSettingsDialog::testFinished);
    for (const QString &number : {QStringLiteral("11"), QStringLiteral("12")}) {
        tested.clear();
        dialog.findChild<QComboBox *>(QStringLiteral("Combo1"))->setEditText(number);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
        QVERIFY(!tested.isEmpty() || tested.wait(HangMs));
        auto *box = dialog.findChild<QMessageBox *>();
        QVERIFY(box);
        QVERIFY2(box->informativeText().contains(QStringLiteral("COM%1").arg(number)), qPrintable(box->informativeText()));
        QVERIFY2(box->informativeText().contains(QStringLiteral("(port zablokowany?)")),
                 qPrintable(box->informativeText()));
        QVERIFY(dialog.isVisible());
        delete box;
    }
    qInfo("longest pause of the window's events: %lld ms", longestGapMs);
}

QTEST_MAIN(PortSearchTest)
#include "tst_port_search.moc"
