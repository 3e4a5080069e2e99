/*
 * Runs the copied velmaro-cli from outside against an emulated module on port 20 and, in one test,
 * against a socat process that acts as the module. Each test builds a Fixture, starts its
 * emulator, runs the tool with runCli and then checks the exit code, the standard output and
 * error, the files left behind and the emulator's event log. joinedWithCr, receivedBytes and
 * receivedTimesByCommand turn that log into the exact bytes sent or into per-command byte times,
 * which verifyPaced uses to check the spacing between bytes. The emulator must be stopped, as
 * Fixture::commands does, before its log is read as final.
 */
#include "cli_bench.h"

#include "config/module_history.h"
#include "config/settings_file.h"
#include "line/records.h"
#include "support/core_texts.h"
#include "support/emulator.h"
#include "support/ports_folder.h"
#include "support/program_run.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

using namespace velmaro;

namespace {

// Above 16: a number that only the ports folder gives a device.
constexpr int Port = 20;
// Upper bound on one tool run; the tests that expect late answers or resends pass larger limits
// themselves (60 s, 120 s).
constexpr int CliTimeoutMs = 20000;
// The expected gap between two bytes of one command, in microseconds (10 ms); verifyPaced and the
// refusal timing in the doubtful-programming data both rely on it.
constexpr qint64 PauseUs = 10000;
// The line the check prints for the password: it is never compared, so it appears in the expected
// output of every verify and diff test.
const QString PasswordNotCompared =
    QStringLiteral("Nie porównano: Hasło – moduł go nie odsyła\n");
// What the check after programming leaves out of a module that holds what was sent.
const QString CheckPassed = PasswordNotCompared
                            + QStringLiteral("Nie porównano: PIN – programowanie nie wysyła PIN-u\n"
                                             "Moduł zawiera dokładnie te ustawienia\n");

// A copy of velmaro-cli in its own folder, which holds the user's
// configuration folder too (empty unless the test fills it).
QString copyCli(const QString &folder, QProcessEnvironment &environment)
{
    // The copy keeps the name velmaro-cli inside the test's own folder, so a setup.txt placed
    // there is found beside this copy.
    const QString program = QDir(folder).filePath(QStringLiteral("velmaro-cli"));
    // A copy made by an earlier call for the same folder is reused, so several runs in one test
    // share a single binary.
    if (!QFile::exists(program))
        QFile::copy(QStringLiteral(VELMARO_BIN_DIR "/velmaro-cli"), program);
    // The caller's environment is changed in place: the configuration folder becomes
    // folder/.config, which is empty unless the test fills it. A caller that wants another
    // configuration folder must insert it after this call.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder).filePath(QStringLiteral(".config")));
    return program;
}

// velmaro-cli run from its own folder, with no input: a setup.txt there is
// the copy's own.
ProgramRun runCli(const QStringList &arguments, const QString &folder,
                 QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(), int timeoutMs = CliTimeoutMs)
{
    // Copies the tool if needed and points its configuration at the folder before running; the
    // folder is also the working directory, and no input is given.
    const QString program = copyCli(folder, environment);
    return runProgram(program, arguments, folder, environment, timeoutMs);
}

// Every command, the last one included, is followed by a CR, which matches how the emulator splits
// what it receives. An empty list gives an empty array.
QByteArray joinedWithCr(const QList<QByteArray> &commands)
{
    QByteArray bytes;
    for (const QByteArray &command : commands)
        bytes += command + '\r';
    return bytes;
}

// When each byte of a command arrived: the reader may be late for one byte,
// never early, so a paced command spans at least its pauses less that delay
// (up to a pause on a loaded machine; unpaced or half-paced commands still
// fall far short).
void verifyPaced(const QList<QList<qint64>> &commandTimesUs)
{
    // The reader may be late by up to one pause, so one pause is subtracted from the required span
    // of each command.
    constexpr qint64 toleratedDelayUs = PauseUs;
    for (const QList<qint64> &times : commandTimesUs) {
        // Span from the first byte to the last, CR included. For a command of 5 bytes the limit is
        // 4 × 10000 − 10000 = 30000 us; a command whose bytes all arrive at once spans far less
        // and fails.
        const qint64 spanUs = times.last() - times.first();
        QVERIFY2(spanUs >= (times.size() - 1) * PauseUs - toleratedDelayUs,
                 qPrintable(QStringLiteral("%1 characters within %2 us").arg(times.size()).arg(spanUs)));
    }
}

// Groups the receive times by command: a CR closes the current list and opens the next one, and
// the CR's own time stays in the list it closes.
QList<QList<qint64>> receivedTimesByCommand(const Emulator &emulator)
{
    // Starts with one empty list so the first byte has somewhere to go.
    QList<QList<qint64>> commands{{}};
    for (const EmulatorEvent &event : emulator.events()) {
        if (event.kind != EmulatorEvent::Kind::Received)
            continue;
        commands.last() << event.timeUs;
        if (event.data == "\r")
            commands << QList<qint64>{};
    }
    // Drops the list after the last CR: it is empty when the log ends on a CR, and otherwise holds
    // bytes of a command that never ended, which are then not checked. With no received bytes at
    // all the result is empty.
    commands.removeLast();
    return commands;
}

// All received bytes in arrival order, with no split into commands; the tests compare it with
// joinedWithCr or with an empty array when nothing may have reached the line.
QByteArray receivedBytes(const Emulator &emulator)
{
    QByteArray bytes;
    for (const EmulatorEvent &event : emulator.events()) {
        if (event.kind == EmulatorEvent::Kind::Received)
            bytes += event.data;
    }
    return bytes;
}

// Emulator arguments go through unchanged to the bench on this file's port.
struct Fixture : CliBench {
    explicit Fixture(const QStringList &emulatorArguments = {}) : CliBench(Port, emulatorArguments) {}

    // The command comes first, then its own arguments, then the port and the password 1234, so
    // every call through cli reads from or writes to the module.
    ProgramRun cli(const QString &command, const QStringList &arguments = {})
    {
        return runCli(QStringList{command} + arguments
                          + QStringList{"--port", QString::number(Port), "--password", "1234"},
                      folder.path());
    }
    // Same port, but no password: for commands such as read-clock that do not ask for one.
    ProgramRun cliWithoutPassword(const QString &command)
    {
        return runCli({command, "--port", QString::number(Port)}, folder.path());
    }
    // Stops the emulator first so that its log is complete; call it only after the tool has
    // finished, and expect no further traffic once it has been called.
    QList<QByteArray> commands()
    {
        emulator.stop();
        return emulator.receivedCommands();
    }
};

} // namespace

