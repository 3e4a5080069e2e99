#include "series_bench.h"

#include <QRandomGenerator>
#include <QSerialPort>
#include <QtTest>

#include <algorithm>
#include <csignal>

using namespace velmaro;
using namespace velmaro::series_bench;

class SeriesSoakTest : public QObject {
    Q_OBJECT

private slots:
    void everyRowTellsWhatItsModuleGot_data();
    void everyRowTellsWhatItsModuleGot();
};

// A few fixed seeds, so a run is the same each time; VELMARO_SOAK_SEED runs that one alone.
void SeriesSoakTest::everyRowTellsWhatItsModuleGot_data()
{
    QTest::addColumn<quint32>("seed");
    if (qEnvironmentVariableIsSet("VELMARO_SOAK_SEED")) {
        QTest::newRow("given") << quint32(qEnvironmentVariableIntValue("VELMARO_SOAK_SEED"));
        return;
    }
    // A refusal, a module thinking 1.7 s, the port busy once the last module is done.
    QTest::newRow("1928426178") << quint32(1928426178);
    // The port busy after module 2, its history unwritable, Ctrl+C during module 3's programming.
    QTest::newRow("8") << quint32(8);
    // A module thinking 1.7 s, module 2's history unwritable.
    QTest::newRow("14") << quint32(14);
}

namespace {

// Where the series' history is kept, and where it is put aside while a file stands in its place.
QString historyFolder(const Fixture &f)
{
    return f.path(QStringLiteral(".data/velmaro/historia"));
}

QString historyAside(const Fixture &f)
{
    return f.path(QStringLiteral(".data/velmaro/historia.aside"));
}

// The history cannot be written (the suites run as root, which ignores a
// folder's modes): a file stands where its folder was.
bool blockHistory(const Fixture &f)
{
    QDir().mkpath(historyFolder(f));
    return QDir().rename(historyFolder(f), historyAside(f)) && writeFileBytes(historyFolder(f), "to nie folder");
}

void unblockHistory(const Fixture &f)
{
    if (!QFileInfo::exists(historyAside(f)))
        return;
    QFile::remove(historyFolder(f));
    QDir().rename(historyAside(f), historyFolder(f));
}

// What the terminal says as a module's programming goes on; Ctrl+C comes after one of them.
const QStringList InterruptionPoints{"Oczekiwanie na potwierdzenie hasła...", "Komenda czyszczenia pamięci...",
                                     "Postęp: 25/81", "Postęp: 65/81", "Sprawdzanie: odczyt ustawień z modułu...",
                                     "Postęp: 41/81"};

} // namespace

