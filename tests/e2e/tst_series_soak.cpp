#include "series_bench.h"

#include <QRandomGenerator>
#include <QSerialPort>
#include <QtTest>

#include <algorithm>

using namespace velmaro;
using namespace velmaro::series_bench;

class SeriesSoakTest : public QObject {
    Q_OBJECT

private slots:
    void everyRowTellsWhatItsModuleGot();
};

// A series as the field plays it, drawn from a seed (VELMARO_SOAK_SEED, else
// the clock; VELMARO_SOAK_MODULES modules, 3 by default, bench/series_soak.sh
// runs 40): modules slow to answer, some refusing the password, quick and
// slow swaps, another program holding the port for a while. Then each
// module's row, its history and the exit code are held against what the
// emulator says that module received: no row claims what its module did not
// get, no module gets anything meant for another, none is cleared twice.
void SeriesSoakTest::everyRowTellsWhatItsModuleGot()
{
    const quint32 seed = qEnvironmentVariableIsSet("VELMARO_SOAK_SEED")
                             ? quint32(qEnvironmentVariableIntValue("VELMARO_SOAK_SEED"))
                             : quint32(QDateTime::currentMSecsSinceEpoch());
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
    qInfo().noquote() << plan << emulatorArguments.join(u' ') << "busy after module" << busyAfterModule << "for" << busyMs << "ms";

    Fixture f(emulatorArguments);
    QVERIFY(f.emulator.start());
    StartedProgram program = f.startSeries({"--count", QString::number(count), "--verify"});
    // Another program takes the port once a module is done, as a second terminal might.
    const QString done = QStringLiteral("Moduł %1: ").arg(busyAfterModule);
    QVERIFY2(QTest::qWaitFor([&] { return program.errorsSoFar().contains(done); }, RunMs * count), qPrintable(plan));
    {
        QSerialPort other(f.emulator.ptyPath());
        if (other.open(QIODevice::ReadWrite))
            QTest::qWait(busyMs);
    }
    const ProgramRun run = program.finish(RunMs * count);
    f.emulator.stop();
    const QString context = plan + u'\n' + run.errors.right(3000);

    QVERIFY2(run.exitCode == (refusing.isEmpty() ? 0 : 1), qPrintable(context));
    const QStringList report = f.reportLines();
    QVERIFY2(report.size() == count + 1, qPrintable(context));
    const QMap<int, QList<QByteArray>> received = f.emulator.commandsByModule();
    const QList<QByteArray> programming = programmingSequence(f.sample.values(), {3, 10});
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
        const QString row = report.at(number);
        const QString what = QStringLiteral("%1\nmodule %2: %3\nreceived: %4")
                                 .arg(context).arg(number).arg(row, QString::fromLatin1(commands.join(" | ")));
        QVERIFY2(commands.count("CLEAR") <= 1, qPrintable(what));
        if (refusing.contains(number)) {
            QVERIFY2(commands == QList<QByteArray>{"pass 1234"}, qPrintable(what));
            QVERIFY2(row.contains(QStringLiteral(";odmowa - błędne hasło dostępu;")), qPrintable(what));
            QVERIFY2(!programmedInHistory.contains(number), qPrintable(what));
            continue;
        }
        QVERIFY2(commands == programming + QList<QByteArray>{"GET"}, qPrintable(what));
        QVERIFY2(row.startsWith(QStringLiteral("%1;").arg(number)) && row.contains(QStringLiteral(";zaprogramowany;zgodne;")),
                 qPrintable(what));
        QVERIFY2(programmedInHistory.value(number) == 1, qPrintable(what));
    }
    // Nothing reached the line while it was empty.
    QVERIFY2(received.value(0).isEmpty() || QSet<QByteArray>(received.value(0).begin(), received.value(0).end()) == QSet<QByteArray>{"U"},
             qPrintable(context));
}

QTEST_GUILESS_MAIN(SeriesSoakTest)
#include "tst_series_soak.moc"