// Each slot starts a fresh emulator and temporary folder through its own Fixture, so the tests do
// not share module state; the _data slots feed rows to the slot of the same name.
class CliModuleTest : public QObject {
    Q_OBJECT

private slots:
    void programPutsExactlyTheSequenceOnTheLine();
    void programThenReadBringsTheSameFileBack();
    void polishLettersReachTheModuleAsWritten();
    void fileWithErrorsIsProgrammedOnlyWhenForced_data();
    void verifyReadsBackWhatTheModuleHolds_data();
    void verifyReadsBackWhatTheModuleHolds();
    void emptyNumberIsNoDifference();
    void diffComparesAFileWithTheModule();
    void diffComparesThePinTheModuleSends_data();
    void diffComparesThePinTheModuleSends();
    void diffWithARefusingModuleSaysSo();
    void newModulePasswordNeedsAClearFile_data();
    void newModulePasswordNeedsAClearFile();
    void clockGoesToStandardOutput();
    void unwritableTraceIsRefusedBeforeAnythingIsSent();
    void tracePasswordsOnlyWhenAsked();
    void unwritableHistoryCostsNoRead();
    void fileWithErrorsIsProgrammedOnlyWhenForced();
    void readWritesOnlyAWholeAnswer_data();
    void readWritesOnlyAWholeAnswer();
    void lostAnswerIsSentAgainAfterTheWatchdog();
    void noCommandStartsWhileAnAnswerIsDue_data();
    void noCommandStartsWhileAnAnswerIsDue();
    void doubtfulProgrammingExitsOneAndStaysDoubtful_data();
    void doubtfulProgrammingExitsOneAndStaysDoubtful();
    void silentModuleIsAskedThreeTimes();
    void refusedPasswordEndsAfterPass();
    void errorLineShowsItsCode();
    void unplugMidOperationEndsCleanly();
    void signalIsPrintedWithTheSetupDivisor_data();
    void signalIsPrintedWithTheSetupDivisor();
    void emptyPasswordIsRefusedBeforeAnythingIsSent_data();
    void emptyPasswordIsRefusedBeforeAnythingIsSent();
    void usageAndPortErrors_data();
    void usageAndPortErrors();
    void portComesFromSetupWhereverItIsStarted_data();
    void portComesFromSetupWhereverItIsStarted();
    void standInNobodyHereWrote();
};

// The tool must put on the line exactly the programming sequence for the sample, every command
// ending in CR and with nothing extra, and must pace the bytes within each command.
void CliModuleTest::programPutsExactlyTheSequenceOnTheLine()
{
    Fixture f;
    QVERIFY(f.emulator.start());

    const ProgramRun result = f.cli("program", {f.sampleFile});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.errors.endsWith("Velmaro: Moduł potwierdził przyjęcie ustawień\n"));

    f.emulator.stop();
    // The whole byte stream is compared, so an extra command, a missing CR or a resend makes the
    // test fail.
    const QByteArray expected = joinedWithCr(programmingSequence(f.sample.values(), {3, 10}));
    QCOMPARE(receivedBytes(f.emulator), expected);
    // Pacing is checked per command as split by the CRs the emulator received.
    verifyPaced(receivedTimesByCommand(f.emulator));
}

void CliModuleTest::programThenReadBringsTheSameFileBack()
{
    // The module hands back the PIN it holds; programming does not send it.
    Fixture f({"--pin", "4321"});
    QVERIFY(f.emulator.start());

    QCOMPARE(f.cli("program", {f.sampleFile}).exitCode, 0);
    // The path has no extension; the tool adds .ust, so "read" is saved as read.ust, as the next
    // check shows.
    const ProgramRun read = f.cli("read", {f.folder.filePath("read")});
    QCOMPARE(read.exitCode, 0);
    QCOMPARE(read.output, QStringLiteral("Zapisano: %1\n").arg(f.folder.filePath("read.ust")));
    QVERIFY(read.errors.contains("Velmaro: Moduł zakończył przesyłanie ustawień"));

    QFile original(f.sampleFile);
    QFile readBack(f.folder.filePath("read.ust"));
    QVERIFY(original.open(QIODevice::ReadOnly) && readBack.open(QIODevice::ReadOnly));
    // Byte-for-byte equality only holds because the emulator reports the same PIN, 4321, that the
    // sample file holds.
    QCOMPARE(readBack.readAll(), original.readAll());
}

// "ÓŁ" in Windows-1250 is also valid UTF-8, for a letter the module has not.
void CliModuleTest::polishLettersReachTheModuleAsWritten()
{
    Fixture f;
    QVERIFY(f.emulator.start());
    const QByteArray text("ALARM P\xd3\xa3NOC");
    const auto &rows = f.sample.values().reactions;
    // The first reaction whose code is not "0"; the test fails if the sample has none.
    const auto used = std::find_if(rows.begin(), rows.end(), [](const ReactionEntry &row) { return row.reactionCode != u"0"; });
    QVERIFY(used != rows.end());
    // The 1-based file line taken as that reaction's text: for the first row (index 0) it is 66 +
    // 4 × 1 = 70, which is lines[69] after the split.
    const int smsLine = 66 + 4 * int(used - rows.begin() + 1);
    QList<QByteArray> lines = readFileBytes(f.sampleFile).split('\n');
    // Splitting on '\n' leaves each line's CR in place, so the replacement adds it back and the
    // file keeps its CRLF endings.
    lines[smsLine - 1] = text + '\r';
    QVERIFY(writeFileBytes(f.sampleFile, lines.join('\n')));

    QCOMPARE(f.cli("program", {f.sampleFile}).exitCode, 0);

    const QList<QByteArray> commands = f.commands();
    QVERIFY(std::any_of(commands.begin(), commands.end(), [&](const QByteArray &command) {
        // Some E command must end with a tab followed by exactly the bytes written into the file,
        // unchanged by any character conversion.
        return command.startsWith('E') && command.endsWith("\t" + text);
    }));
}

void CliModuleTest::fileWithErrorsIsProgrammedOnlyWhenForced_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<QString>("refusal");  // the last line when refused; empty: programmed

    Configuration typed;
    fillSample(typed);
    // Subscriber 2's number gets blanks and a dash, which the file check reports but --force can
    // override.
    typed.edit([](ModuleConfig &values) { values.subscriber(2).phoneNumber = QStringLiteral("+48 512-345-678"); });
    const QByteArray letters = encodeSettings(typed.values());
    // Keeps the file up to and including the CRLF just before subscriber 2's number: if the number
    // starts at index 500, left(502) is kept, and the file ends there.
    const QByteArray cut = letters.left(letters.indexOf("\r\n+48 512") + 2);
    const QString phone = QStringLiteral("błąd: Abonent 2 – Numer telefonu – „+48 512-345-678”: dozwolony jest "
                                         "tylko „+” na początku i cyfry, np. +48601234567.\n");
    const QString lines = QStringLiteral("błąd: Plik ustawień – Pełnych wierszy: 31 zamiast 322 – plik jest "
                                         "ucięty albo to inny plik.\n");
    const QString errors = QStringLiteral("Plik zawiera błędy, moduł nie został zaprogramowany. "
                                          "Popraw plik albo użyj --force, aby programować mimo to.\n");
    // No option sends what is no settings file at all.
    const QString notSettings = QStringLiteral("To nie jest plik ustawień - moduł nie został zaprogramowany "
                                               "(--force tego nie zmienia).\n");
    // Each row gives the file, whether --force is passed, the finding the check must print, and
    // the last line of a refusal (empty when programming goes ahead).
    QTest::newRow("phone number with blanks") << letters << false << phone << errors;
    QTest::newRow("phone number with blanks, --force") << letters << true << phone << QString();
    QTest::newRow("file cut short") << cut << false << lines << notSettings;
    // A cut file is refused even with --force.
    QTest::newRow("file cut short, --force") << cut << true << lines << notSettings;
}

