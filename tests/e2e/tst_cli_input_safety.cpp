/*
 * Runs the built velmaro-cli against velmaro-emu on a port that only the test's ports folder
 * provides, and checks what the tool refuses before the module hears anything. Each test builds a
 * fresh Fixture, starts its emulator and runs one command, with the password given by argument, by
 * environment or at the prompt. It then stops the emulator and reads what it received. Secrets and
 * PINs with control characters or the wrong shape must end with exit code 2, an exact message and
 * no Received event, and valid ones must arrive as the expected command lines. Further tests cover
 * a clock answer that is not a real date, the trace file's permissions and PIN masking, and ports
 * outside the ports folder.
 */
#include "cli_bench.h"

#include "support/emulator.h"
#include "support/ports_folder.h"
#include "support/program_run.h"

#include <QFile>
#include <QtTest>

using namespace velmaro;

// Lets std::optional<QString> serve as a data column, so a row can leave VELMARO_PASSWORD unset
// (nullopt), which differs from setting it empty.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Above 16: a number that only the ports folder gives a device.
constexpr int Port = 21;
// Passed to finish for every run of velmaro-cli in this fixture.
constexpr int CliTimeoutMs = 20000;

// Builds the exact error text expected for a field that holds a control character; code is that
// character's decimal value, for example 13 for CR.
QString controlMessage(const QString &field, int code)
{
    return QStringLiteral("%1 zawiera znak sterujący (kod %2) - dozwolone są tylko znaki widoczne i odstęp; "
                          "nic nie wysłano do modułu.")
        .arg(field)
        .arg(code);
}

// Compared with the whole error output, so a refused PIN must print this line and nothing else.
const QString PinMessage = QStringLiteral("PIN musi mieć od 4 do 8 cyfr (0-9) - nic nie wysłano do modułu.");

struct Fixture : CliBench {
    explicit Fixture(const QStringList &emulatorArguments = {}) : CliBench(Port, emulatorArguments) {}

    // velmaro-cli on the emulator's port; password: nullopt leaves
    // VELMARO_PASSWORD unset; input goes to the password prompt.
    ProgramRun cli(const QStringList &arguments, const std::optional<QString> &environmentPassword = {},
                   const QByteArray &input = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // VELMARO_PASSWORD is always removed first, so a value set in the shell that runs the
        // tests cannot reach a row that expects none.
        environment.remove(QStringLiteral("VELMARO_PASSWORD"));
        if (environmentPassword)
            environment.insert(QStringLiteral("VELMARO_PASSWORD"), *environmentPassword);
        // The port option is appended after the row's own arguments, and input is fed to the
        // program's standard input for the password prompt.
        return StartedProgram(builtProgram(QStringLiteral("velmaro-cli")),
                              arguments + QStringList{"--port", QString::number(Port)}, folder.path(), environment,
                              input)
            .finish(CliTimeoutMs);
    }
    QList<QByteArray> commands()
    {
        // The emulator is stopped before its record is read, so the list cannot grow while it is
        // being compared.
        emulator.stop();
        return emulator.receivedCommands();
    }
    bool nothingReceived()
    {
        emulator.stop();
        // Other event kinds are ignored; the check fails only if some Received event exists.
        const QList<EmulatorEvent> events = emulator.events();
        return std::none_of(events.begin(), events.end(),
                            [](const EmulatorEvent &event) { return event.kind == EmulatorEvent::Kind::Received; });
    }
};

QFile::Permissions ownerOnly()
{
    // ReadUser and WriteUser are included because QFile::permissions reports them alongside the
    // owner bits for a file the current user owns, so this value can be compared directly.
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
}

} // namespace

class CliInputSafetyTest : public QObject {
    Q_OBJECT

private slots:
    void controlCharactersInSecretsReachNothing_data();
    void controlCharactersInSecretsReachNothing();
    void pastedLineEndIsStrippedWhereAUserPastes_data();
    void pastedLineEndIsStrippedWhereAUserPastes();
    void pinIsFourToEightDigits_data();
    void pinIsFourToEightDigits();
    void clockAnswerMustBeARealTime_data();
    void clockAnswerMustBeARealTime();
    void traceIsTheOwnersAloneAndHidesThePin_data();
    void traceIsTheOwnersAloneAndHidesThePin();
    void noSystemPortWithoutSystemPorts();
};

