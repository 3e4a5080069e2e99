#include "cli_bench.h"
#include "support/program_run.h"

#include <QtTest>

#include <csignal>

using namespace velmaro;

namespace {

constexpr int Port = 7;
constexpr int RunMs = 30000;
constexpr int ExitInterrupted = 130;

// velmaro-cli from the build on the emulator's port, with the folder for
// its configuration and history.
QStringList onPort(const QStringList &arguments)
{
    return arguments + QStringList{"--port", QString::number(Port)};
}

QProcessEnvironment environmentIn(const QString &folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/.data"));
    return environment;
}

ProgramRun runCli(const QString &folder, const QStringList &arguments)
{
    return runBuiltProgram(QStringLiteral("velmaro-cli"), onPort(arguments), folder, environmentIn(folder), RunMs);
}

// The commands the emulator received whole so far, and what came of the next.
int completeCommands(const Emulator &emulator, int *charactersOfNext)
{
    int commands = 0;
    *charactersOfNext = 0;
    for (const EmulatorEvent &event : emulator.events()) {
        if (event.kind != EmulatorEvent::Kind::Received)
            continue;
        if (event.data == "\r") {
            ++commands;
            *charactersOfNext = 0;
        } else {
            ++*charactersOfNext;
        }
    }
    return commands;
}

struct Fixture : CliBench {
    explicit Fixture(const QStringList &emulatorArguments = {}) : CliBench(Port, emulatorArguments) {}
    QString path(const QString &name) const { return folder.filePath(name); }
};

} // namespace

// velmaro-cli against a module that answers late, keeps talking after the
// port has closed, and a run cut short by a signal.
class CliInterruptionTest : public QObject {
    Q_OBJECT

private slots:
    void lateAnswersOfAnEarlierRunNeverPass();
    void recordsAfterThePortClosedAreNoAnswer();
    void signalMidRecordLeavesNoHalfCommand_data();
    void signalMidRecordLeavesNoHalfCommand();
};

void CliInterruptionTest::lateAnswersOfAnEarlierRunNeverPass()
{
    // Every answer comes 4 s after its command, far past the 2 s the tool waits.
    Fixture f({"--settings-delay", "4000"});
    QVERIFY(f.emulator.start());
    const QString folder = f.folder.path();

    runCli(folder, {"read-clock"});
    const ProgramRun setClock = runCli(folder, {"set-clock", "--password", "WRONG"});
    QCOMPARE(setClock.exitCode, 1);
    QVERIFY(!setClock.errors.contains(QStringLiteral("potwierdził")));
    const ProgramRun read = runCli(folder, {"read", f.path("wrong.ust"), "--password", "9999"});
    QCOMPARE(read.exitCode, 1);
    QVERIFY(!QFile::exists(f.path("wrong.ust")));

    f.emulator.stop();
    for (const QByteArray &command : f.emulator.receivedCommands()) {
        QVERIFY2(!command.startsWith("D ") && command != "GET", command.constData());
    }
}

void CliInterruptionTest::recordsAfterThePortClosedAreNoAnswer()
{
    // After each run the module goes on sending records for 3 s: the next
    // run waits for a quiet line, shows what it dropped and starts clean.
    Fixture f({"--keep-talking", "3000"});
    QVERIFY(f.emulator.start());
    const QString folder = f.folder.path();

    QCOMPARE(runCli(folder, {"read", f.path("first.ust"), "--password", "1234"}).exitCode, 0);
    const ProgramRun wrong = runCli(folder, {"read", f.path("wrong.ust"), "--password", "9999", "--trace", f.path("trace.txt")});
    QCOMPARE(wrong.exitCode, 1);
    QVERIFY(wrong.errors.contains(QStringLiteral("Moduł odmawia dostępu!")));
    QVERIFY(!QFile::exists(f.path("wrong.ust")));
    QVERIFY(wrong.trace.contains(QStringLiteral("← (pominięte) A0")));

    const ProgramRun readClock = runCli(folder, {"read-clock", "--trace", f.path("clock.txt")});
    QCOMPARE(readClock.exitCode, 0);
    QVERIFY(readClock.output.startsWith(QStringLiteral("Data: 20")));
}

void CliInterruptionTest::signalMidRecordLeavesNoHalfCommand_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("count");

    QTest::newRow("Ctrl+C") << int(SIGINT) << 1;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 1;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 1;
    QTest::newRow("Ctrl+C twice: at once") << int(SIGINT) << 2;
}

void CliInterruptionTest::signalMidRecordLeavesNoHalfCommand()
{
    QFETCH(int, signalNumber);
    QFETCH(int, count);

    Fixture f;
    QVERIFY(f.emulator.start());
    const QString folder = f.folder.path();
    StartedProgram program(builtProgram(QStringLiteral("velmaro-cli")),
                           onPort({"program", f.sampleFile, "--password", "1234"}), folder, environmentIn(folder));
    // The signal comes in the middle of a record, after "CLEAR" and a few test times.
    int characters = 0;
    QTRY_VERIFY_WITH_TIMEOUT(completeCommands(f.emulator, &characters) >= 5 && characters >= 2, RunMs);
    for (int n = 0; n < count; ++n)
        program.signal(signalNumber);

    const ProgramRun interrupted = program.finish(RunMs);
    QCOMPARE(interrupted.exitCode, ExitInterrupted);
    QVERIFY(interrupted.errors.contains(QStringLiteral("Operację przerwano.\nPamięć modułu została wyczyszczona")));

    const ProgramRun readClock = runCli(folder, {"read-clock", "--trace", f.path("clock.txt")});
    QCOMPARE(readClock.exitCode, 0);
    QVERIFY(readClock.output.startsWith(QStringLiteral("Data: 20")));

    // Every command the module got is one the tool meant, whole.
    f.emulator.stop();
    const QList<QByteArray> received = f.emulator.receivedCommands();
    const QList<QByteArray> programming = programmingSequence(f.sample.values(), {3, 10});
    QCOMPARE(received.last(), QByteArray("U"));
    QCOMPARE(received.mid(0, received.size() - 1), programming.mid(0, received.size() - 1));
    QVERIFY(received.size() - 1 < programming.size());
}

QTEST_GUILESS_MAIN(CliInterruptionTest)
#include "tst_cli_interruption.moc"