void CliModuleTest::fileWithErrorsIsProgrammedOnlyWhenForced()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, forced);
    QFETCH(QString, finding);
    QFETCH(QString, refusal);
    Fixture f;
    QVERIFY(f.emulator.start());
    QVERIFY(writeFileBytes(f.sampleFile, content));

    const ProgramRun result = f.cli("program", QStringList{f.sampleFile} + (forced ? QStringList{"--force"} : QStringList{}));

    // The finding is printed in every row, whether or not programming goes ahead.
    QVERIFY2(result.errors.contains(finding), qPrintable(result.errors));
    f.emulator.stop();
    if (refusal.isEmpty()) {
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.errors.endsWith("Velmaro: Moduł potwierdził przyjęcie ustawień\n"));
        // On a forced run the second command must be CLEAR; value returns an empty array when
        // there are fewer than two commands, so that case fails too.
        QCOMPARE(f.commands().value(1), QByteArray("CLEAR"));
    } else {
        // A refused file ends with exit 2 and must leave the line untouched.
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.errors.endsWith(refusal));
        // Not a single byte may reach the emulator, not even the password.
        QCOMPARE(receivedBytes(f.emulator), QByteArray());
    }
}

void CliModuleTest::readWritesOnlyAWholeAnswer_data()
{
    QTest::addColumn<QStringList>("emulatorArguments");  // lines that look like answers come before the records
    QTest::addColumn<QStringList>("readArguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("message");

    // Passed to the emulator to put lookalike answer lines before the records; the row names give
    // what each must lead to.
    const QStringList clockLookalike{"--flood", "2", "--junk-text", "2026/12/13 04:20:00"};
    const QStringList closingLookalike{"--flood", "1", "--junk-text", "OKAY"};
    const QString whole = QStringLiteral("Velmaro: Moduł zakończył przesyłanie ustawień\n");
    // The short read reports every record as missing: 81 of 81.
    const QString missing = QStringLiteral("Velmaro: Moduł zakończył przesyłanie ustawień, ale brakuje 81 z 81 rekordów!\n");
    QTest::newRow("a clock lookalike is dropped") << clockLookalike << QStringList{} << 0 << true << whole;
    QTest::newRow("an OK lookalike ends the read short: nothing written")
        << closingLookalike << QStringList{} << 1 << false << missing;
    // Kept, but still not the module's whole settings.
    QTest::newRow("--partial keeps the short read") << closingLookalike << QStringList{"--partial"} << 1 << true
                                                     << missing;
}

void CliModuleTest::readWritesOnlyAWholeAnswer()
{
    QFETCH(QStringList, emulatorArguments);
    QFETCH(QStringList, readArguments);
    QFETCH(int, exitCode);
    QFETCH(bool, written);
    QFETCH(QString, message);

    // The module hands back the PIN it holds; programming does not send it.
    Fixture f(emulatorArguments + QStringList{"--pin", "4321"});
    QVERIFY(f.emulator.start());
    QCOMPARE(f.cli("program", {f.sampleFile}).exitCode, 0);
    const QString readPath = f.folder.filePath("read.ust");
    // An earlier file at the target path shows whether the read replaced it.
    const QByteArray earlier = "kept from an earlier read\r\n";
    QVERIFY(writeFileBytes(readPath, earlier));

    const ProgramRun read = f.cli("read", QStringList{readPath} + readArguments);
    QCOMPARE(read.exitCode, exitCode);
    QVERIFY2(read.errors.contains(message), qPrintable(read.errors));
    const QByteArray bytes = readFileBytes(readPath);
    // The file differs from its earlier content exactly when the row expects it written.
    QCOMPARE(bytes != earlier, written);
    // Only the plain read is compared with the sample; the --partial row keeps a file with records
    // missing.
    if (written && readArguments.isEmpty())
        QCOMPARE(bytes, readFileBytes(f.sampleFile));
}

void CliModuleTest::verifyReadsBackWhatTheModuleHolds_data()
{
    QTest::addColumn<QStringList>("emulatorArguments");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("differences");
    QTest::addColumn<QString>("pinReason");

    // Programming does not send the PIN, so every row expects this reason; the row with another
    // PIN adds a hint after it.
    const QString unsentPin = QStringLiteral("programowanie nie wysyła PIN-u");
    QTest::newRow("sound module") << QStringList{} << QString() << 0 << QStringList() << unsentPin;
    // The read after programming must give the new password.
    QTest::newRow("sound module, new password") << QStringList{} << "5678" << 0 << QStringList() << unsentPin;
    QTest::newRow("one record stored wrongly")
        << QStringList{"--garble-record", "A08"} << QString() << 1
        << QStringList{"Abonent 8 – Ilość razy: wysłano „3”, moduł zawiera „4”"} << unsentPin;
    QTest::newRow("one record lost")
        << QStringList{"--forget-record", "E10"} << QString() << 1
        << QStringList{"Reakcja 10 – Zdarzenie: wysłano „Pobudzenie Wej 4-podanie masy”, moduł zawiera „”",
                       "Reakcja 10 – Reakcja: wysłano „SMS”, moduł zawiera „BRAK”"}
        << unsentPin;
    // "01" is the module's way of writing 1.
    QTest::newRow("reaction codes sent back with two digits")
        << QStringList{"--two-digit-reactions"} << QString() << 0 << QStringList() << unsentPin;
    // Programming never sends the PIN, so no programming could make it match.
    QTest::newRow("module with another PIN")
        << QStringList{"--pin", "5555"} << QString() << 0 << QStringList()
        << unsentPin + QStringLiteral("; moduł ma inny PIN – ustawia go „Prześlij PIN”");
    QTest::newRow("module with the same PIN")
        << QStringList{"--pin", "4321"} << QString() << 0 << QStringList() << unsentPin;
}

void CliModuleTest::verifyReadsBackWhatTheModuleHolds()
{
    QFETCH(QStringList, emulatorArguments);
    QFETCH(QString, newPassword);
    QFETCH(int, exitCode);
    QFETCH(QStringList, differences);
    QFETCH(QString, pinReason);
    Fixture f(emulatorArguments);
    QVERIFY(f.emulator.start());
    // Rows without a new password set an empty one, and the file is saved again so the tool
    // programs what the row describes.
    f.sample.edit([&](ModuleConfig &values) { values.modulePassword = newPassword; });
    QVERIFY(saveSettingsFile(f.sample.values(), f.sampleFile));

    const ProgramRun result = f.cli("program", {f.sampleFile, "--verify"});

    // The summary line depends on how many differences the row expects.
    const QString summary = differences.isEmpty()
        ? QStringLiteral("Moduł zawiera dokładnie te ustawienia")
        : QStringLiteral("Moduł zawiera inne ustawienia niż wysłane – różnice: %1").arg(differences.size());
    // Expected output in order: each difference on its own line, the two lines about what was not
    // compared, then the summary.
    QCOMPARE(result.output, differences.join(u'\n') + (differences.isEmpty() ? QString() : QStringLiteral("\n"))
                                + PasswordNotCompared + QStringLiteral("Nie porównano: PIN – ") + pinReason
                                + u'\n' + summary + u'\n');
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY(result.errors.contains("Velmaro: Moduł potwierdził przyjęcie ustawień\n"));
    f.emulator.stop();
    // --verify must read the module back exactly once.
    QCOMPARE(f.commands().count("GET"), 1);
}

// A new file with subscriber 6's number emptied: the number goes out as
// "+", which is what the module then holds and sends back.
void CliModuleTest::emptyNumberIsNoDifference()
{
    Fixture f;
    QVERIFY(f.emulator.start());
    const QString file = f.folder.filePath(QStringLiteral("k.ust"));
    // The new file comes from the tool's own new command, so the test edits what the tool itself
    // writes.
    QCOMPARE(runCli({"new", file}, f.folder.path()).exitCode, 0);
    QList<QByteArray> lines = readFileBytes(file).split('\n');
    qsizetype numbersSeen = 0;
    for (QByteArray &line : lines) {
        // Only lines that are exactly "+48\r" are counted; the && stops the counter for any other
        // line, and the sixth match is emptied to a bare CR.
        if (line == "+48\r" && ++numbersSeen == 6)
            line = "\r";
    }
    // Every counted line is a subscriber's number, and there must be one per subscriber for the
    // sixth to be the one emptied.
    QCOMPARE(numbersSeen, SubscriberCount);
    QVERIFY(writeFileBytes(file, lines.join('\n')));

    const ProgramRun verified = f.cli("program", {file, "--verify"});
    QVERIFY2(verified.exitCode == 0, qPrintable(verified.output + verified.errors));
    QVERIFY2(verified.output.endsWith(QStringLiteral("Moduł zawiera dokładnie te ustawienia\n")),
             qPrintable(verified.output));
    // A diff against the module must also find no difference once the emptied number has been
    // programmed.
    const ProgramRun compared = f.cli("diff", {file, "module"});
    QVERIFY2(compared.exitCode == 0, qPrintable(compared.output + compared.errors));
}

void CliModuleTest::diffComparesAFileWithTheModule()
{
    // The module reports the PIN the file holds, and keeps one record wrongly.
    Fixture f({"--pin", "4321", "--garble-record", "A08"});
    QVERIFY(f.emulator.start());
    QCOMPARE(f.cli("program", {f.sampleFile}).exitCode, 0);

    const ProgramRun result = f.cli("diff", {f.sampleFile, "module"});

    // In diff output the file is side A and the module side B, here for the one garbled record.
    QCOMPARE(result.output, QStringLiteral("Abonent 8 – Ilość razy: A „3”, B „4”\n") + PasswordNotCompared
                                + QStringLiteral("Różnice: 1\n"));
    QCOMPARE(result.exitCode, 1);

    // The Polish word works as well; two files take no port nor password.
    const ProgramRun polish = f.cli("diff", {"moduł", f.sampleFile});
    QCOMPARE(polish.exitCode, 1);
    QVERIFY(polish.output.endsWith(QStringLiteral("Różnice: 1\n")));
    const ProgramRun twoFiles = f.cli("diff", {f.sampleFile, f.sampleFile});
    // cli always appends --port and --password, so a diff of two files is a usage error with exit
    // 2.
    QCOMPARE(twoFiles.exitCode, 2);
    QCOMPARE(twoFiles.errors, QStringLiteral("--port i --password dotyczą odczytu z modułu, a żadna ze stron nie jest "
                                             "modułem (module albo moduł).\n"));
}

// The PIN counts when the module's read brings it, and only then.
void CliModuleTest::diffComparesThePinTheModuleSends_data()
{
    QTest::addColumn<QStringList>("emulatorArguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    // Each row gives the emulator's PIN, the expected exit code and the whole diff output; only a
    // PIN the module sends counts as a difference.
    QTest::newRow("same PIN") << QStringList{"--pin", "4321"} << 0
                              << PasswordNotCompared + QStringLiteral("Ustawienia są takie same\n");
    QTest::newRow("no PIN record") << QStringList{} << 0
                                   << PasswordNotCompared
                                          + QStringLiteral("Nie porównano: PIN – moduł nie przysłał PIN-u\n"
                                                           "Ustawienia są takie same\n");
    QTest::newRow("another PIN") << QStringList{"--pin", "5555"} << 1
                                 << QStringLiteral("PIN: A „4321”, B „5555”\n") + PasswordNotCompared
                                        + QStringLiteral("Różnice: 1\n");
}

void CliModuleTest::diffComparesThePinTheModuleSends()
{
    QFETCH(QStringList, emulatorArguments);
    Fixture f(emulatorArguments);
    QVERIFY(f.emulator.start());
    QCOMPARE(f.cli("program", {f.sampleFile}).exitCode, 0);

    const ProgramRun result = f.cli("diff", {f.sampleFile, "module"});

    // QTEST compares the value with the column of that name in the current row.
    QTEST(result.output, "output");
    QTEST(result.exitCode, "exitCode");
}

// 0 same, 1 different, 2 usage, file or port: a module that refuses is none of them.
void CliModuleTest::diffWithARefusingModuleSaysSo()
{
    Fixture f({"--refuse"});
    QVERIFY(f.emulator.start());
    const ProgramRun result = f.cli("diff", {f.sampleFile, "module"});
    // A refusing module gives exit 3 with nothing on standard output, apart from the 0, 1 and 2
    // listed above.
    QCOMPARE(result.exitCode, 3);
    QCOMPARE(result.output, QString());
}

void CliModuleTest::newModulePasswordNeedsAClearFile_data()
{
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");  // the last line on standard error
    QTest::addColumn<QByteArray>("sent");  // the new password command, if any

    // Refusal for a password that --force can override; the control-character refusal below holds
    // even with --force.
    const QString doubt = QStringLiteral("Nowe hasło modułu budzi wątpliwości, moduł nie został zaprogramowany. "
                                         "Popraw plik albo użyj --force, aby programować mimo to.");
    const QString control = QStringLiteral("Nowe hasło modułu zawiera znak sterujący: nie dałoby się go potem wpisać - "
                                           "moduł nie został zaprogramowany (--force tego nie zmienia).");
    const QString confirmed = QStringLiteral("Velmaro: Moduł potwierdził przyjęcie ustawień");
    // Each row gives the first line of the file (the new module password), whether --force is
    // passed, the expected exit code, the last line of standard error and the Spass command
    // expected last, if any.
    QTest::newRow("clear") << QByteArray("5678") << false << 0 << confirmed << QByteArray("Spass 5678");
    // Notepad's "UTF-8": the mark is no part of the password.
    QTest::newRow("after a UTF-8 mark") << QByteArray("\xef\xbb\xbf" "5678") << false << 0 << confirmed
                                        << QByteArray("Spass 5678");
    QTest::newRow("a blank, warned only") << QByteArray("56 78") << false << 2 << doubt << QByteArray();
    QTest::newRow("a blank, --force") << QByteArray("56 78") << true << 0 << confirmed << QByteArray("Spass 56 78");
    QTest::newRow("Polish letter") << QByteArray("h\xb3") << false << 2 << doubt << QByteArray();
    // A password of 17 characters is one of the cases refused without --force.
    QTest::newRow("17 characters") << QByteArray("12345678901234567") << false << 2 << doubt << QByteArray();
    QTest::newRow("a control character, --force") << QByteArray("56\x01" "78") << true << 2 << control << QByteArray();
}

void CliModuleTest::newModulePasswordNeedsAClearFile()
{
    QFETCH(QByteArray, firstLine);
    QFETCH(bool, forced);
    QFETCH(QString, message);
    QFETCH(QByteArray, sent);
    Fixture f;
    QVERIFY(f.emulator.start());
    const QByteArray settings = readFileBytes(f.sampleFile);
    // Replaces everything before the first CRLF with the row's bytes: "5678" followed by the file
    // from its first CRLF onward.
    QVERIFY(writeFileBytes(f.sampleFile, firstLine + settings.mid(settings.indexOf("\r\n"))));

    const ProgramRun result = f.cli("program", QStringList{f.sampleFile} + (forced ? QStringList{"--force"} : QStringList{}));

    QTEST(result.exitCode, "exitCode");
    QVERIFY2(result.errors.endsWith(message + u'\n'), qPrintable(result.errors));
    const QList<QByteArray> commands = f.commands();
    // A refused password must leave the module with no commands at all.
    if (sent.isEmpty())
        QCOMPARE(commands, QList<QByteArray>());
    else
        QCOMPARE(commands.last(), sent);
}

void CliModuleTest::clockGoesToStandardOutput()
{
    Fixture f;
    QVERIFY(f.emulator.start());
    const ProgramRun result = f.cliWithoutPassword("read-clock");
    QCOMPARE(result.exitCode, 0);
    // The whole of standard output is one line: the date as YYYY/MM/DD, three blanks, then the
    // time.
    QVERIFY2(QRegularExpression(QStringLiteral("^Data: \\d{4}/\\d\\d/\\d\\d   Czas: \\d\\d:\\d\\d:\\d\\d\\n$"))
                 .match(result.output).hasMatch(), qPrintable(result.output));
}

// Said before the port opens: not after the module was programmed.
void CliModuleTest::unwritableTraceIsRefusedBeforeAnythingIsSent()
{
    Fixture f;
    QVERIFY(f.emulator.start());
    // The brak folder does not exist, so the trace file cannot be created.
    const QString trace = f.folder.filePath(QStringLiteral("brak/log.txt"));
    const ProgramRun result = f.cli("program", {f.sampleFile, "--trace", trace});
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.errors, QStringLiteral("Nie można zapisać logu do pliku %1: nie ma takiego folderu - nic nie wysłano.\n").arg(trace));
    // Exit 2 and an empty command list show the check happens before the port is used.
    QCOMPARE(f.commands(), QList<QByteArray>());
}

void CliModuleTest::tracePasswordsOnlyWhenAsked()
{
    Fixture f;
    QVERIFY(f.emulator.start());
    const QString masked = f.folder.filePath(QStringLiteral("masked.txt"));
    const QString shown = f.folder.filePath(QStringLiteral("shown.txt"));
    // The trace writes "****" in place of the password unless --show-passwords is given.
    QCOMPARE(f.cli("send-pin", {"4321", "--trace", masked}).exitCode, 0);
    QVERIFY(readFileBytes(masked).contains("→ pass ****<CR>"));
    QVERIFY(!readFileBytes(masked).contains("pass 1234"));
    QCOMPARE(f.cli("send-pin", {"4321", "--trace", shown, "--show-passwords"}).exitCode, 0);
    QVERIFY(readFileBytes(shown).contains("→ pass 1234<CR>"));
}

// The history is said when it cannot be written, and never costs the read.
void CliModuleTest::unwritableHistoryCostsNoRead()
{
    Fixture f({"--pin", "4321"});
    QVERIFY(f.emulator.start());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString data = f.folder.filePath(QStringLiteral("dane"));
    // A file named dane stands where the data folder should be, so no history folder can be
    // created under it.
    QVERIFY(writeFileBytes(data, "not a folder"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // The tool names the history folder with native separators.
    const QString history = QDir::toNativeSeparators(data + QStringLiteral("/velmaro/historia"));
    const QStringList options{"--port", QString::number(Port), "--password", "1234"};

    const QString fresh = f.folder.filePath(QStringLiteral("nowy.ust"));
    // The first read targets a file that does not exist yet; it succeeds and only reports the
    // history.
    const ProgramRun first = runCli(QStringList{"read", fresh} + options, f.folder.path(), environment);
    QCOMPARE(first.exitCode, 0);
    QVERIFY2(first.errors.contains(QStringLiteral("Historia nie została zapisana w %1.\n").arg(history)), qPrintable(first.errors));
    QVERIFY(QFile::exists(fresh));

    // A file the read would replace but cannot keep stays; the read goes beside it.
    const QByteArray read = readFileBytes(fresh);
    const QByteArray earlier = "kept from an earlier read\r\n";
    QVERIFY(writeFileBytes(fresh, earlier));
    // Exit 2 here, yet the read itself is saved beside the file under a generated name.
    const ProgramRun second = runCli(QStringList{"read", fresh} + options, f.folder.path(), environment);
    QCOMPARE(second.exitCode, 2);
    QCOMPARE(readFileBytes(fresh), earlier);
    // Exactly one file matching nowy_odczyt_*.ust may appear beside the kept one.
    const QStringList beside = QDir(f.folder.path()).entryList({QStringLiteral("nowy_odczyt_*.ust")}, QDir::Files);
    QCOMPARE(beside.size(), 1);
    QVERIFY2(second.errors.contains(QStringLiteral("Historia nie została zapisana w %1. Plik %2 został bez zmian, "
                                                   "odczyt zapisano obok: %3\n")
                                        .arg(history, fresh, f.folder.filePath(beside.first()))),
             qPrintable(second.errors));
    // The file saved beside holds what the first read produced.
    QCOMPARE(readFileBytes(f.folder.filePath(beside.first())), read);
}

void CliModuleTest::lostAnswerIsSentAgainAfterTheWatchdog()
{
    // The third command, T01, goes unanswered once.
    Fixture f({"--lose", "3"});
    // The emulator loses the answer to the third command once.
    QVERIFY(f.emulator.start());

    // The tool must still end with exit 0 and print the passed check.
    const ProgramRun result = f.cli("program", {f.sampleFile});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, CheckPassed);
    // The resend leaves a doubt, so the module is read back.
    QList<QByteArray> expected = programmingSequence(f.sample.values(), {3, 10}) + QList<QByteArray>{"pass 1234", "GET"};
    // Puts a copy of command 3 (index 2) right after it for the resend.
    expected.insert(3, expected.at(2));
    QCOMPARE(f.commands(), expected);

    const QList<QList<qint64>> times = receivedTimesByCommand(f.emulator);
    // Never before the watchdog; how soon after it is a figure of bench/suite_times.sh.
    const qint64 silenceUs = times.at(3).first() - times.at(2).last();
    qInfo("resent after %lld us of silence", silenceUs);
    // The resend may not come sooner than 1.9 s after the first copy ended.
    QVERIFY2(silenceUs >= 1900000, qPrintable(QString::number(silenceUs)));
}

// History and run of velmaro-cli in the bench's folder, the emulator's log at hand.
struct AnswerCount {
    QList<QByteArray> commands;
    // Filled from receivedTimesByCommand, so a command that never ended has no entry.
    QList<qint64> startsUs;  // each command's first byte
};

// Takes the first time of each complete command as its start.
AnswerCount commandsAndStarts(const Emulator &emulator)
{
    AnswerCount count;
    count.commands = emulator.receivedCommands();
    for (const QList<qint64> &times : receivedTimesByCommand(emulator))
        count.startsUs << times.first();
    return count;
}

// A module slow for a while answers every copy of a resent command late; the
// tool must not begin another command while any of those answers is on its way.
void CliModuleTest::noCommandStartsWhileAnAnswerIsDue_data()
{
    // Each row gives the tool's command line, the emulator's slowness, a part that standard error
    // must contain and the whole expected standard output.
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QStringList>("emulatorArguments");
    QTest::addColumn<QString>("errorsPart");
    QTest::addColumn<QString>("output");

    // Every answer comes 2.5 s late, so the tool sends some commands more than once.
    QTest::newRow("every answer 2.5 s late: set the clock")
        << QStringList{"set-clock"} << QStringList{"--slow", "0:2500"}
        << QStringLiteral("Velmaro: Moduł potwierdził przyjęcie ustawień\n") << QString();
    // "{sample}" is replaced by the sample path when the test runs.
    QTest::newRow("the first five commands 2.5 s late: program, then the check")
        << QStringList{"program", "{sample}"} << QStringList{"--slow", "5:2500"}
        << QStringLiteral("Moduł potwierdził przyjęcie ustawień\nCzęść poleceń trzeba było wysłać ponownie, więc "
                          "ustawienia odczytano z modułu i porównano z wysłanymi.")
        << CheckPassed;
}

void CliModuleTest::noCommandStartsWhileAnAnswerIsDue()
{
    QFETCH(QStringList, command);
    QFETCH(QStringList, emulatorArguments);
    QFETCH(QString, errorsPart);
    QFETCH(QString, output);
    Fixture f(emulatorArguments);
    QVERIFY(f.emulator.start());
    // The data rows are built before the Fixture exists, so the sample path is put in only now.
    command.replaceInStrings(QStringLiteral("{sample}"), f.sampleFile);

    QElapsedTimer took;
    took.start();
    // A limit of 120 s, as late answers and resends make the run long.
    const ProgramRun result = runCli(command + QStringList{"--port", QString::number(Port), "--password", "1234"},
                                     f.folder.path(), QProcessEnvironment::systemEnvironment(), 120000);
    // The duration is logged only; the test does not check it.
    qInfo("took %lld ms", took.elapsed());
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.errors.contains(errorsPart), qPrintable(result.errors));
    QCOMPARE(result.output, output);

    f.emulator.stop();
    const AnswerCount sent = commandsAndStarts(f.emulator);
    const QList<EmulatorEvent> answers = f.emulator.answers();
    int resent = 0;
    // Counts adjacent equal commands; the row must cause at least two resends for the overlap
    // check to mean anything.
    for (qsizetype n = 1; n < sent.commands.size(); ++n)
        resent += sent.commands[n] == sent.commands[n - 1];
    QVERIFY2(resent >= 2, qPrintable(QString::number(resent)));
    for (const EmulatorEvent &answer : answers) {
        for (qsizetype n = 0; n < sent.commands.size(); ++n) {
            // A command whose first byte falls strictly inside the time an answer was being sent;
            // only the same command that answer belongs to may start then.
            const bool during = sent.startsUs[n] > answer.timeUs && sent.startsUs[n] < answer.endUs;
            QVERIFY2(!during || sent.commands[n] == answer.data,
                     qPrintable(QStringLiteral("%1 began at %2 us, while the answer to %3 went out until %4 us")
                                    .arg(QString::fromLatin1(sent.commands[n])).arg(sent.startsUs[n])
                                    .arg(QString::fromLatin1(answer.data)).arg(answer.endUs)));
        }
    }
}

// The bench's sample as velmaro-cli loads it from its file.
ModuleConfig sampleAsLoaded()
{
    // The file is written and loaded in a temporary folder that goes away on return; only the
    // loaded values are kept.
    QTemporaryDir folder;
    Configuration written;
    Configuration loaded;
    fillSample(written);
    const QString file = folder.filePath(QStringLiteral("sample.ust"));
    saveSettingsFile(written.values(), file);
    loadSettingsFile(loaded, file);
    return loaded.values();
}

// Ends the tool cannot vouch for: exit 1, never kept as a plain programming.
void CliModuleTest::doubtfulProgrammingExitsOneAndStaysDoubtful_data()
{
    // Each row gives the emulator's faults, a part of standard error, a note the single Doubtful
    // history entry must contain (empty: no entry at all), and whether the old password still
    // opens the module.
    QTest::addColumn<QStringList>("emulatorArguments");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<QString>("keptNote");  // empty: nothing kept
    QTest::addColumn<bool>("oldPasswordOpens");

    // With a new password the commands end 21 "A07", 22 "A08", 23 "Spass".
    // A07's second OK, a second later, lands on A08, whose late refusal
    // arrives while Spass goes out.
    const qsizetype a08 = encodeSubscriberRecord(sampleAsLoaded(), 8).size() + 1;
    // Subtracts the pauses inside A08 from 1045 ms: for a 20-byte record, a08 is 21 and the delay
    // is 1045 − 20 × 10 = 845 ms.
    const int refusalAfterMs = 1045 - int(a08 - 1) * 10;
    // A07 answered twice with 1 s between, A08 refused, and that refusal delayed by the value
    // above.
    QTest::newRow("A07 answered twice, A08 refused late")
        << QStringList{"--twice", "21:1000", "--nok-at", "22", "--late", "22:" + QString::number(refusalAfterMs)}
        << QStringLiteral("Odpowiedź modułu nie pasuje do polecenia Spass: „NOK” przyszło, zanim polecenie zostało "
                          "wysłane w całości")
        << QString() << false;
    // The module takes Spass but none of its answers reach the tool.
    QTest::newRow("the new password taken, its answers lost")
        << QStringList{"--lose-answers-to", "Spass"}
        << QStringLiteral("Brak odpowiedzi z modułu!\nModuł przyjął wszystkie ustawienia, ale nie potwierdził "
                          "nowego hasła z pliku „sample.ust”, więc może już je mieć.")
        << QStringLiteral("może już je mieć") << false;
    // The module keeps every setting sent, with the password it had.
    const QString refusedNotice =
        QStringLiteral("Moduł przyjął wszystkie ustawienia, ale odrzucił nowe hasło z pliku „sample.ust”: ma teraz "
                       "wysłane ustawienia z dotychczasowym hasłem, które nadal otwiera moduł.");
    QTest::newRow("the new password refused")
        << QStringList{"--nok-at", "23"} << QStringLiteral("Moduł odmawia dostępu!\n") + refusedNotice
        << refusedNotice << true;
    QTest::newRow("an error to the new password")
        << QStringList{"--error-at", "23"} << QStringLiteral("Moduł zwrócił błąd 042\n") + refusedNotice
        << refusedNotice << true;
}

void CliModuleTest::doubtfulProgrammingExitsOneAndStaysDoubtful()
{
    QFETCH(QStringList, emulatorArguments);
    QFETCH(QString, messagePart);
    QFETCH(QString, keptNote);
    QFETCH(bool, oldPasswordOpens);
    Fixture f(emulatorArguments);
    QVERIFY(f.emulator.start());
    // The new password 5678 makes Spass the last command of the run.
    f.sample.edit([](ModuleConfig &values) { values.modulePassword = QStringLiteral("5678"); });
    QVERIFY(saveSettingsFile(f.sample.values(), f.sampleFile));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString data = f.folder.filePath(QStringLiteral("dane"));
    // A data folder inside the test folder, so the history written there can be read back below.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);

    const ProgramRun result = runCli({"program", f.sampleFile, "--port", QString::number(Port), "--password", "1234"},
                                     f.folder.path(), environment, 60000);
    // Every row ends with exit 1.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains(messagePart), qPrintable(result.errors));

    const QList<HistoryEntry> kept = ModuleHistory(data + QStringLiteral("/velmaro/historia")).entries();
    // No row may leave a Programmed entry in the history.
    QVERIFY(std::none_of(kept.begin(), kept.end(),
                         [](const HistoryEntry &entry) { return entry.kind == HistoryKind::Programmed; }));
    QCOMPARE(kept.size(), keptNote.isEmpty() ? 0 : 1);
    if (!keptNote.isEmpty()) {
        QCOMPARE(kept.first().kind, HistoryKind::Doubtful);
        QVERIFY2(kept.first().answer.contains(keptNote), qPrintable(kept.first().answer));
        // The Doubtful entry keeps exactly the bytes of the file that was sent.
        QCOMPARE(ModuleHistory::content(kept.first()), readFileBytes(f.sampleFile));
    }
    // When the module kept its old password, a diff opened with 1234 must find it holds the file's
    // settings.
    if (oldPasswordOpens) {
        QVERIFY2(!result.errors.contains(QStringLiteral("nie ma teraz swoich ustawień")), qPrintable(result.errors));
        const ProgramRun read = f.cli("diff", {f.sampleFile, "module"});
        QVERIFY2(read.exitCode == 0, qPrintable(read.output + read.errors));
    }
}

void CliModuleTest::silentModuleIsAskedThreeTimes()
{
    Fixture f({"--silent"});
    QVERIFY(f.emulator.start());

    const ProgramRun result = f.cliWithoutPassword("read-clock");
    // After three unanswered tries the tool gives up with exit 1.
    QCOMPARE(result.exitCode, 1);
    // The module's message names the port it came through.
    QCOMPARE(result.errors, QStringLiteral("Odczyt daty i czasu...\nMinął czas odpowiedzi z modułu!\n"
                                           "[COM20] Velmaro: Brak odpowiedzi z modułu!\n"));
    // Exactly three U commands: the first try and two more.
    QCOMPARE(f.commands(), (QList<QByteArray>{"U", "U", "U"}));
}

void CliModuleTest::refusedPasswordEndsAfterPass()
{
    Fixture f({"--refuse"});
    QVERIFY(f.emulator.start());

    const ProgramRun result = f.cli("program", {f.sampleFile});
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.errors.endsWith("Odmowa dostępu!\n[COM20] Velmaro: Moduł odmawia dostępu!\n"));
    // Nothing follows the refused password.
    QCOMPARE(f.commands(), QList<QByteArray>{"pass 1234"});
}