// A series as the field plays it, drawn from a seed (VELMARO_SOAK_MODULES
// modules, 3 by default, bench/series_soak.sh runs 40): modules slow to
// answer, some refusing the password, quick and slow swaps, another program
// holding the port for a while, the history unwritable while one module is
// programmed, Ctrl+C once during a module. Then each module's row, its
// history and the exit code are held against what the emulator says that
// module received: no row claims what its module did not get, no module gets
// anything meant for another, none is cleared twice.
void SeriesSoakTest::everyRowTellsWhatItsModuleGot()
{
    QFETCH(const quint32, seed);
    const int count = qEnvironmentVariableIsSet("VELMARO_SOAK_MODULES") ? qEnvironmentVariableIntValue("VELMARO_SOAK_MODULES") : 3;
    QRandomGenerator random(seed);
    const QString plan = QStringLiteral("seed %1 (VELMARO_SOAK_SEED=%1 repeats this run)").arg(seed);
    const int stayMs = random.bounded(600, 3000);
    // The module's think time: with the first line of an answer (some 170 ms
    // of a record at 2400 baud) still within the answer interval.
    const QList<int> delays{0, 0, 100, 600, 1200, 1700};
    QStringList emulatorArguments{"--series", QString::number(count), "--series-stay", QString::number(stayMs),
                                  "--series-away", QString::number(random.bounded(300, 3000)), "--settings-delay",
                                  QString::number(delays.at(random.bounded(int(delays.size()))))};
    QSet<int> refusing;
    for (int number = 1; number <= count; ++number) {
        if (random.bounded(5) == 0) {
            refusing.insert(number);
            emulatorArguments << "--series-refuse" << QString::number(number);
        }
    }
    const int busyAfterModule = random.bounded(1, count + 1);
    // Shorter than the module's stay: a swap made wholly while another program
    // holds the port cannot be seen by anyone.
    const int busyMs = random.bounded(200, stayMs / 2);
    // 0: never.
    const int historyBlockedFor = random.bounded(2) == 0 ? random.bounded(1, count + 1) : 0;
    const int interruptedIn = random.bounded(3) == 0 ? random.bounded(1, count + 1) : 0;
    // A refusing module says only the first.
    const QString interruptionPoint =
        refusing.contains(interruptedIn) ? InterruptionPoints.first() : InterruptionPoints.at(random.bounded(int(InterruptionPoints.size())));
    qInfo().noquote() << plan << emulatorArguments.join(u' ') << "busy after module" << busyAfterModule << "for"
                      << busyMs << "ms, history unwritable for module" << historyBlockedFor << ", Ctrl+C in module"
                      << interruptedIn << "after" << interruptionPoint;

    Fixture f(emulatorArguments);
    QVERIFY(f.emulator.start());
    StartedProgram program = f.startSeries({"--count", QString::number(count), "--verify"});
    // Each event waits for what the terminal says at its moment.
    const auto said = [&](const QString &text, qsizetype from = 0) {
        return QTest::qWaitFor([&] { return program.errorsSoFar().indexOf(text, from) >= 0; }, RunMs * count);
    };
    const auto moduleStarted = [](int number) { return QStringLiteral("Programowanie modułu %1...").arg(number); };
    const auto moduleEnded = [](int number) { return QStringLiteral("Moduł %1: ").arg(number); };
    for (int number = 1; number <= count; ++number) {
        if (number == historyBlockedFor) {
            QVERIFY2(said(moduleStarted(number)), qPrintable(plan));
            QVERIFY2(blockHistory(f), qPrintable(plan));
        }
        if (number == interruptedIn) {
            QVERIFY2(said(moduleStarted(number)), qPrintable(plan));
            QVERIFY2(said(interruptionPoint, program.errorsSoFar().indexOf(moduleStarted(number))), qPrintable(plan));
            program.signal(SIGINT);
            break;
        }
        if (number == historyBlockedFor) {
            QVERIFY2(said(moduleEnded(number)), qPrintable(plan));
            unblockHistory(f);
        }
        if (number == busyAfterModule) {
            // Another program takes the port once a module is done, as a second terminal might.
            QVERIFY2(said(moduleEnded(number)), qPrintable(plan));
            QSerialPort other(f.emulator.ptyPath());
            if (other.open(QIODevice::ReadWrite))
                QTest::qWait(busyMs);
        }
    }
    const ProgramRun run = program.finish(RunMs * count);
    unblockHistory(f);
    f.emulator.stop();
    const QString context = plan + u'\n' + run.errors.right(3000);

    const int rows = interruptedIn ? interruptedIn : count;
    const bool historyFailed = historyBlockedFor && historyBlockedFor <= rows && !refusing.contains(historyBlockedFor);
    const bool anyRefused = std::any_of(refusing.begin(), refusing.end(), [rows](int number) { return number <= rows; });
    const int expectedExit = interruptedIn ? ExitInterrupted : (anyRefused || historyFailed ? 1 : 0);
    QVERIFY2(run.exitCode == expectedExit, qPrintable(context));
    const QStringList report = f.reportLines();
    QVERIFY2(report.size() == rows + 1, qPrintable(context + u'\n' + report.join(u'\n')));
    const QMap<int, QList<QByteArray>> received = f.emulator.commandsByModule();
    const QList<QByteArray> programming = programmingSequence(f.sample.values(), {3, 10});
    const QList<QByteArray> everything = programming + QList<QByteArray>{"GET"};
    QMap<int, int> programmedInHistory;
    for (const HistoryEntry &entry : f.history()) {
        QCOMPARE(entry.series, SeriesName);
        if (entry.kind == HistoryKind::Programmed)
            ++programmedInHistory[entry.seriesNumber];
    }
    for (int number = 1; number <= count; ++number) {
        // A copy sent again after a late answer is the same command once more.
        QList<QByteArray> commands = received.value(number);
        commands.removeAll("U");
        commands.erase(std::unique(commands.begin(), commands.end()), commands.end());
        const QString row = report.value(number);
        const QString what = QStringLiteral("%1\nmodule %2: %3\nreceived: %4")
                                 .arg(context, QString::number(number), row, QString::fromLatin1(commands.join(" | ")));
        QVERIFY2(programmedInHistory.value(number) <= 1, qPrintable(what));
        if (number > rows) {
            QVERIFY2(commands.isEmpty() && !programmedInHistory.contains(number), qPrintable(what));
            continue;
        }
        QVERIFY2(row.startsWith(QStringLiteral("%1;").arg(number)), qPrintable(what));
        if (refusing.contains(number)) {
            QVERIFY2(commands == QList<QByteArray>{"pass 1234"}, qPrintable(what));
            QVERIFY2(row.contains(QStringLiteral(";odmowa - błędne hasło dostępu;")), qPrintable(what));
            QVERIFY2(!programmedInHistory.contains(number), qPrintable(what));
            continue;
        }
        // Nothing skipped, nothing twice, nothing beyond the series' own commands.
        QVERIFY2(commands == everything.mid(0, commands.size()), qPrintable(what));
        const bool gotAll = commands.size() >= programming.size();
        if (number == interruptedIn) {
            // Ctrl+C: the row says what the module got, the series ends with it.
            const bool saysWhatItGot = gotAll ? row.contains(QStringLiteral(";zaprogramowany"))
                                                    || row.contains(QStringLiteral(";sprawdzenie przerwane;"))
                                              : row.contains(QStringLiteral(";przerwany;"));
            QVERIFY2(saysWhatItGot, qPrintable(what));
            QVERIFY2(gotAll || !programmedInHistory.contains(number), qPrintable(what));
            continue;
        }
        QVERIFY2(commands == everything, qPrintable(what));
        if (number == historyBlockedFor) {
            QVERIFY2(row.contains(QStringLiteral(";zaprogramowany, historia nie zapisana;")), qPrintable(what));
            QVERIFY2(!programmedInHistory.contains(number), qPrintable(what));
            continue;
        }
        QVERIFY2(row.contains(QStringLiteral(";zaprogramowany;zgodne;")), qPrintable(what));
        QVERIFY2(programmedInHistory.value(number) == 1, qPrintable(what));
    }
    // Nothing reached the line while it was empty.
    const QList<QByteArray> toNobody = received.value(0);
    QVERIFY2(toNobody.count("U") == toNobody.size(), qPrintable(context + u'\n' + QString::fromLatin1(toNobody.join(" | "))));
}

QTEST_GUILESS_MAIN(SeriesSoakTest)
#include "tst_series_soak.moc"