void CliInputSafetyTest::controlCharactersInSecretsReachNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<std::optional<QString>>("environment");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");

    // The field name that the expected messages give for the password.
    const QString password = QStringLiteral("Hasło dostępu");
    const QStringList sendPin{"send-pin", "4321"};
    const std::optional<QString> unset;
    // The argument is taken as given: a trailing CR there is no paste.
    QTest::newRow("--password, CR and a command")
        << sendPin + QStringList{"--password", "1234\rCLEAR"} << unset << QByteArray() << controlMessage(password, 13);
    // Even a trailing CR alone is refused on the command line, unlike in the environment and
    // prompt rows of the next test.
    QTest::newRow("--password, trailing CR")
        << sendPin + QStringList{"--password", "1234\r"} << unset << QByteArray() << controlMessage(password, 13);
    QTest::newRow("--password, LF") << QStringList{"set-clock", "--password", "12\n34"} << unset << QByteArray()
                                    << controlMessage(password, 10);
    QTest::newRow("--password, TAB") << QStringList{"read", "x.ust", "--password", "12\t34"} << unset << QByteArray()
                                     << controlMessage(password, 9);
    // DEL (127) is treated as a control character along with the low codes.
    QTest::newRow("--password, DEL")
        << sendPin + QStringList{"--password", "12\x7f"} << unset << QByteArray() << controlMessage(password, 127);
    QTest::newRow("VELMARO_PASSWORD, CR and a command")
        << sendPin << std::optional<QString>("1234\rCLEAR") << QByteArray() << controlMessage(password, 13);
    // The next test shows that one trailing line end is dropped from the environment, so the CR of
    // the second pair is still there and is reported.
    QTest::newRow("VELMARO_PASSWORD, two line ends")
        << sendPin << std::optional<QString>("1234\r\n\r\n") << QByteArray() << controlMessage(password, 13);
    QTest::newRow("VELMARO_PASSWORD, ESC")
        << QStringList{"program", "sample.ust"} << std::optional<QString>("\x1b" "1234") << QByteArray()
        << controlMessage(password, 27);
    // At the prompt the line ends at LF, and the CR inside it is refused rather than ending the
    // line early.
    QTest::newRow("prompt, CR and a command")
        << sendPin << unset << QByteArray("1234\rCLEAR\n") << controlMessage(password, 13);
    // Code 1 shows that the check is not limited to line ends and tab.
    QTest::newRow("prompt, control character") << QStringList{"set-clock"} << unset << QByteArray("12\x01" "34\r\n")
                                               << controlMessage(password, 1);
    // The PIN argument gets the same control-character check under its own field name, even when
    // the password is valid.
    QTest::newRow("PIN argument, CR and a command")
        << QStringList{"send-pin", "4321\rCLEAR", "--password", "1234"} << unset << QByteArray()
        << controlMessage(QStringLiteral("PIN"), 13);
    QTest::newRow("PIN argument, LF")
        << QStringList{"send-pin", "4321\n"} << std::optional<QString>("1234") << QByteArray()
        << controlMessage(QStringLiteral("PIN"), 10);
}

// Nothing reaches the module: no port search, no password, no command.
void CliInputSafetyTest::controlCharactersInSecretsReachNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(std::optional<QString>, environment);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);

    Fixture f;
    QVERIFY(f.emulator.start());
    const ProgramRun result = f.cli(arguments, environment, input);
    // Exit code 2 marks input refused before any contact with the module, as in the PIN and port
    // tests.
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.errors.contains(message), qPrintable(result.errors));
    QVERIFY(!result.errors.contains(QStringLiteral("potwierdził")));
    // Checked after the process has exited, so anything it sent is already in the emulator's
    // record.
    QVERIFY(f.nothingReceived());
}