void CliModuleTest::errorLineShowsItsCode()
{
    // The emulator answers the second command with error code 077.
    Fixture f({"--error-at", "2:077"});
    QVERIFY(f.emulator.start());

    const ProgramRun result = f.cli("set-clock");
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.errors.contains("Velmaro-Error: Moduł zwrócił błąd 077\n"));
    QVERIFY(!result.errors.contains("potwierdził"));
    // The error stops the tool after the second command.
    QCOMPARE(f.commands().size(), 2);
}

void CliModuleTest::unplugMidOperationEndsCleanly()
{
    // The port goes away after the sixth command.
    Fixture f({"--unplug-after", "6"});
    QVERIFY(f.emulator.start());

    const ProgramRun result = f.cli("program", {f.sampleFile});
    QCOMPARE(result.exitCode, 1);
    // The sixth command is the fourth test time: "CLEAR" was confirmed.
    QVERIFY2(result.errors.endsWith("Port odłączony!\n"
                                    "[COM20] Velmaro: Połączenie z modułem zostało przerwane - port przestał działać!\n"
                                    "Pamięć modułu została wyczyszczona, a programowanie nie zostało dokończone: "
                                    "moduł nie ma teraz swoich ustawień i trzeba go zaprogramować ponownie.\n"),
             qPrintable(result.errors));
}

void CliModuleTest::signalIsPrintedWithTheSetupDivisor_data()
{
    QTest::addColumn<QByteArray>("setup");  // empty: no setup.txt
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("divisorLine");

    // Each row gives the bytes of setup.txt (empty: no file), the exit code, standard output, and
    // the last line of standard error. The divisor is the file's second line.
    QTest::newRow("divisor 31") << QByteArray("6\r\n31\r\n\"http://localhost\"\r\n") << 0
                                << "0,483870967741935\n" << "Odczyt modułu: 15,00; dzielnik z setup.txt: 31\n";
    const QString noDivisor = "Odczyt modułu: 15,00; brak dzielnika w setup.txt (0) - nie można obliczyć siły sygnału.\n";
    QTest::newRow("no setup.txt") << QByteArray() << 2 << QString() << noDivisor;
    // A divisor of 0 counts as no divisor, with the same message and exit 2 as a missing file.
    QTest::newRow("divisor 0") << QByteArray("6\r\n0\r\n\"http://localhost\"\r\n") << 2 << QString() << noDivisor;
}

void CliModuleTest::signalIsPrintedWithTheSetupDivisor()
{
    QFETCH(QByteArray, setup);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, divisorLine);

    Fixture f({"--signal", "15"});
    QVERIFY(f.emulator.start());
    if (!setup.isEmpty()) {
        // setup.txt goes into the test folder, where runCli also places the copy of the tool.
        QFile file(f.folder.filePath("setup.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(setup);
    }

    // No password: the signal command does not ask for one.
    const ProgramRun result = runCli({"signal", "--port", QString::number(Port)}, f.folder.path());
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.output, output);
    QVERIFY2(result.errors.endsWith(divisorLine), qPrintable(result.errors));
    // The command sends a single g in every row, even when it cannot compute the result.
    QCOMPARE(f.commands(), QList<QByteArray>{"g"});
}