void CliInputSafetyTest::pastedLineEndIsStrippedWhereAUserPastes_data()
{
    QTest::addColumn<std::optional<QString>>("environment");
    QTest::addColumn<QByteArray>("input");
    const std::optional<QString> unset;
    // A single trailing CR LF, LF or CR is dropped from the environment value, and CR LF or LF
    // from a prompt line, so that 1234 reaches the module.
    QTest::newRow("VELMARO_PASSWORD from a CR LF file") << std::optional<QString>("1234\r\n") << QByteArray();
    QTest::newRow("VELMARO_PASSWORD ending in LF") << std::optional<QString>("1234\n") << QByteArray();
    QTest::newRow("VELMARO_PASSWORD ending in CR") << std::optional<QString>("1234\r") << QByteArray();
    QTest::newRow("prompt, CR LF") << unset << QByteArray("1234\r\n");
    QTest::newRow("prompt, LF") << unset << QByteArray("1234\n");
}

void CliInputSafetyTest::pastedLineEndIsStrippedWhereAUserPastes()
{
    QFETCH(std::optional<QString>, environment);
    QFETCH(QByteArray, input);
    Fixture f;
    QVERIFY(f.emulator.start());
    const ProgramRun result = f.cli({"send-pin", "4321"}, environment, input);
    QCOMPARE(result.exitCode, 0);
    // The password goes first as "pass 1234" and then the PIN after a tab; a leftover CR would
    // show up inside these lines.
    QCOMPARE(f.commands(), (QList<QByteArray>{"pass 1234", "PIN\t4321"}));
}

void CliInputSafetyTest::pinIsFourToEightDigits_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("sent");
    // Only 4 to 8 ASCII digits pass: blanks, signs, letters and Polish letters are refused rather
    // than trimmed or read as a number.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("three digits") << "123" << false;
    QTest::newRow("a letter") << "12a" << false;
    QTest::newRow("nine digits") << "123456789" << false;
    QTest::newRow("Polish letters") << "żółć" << false;
    QTest::newRow("a blank before") << " 1234" << false;
    QTest::newRow("a sign") << "+1234" << false;
    // Leading zeros are kept, so "0000" is sent as written.
    QTest::newRow("four digits") << "0000" << true;
    QTest::newRow("eight digits") << "12345678" << true;
}

void CliInputSafetyTest::pinIsFourToEightDigits()
{
    QFETCH(QString, pin);
    QFETCH(bool, sent);
    Fixture f;
    QVERIFY(f.emulator.start());
    const ProgramRun result = f.cli({"send-pin", pin, "--password", "1234"});
    if (!sent) {
        QCOMPARE(result.exitCode, 2);
        // The refusal is the only line on standard error.
        QCOMPARE(result.errors, PinMessage + u'\n');
        QVERIFY(f.nothingReceived());
        return;
    }
    QCOMPARE(result.exitCode, 0);
    // toLatin1 gives the bytes that were sent, because only ASCII digits get past the check.
    QCOMPARE(f.commands(), (QList<QByteArray>{"pass 1234", "PIN\t" + pin.toLatin1()}));
}

void CliInputSafetyTest::clockAnswerMustBeARealTime_data()
{
    QTest::addColumn<QString>("clockLine");
    QTest::addColumn<int>("exitCode");
    // The emulator answers read-clock with this line in place of its own clock; only the last row
    // is a real date and time.
    QTest::newRow("cut to the year's start") << "20" << 1;
    QTest::newRow("month, day and time beyond range") << "2026/13/45 25:61:99" << 1;
    // February 30 is refused even though each field lies within its usual range.
    QTest::newRow("no such day") << "2026/02/30 12:00:00" << 1;
    QTest::newRow("a real time") << "2026/02/28 23:59:59" << 0;
}