void CliModuleTest::emptyPasswordIsRefusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("fromEnvironment");

    // An empty value after --password.
    QTest::newRow("--password ''") << QStringList{"program", "sample.ust", "--password", ""} << false;
    QTest::newRow("empty VELMARO_PASSWORD") << QStringList{"set-clock"} << true;
}

void CliModuleTest::emptyPasswordIsRefusedBeforeAnythingIsSent()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, fromEnvironment);

    Fixture f;
    QVERIFY(f.emulator.start());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited VELMARO_PASSWORD is removed so it cannot change either row; the second row then
    // sets it to empty.
    environment.remove(QStringLiteral("VELMARO_PASSWORD"));
    if (fromEnvironment)
        environment.insert(QStringLiteral("VELMARO_PASSWORD"), QString());

    const ProgramRun result = runCli(arguments + QStringList{"--port", QString::number(Port)}, f.folder.path(), environment);
    QCOMPARE(result.exitCode, 2);
    // The file's warnings may come first.
    QVERIFY2(result.errors.endsWith(QStringLiteral("Velmaro: Należy podać hasło!\n"
                                                   "Hasło z --password albo VELMARO_PASSWORD jest puste.\n")),
             qPrintable(result.errors));
    f.emulator.stop();
    // Not one byte may reach the module.
    QCOMPARE(receivedBytes(f.emulator), QByteArray());
}