// The clock is the command's result: one line on standard output, nothing
// printed for a damaged one.
void CliInputSafetyTest::clockAnswerMustBeARealTime()
{
    QFETCH(QString, clockLine);
    QFETCH(int, exitCode);
    Fixture f({"--clock-line", clockLine});
    QVERIFY(f.emulator.start());
    const ProgramRun result = f.cli({"read-clock"});
    QCOMPARE(result.exitCode, exitCode);
    if (exitCode == 0) {
        // On success the date and time go to standard output only, and the errors must not repeat
        // them.
        QCOMPARE(result.output, QStringLiteral("Data: 2026/02/28   Czas: 23:59:59\n"));
        QVERIFY2(!result.errors.contains(QStringLiteral("Data:")), qPrintable(result.errors));
        return;
    }
    QCOMPARE(result.output, QString());
    // A damaged answer prints nothing on standard output, and the error quotes the line as
    // received. The exit code is 1 rather than 2 because the module was reached.
    QVERIFY2(result.errors.contains(QStringLiteral("Moduł przysłał niepoprawny czas: ") + clockLine + u'\n'),
             qPrintable(result.errors));
}

void CliInputSafetyTest::traceIsTheOwnersAloneAndHidesThePin_data()
{
    QTest::addColumn<bool>("existedBefore");
    QTest::addColumn<bool>("showPasswords");
    QTest::newRow("new trace, passwords shown") << false << true;
    QTest::newRow("readable trace replaced") << true << false;
}

void CliInputSafetyTest::traceIsTheOwnersAloneAndHidesThePin()
{
    QFETCH(bool, existedBefore);
    QFETCH(bool, showPasswords);
    // The emulator is given the PIN 9876, which it reports in the settings it sends.
    Fixture f({"--pin", "9876"});
    QVERIFY(f.emulator.start());
    const QString trace = f.folder.filePath(QStringLiteral("log.txt"));
    // The trace is created beforehand and made readable by group and others, to show that the run
    // resets those permissions rather than keeping them.
    if (existedBefore) {
        QFile earlier(trace);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        QVERIFY(earlier.setPermissions(ownerOnly() | QFile::ReadGroup | QFile::ReadOther));
    }
    QStringList arguments{"read", f.folder.filePath(QStringLiteral("read.ust")), "--password", "1234", "--trace",
                          trace};
    if (showPasswords)
        arguments << "--show-passwords";
    QCOMPARE(f.cli(arguments).exitCode, 0);

    // Whether new or already there, the trace ends with read and write for its owner only.
    QCOMPARE(QFile::permissions(trace), ownerOnly());
    QFile written(trace);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The settings the module sends carry its PIN.
    QCOMPARE(text.contains("← PIN<TAB>9876<CR>"), showPasswords);
    // Without --show-passwords the PIN in the logged incoming line is masked with asterisks, and
    // exactly one of the two forms appears.
    QCOMPARE(text.contains("← PIN<TAB>****<CR>"), !showPasswords);
}

// The ports folder alone: the fixed table (/dev/ttyS0...) is neither listed
// nor opened, wherever the machine has those devices.
void CliInputSafetyTest::noSystemPortWithoutSystemPorts()
{
    PortsFolder ports;
    QTemporaryDir folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // "0" turns off the fixed table of system ports, so only the ports folder can supply a device.
    environment.insert(QStringLiteral("VELMARO_SYSTEM_PORTS"), QStringLiteral("0"));

    const ProgramRun listed = runBuiltProgram(QStringLiteral("velmaro-cli"), {"ports"}, folder.path(), environment);
    QCOMPARE(listed.exitCode, 0);
    // With no device to list, "ports" prints nothing and still exits 0.
    QCOMPARE(listed.output, QString());

    const ProgramRun opened =
        runBuiltProgram(QStringLiteral("velmaro-cli"), {"read-clock", "--port", "1"}, folder.path(), environment);
    // Port 1 is named COM1 in the messages, and opening it fails with exit code 2 and both error
    // lines: the port-tagged error, then the explanation.
    QCOMPARE(opened.exitCode, 2);
    QCOMPARE(opened.errors, QStringLiteral("[COM1] VELMARO: Błąd otwarcia portu!\nCOM1: port nie występuje w systemie.\n"));
}

QTEST_GUILESS_MAIN(CliInputSafetyTest)
#include "tst_cli_input_safety.moc"