void CliModuleTest::usageAndPortErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Each row gives the command line and the whole of standard error; every one must end with
    // exit 2.
    QTest::newRow("missing file") << QStringList{"program", "missing.ust", "--port", "6", "--password", "1"}
                                  << "Nie można odczytać pliku missing.ust: nie ma takiego pliku.\n";
    QTest::newRow("no port anywhere") << QStringList{"read-clock"}
                                      << "Brak numeru portu 1..255: podaj --port N (albo --port auto) lub zapisz port w setup.txt.\n";
    QTest::newRow("port outside 1..255") << QStringList{"signal", "--port", "256"}
                                         << "Brak numeru portu 1..255: podaj --port N (albo --port auto) lub zapisz port w setup.txt.\n";
    QTest::newRow("no device behind the port")
        << QStringList{"read-clock", "--port", "6"}
        << "[COM6] VELMARO: Błąd otwarcia portu!\nCOM6: port nie występuje w systemie.\n";
    QTest::newRow("no link for a port above 16")
        << QStringList{"read-clock", "--port", "40"}
        << "[COM40] VELMARO: Błąd otwarcia portu!\nCOM40: port nie występuje w systemie.\n";
    // No input is given to the tool, so its password prompt gets an empty answer.
    QTest::newRow("no password on the input") << QStringList{"send-pin", "1111", "--port", "6"}
                                               << "Hasło dostępu: \nNie podano hasła dostępu.\n";
    QTest::newRow("unknown option") << QStringList{"read-clock", "--portt", "6"}
                                    << "Nieznana opcja: --portt; velmaro-cli --help wymienia opcje.\n";
    QTest::newRow("option without its value") << QStringList{"read-clock", "--port"} << "Brak wartości po opcji --port.\n";
}

void CliModuleTest::usageAndPortErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    // No emulator is started here, so the ports named in the rows lead to no device.
    PortsFolder noPorts;
    // A fresh empty folder: runCli copies the tool into it, and no setup.txt lies beside the copy.
    QTemporaryDir folder;
    const ProgramRun result = runCli(arguments, folder.path());
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.errors, message);
}

void CliModuleTest::portComesFromSetupWhereverItIsStarted_data()
{
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("setupFile");

    // Each row gives where the copy of the tool sits and where setup.txt is written, both relative
    // to the test folder.
    QTest::newRow("the user's own") << "bin" << ".config/velmaro/setup.txt";
    QTest::newRow("the installed default") << "usr/bin" << "usr/share/velmaro/setup.txt";
    QTest::newRow("beside a copy") << "copy" << "copy/setup.txt";
}

// Started from / with no --port, velmaro-cli reads the port where the
// program keeps setup.txt, not in the folder it was started from.
void CliModuleTest::portComesFromSetupWhereverItIsStarted()
{
    QFETCH(QString, programFolder);
    QFETCH(QString, setupFile);
    Fixture f;
    QVERIFY(f.emulator.start());
    const QDir root(f.folder.path());
    // Creates both the program's folder and the folder that will hold setup.txt.
    QVERIFY(root.mkpath(programFolder) && root.mkpath(QFileInfo(root.filePath(setupFile)).path()));
    // The file's first line carries the port the emulator uses.
    QVERIFY(writeFileBytes(root.filePath(setupFile), QByteArray::number(Port) + "\r\n31\r\n\"http://localhost\"\r\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString program = copyCli(root.filePath(programFolder), environment);
    // Set after copyCli, which pointed the configuration at the program's folder: the user's
    // setup.txt lies under the test folder's .config.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral(".config")));

    // Started from /, so a setup.txt in the working directory can play no part.
    const ProgramRun result = runProgram(program, {"read-clock"}, QStringLiteral("/"), environment, CliTimeoutMs);
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    // The clock read reaches the emulator as one command, so the port was found.
    QCOMPARE(f.commands().size(), 1);
}

void CliModuleTest::standInNobodyHereWrote()
{
    // socat plays a module that answers every CR-ended line with "OK" and
    // keeps the raw bytes; its -v log times every transfer from the tool.
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    // Without socat the test is skipped rather than failed.
    if (socat.isEmpty())
        QSKIP("socat is not installed (scripts/deps.sh installs it)");
    Fixture f;
    const QString raw = f.folder.filePath("raw.bin");
    QFile answer(f.folder.filePath("answer.sh"));
    QVERIFY(answer.open(QIODevice::WriteOnly));
    // The script copies everything it receives to the raw file and answers each CR-ended line with
    // OK followed by CR.
    answer.write("tee \"$1\" | while IFS= read -r -d $'\\r' line; do printf 'OK\\r'; done\n");
    answer.close();

    QProcess standIn;
    standIn.setStandardErrorFile(f.folder.filePath("socat.log"));
    // -v logs every transfer to standard error, which goes to socat.log; the pty is linked where
    // the tool looks for this file's port.
    standIn.start(socat, {"-v", "PTY,link=" + f.ports.linkPath(Port) + ",rawer",
                          "EXEC:bash " + answer.fileName() + " " + raw});
    // Waits for the link to exist before the tool tries to open the port.
    QTRY_VERIFY(QFileInfo::exists(f.ports.linkPath(Port)));

    const ProgramRun result = f.cli("program", {f.sampleFile});
    // socat is stopped only after the tool has finished, so the raw file and the log hold the
    // whole run.
    standIn.terminate();
    standIn.waitForFinished();
    QCOMPARE(result.exitCode, 0);

    QFile received(raw);
    QVERIFY(received.open(QIODevice::ReadOnly));
    // socat received exactly the programming sequence, each command ending in CR.
    QCOMPARE(received.readAll(), joinedWithCr(programmingSequence(f.sample.values(), {3, 10})));

    // "> 2024/05/06 07:08:09.000123456  length=1 from=0 to=0": what the tool
    // sent; socat writes the microseconds padded to nine digits. The transfers
    // are taken in groups of 20, each spanning at least 19 pauses.
    QFile log(f.folder.filePath("socat.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    static const QRegularExpression transfer(
        QStringLiteral(R"(> \d{4}/\d\d/\d\d (\d\d):(\d\d):(\d\d)\.(\d+)  length=(\d+))"));
    QList<QList<qint64>> commandTimesUs{{}};
    qint64 characters = 0;
    for (auto match = transfer.globalMatch(QString::fromLatin1(log.readAll())); match.hasNext();) {
        const QRegularExpressionMatch sent = match.next();
        // Seconds since midnight from the hour, minute and second fields.
        const qint64 seconds = (sent.captured(1).toLongLong() * 60 + sent.captured(2).toLongLong()) * 60
            + sent.captured(3).toLongLong();
        // Keeps the last six digits of the nine-digit field: "000123456" gives 123456 us.
        commandTimesUs.last() << seconds * 1000000 + sent.captured(4).toLongLong() % 1000000;
        characters += sent.captured(5).toLongLong();
        // The log gives no split by command, so times are grouped 20 transfers at a time and
        // verifyPaced checks each group as if it were one command.
        if (commandTimesUs.last().size() == 20)
            commandTimesUs << QList<qint64>{};
    }
    // Removes the empty list opened after the last full group; a final shorter group is still
    // checked.
    commandTimesUs.removeAll({});
    // The lengths in the log add up to every byte in the raw file, so no transfer was missed by
    // the pattern.
    QCOMPARE(characters, received.size());
    verifyPaced(commandTimesUs);
}

QTEST_GUILESS_MAIN(CliModuleTest)
#include "tst_cli_module.moc"
