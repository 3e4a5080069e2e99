/*
 * Checks ModuleSession operations end to end over a ScriptedDevice and a ManualClock that the
 * tests move. The Fixture scripts the module's answers by command number: soundAnswer gives the
 * normal answers, and Faults replaces them with lost, delayed, altered or extra answers, recording
 * when each answer is due. The session's finished signal fills outcomes and reports, and run()
 * drives the clock until a new outcome appears. Operations are function pointers used as data, so
 * one table can cover programming, reads, clock, PIN and signal polls. Tests check the commands
 * sent and their timing, resends, out-of-step detection, refused input, interruption, abandoning
 * and unplugging.
 */
#include "recording_ui.h"
#include "sample_configuration.h"

#include "config/configuration.h"
#include "config/module_history.h"
#include "config/settings_file.h"
#include "line/communication_log.h"
#include "operations/module_session.h"
#include "operations/module_workflow.h"
#include "operations/operation_scripts.h"
#include "line/records.h"
#include "line/serial_link.h"
#include "operations/signal_value.h"
#include "support/scripted_line.h"

#include <QtTest>

using namespace velmaro;
using Outcome = ModuleSession::Outcome;
using Commands = QList<QByteArray>;
namespace {
// Declared ahead so the Operation alias can name Fixture before its definition.
struct Fixture;
}
using Operation = void (*)(Fixture &);
using Answer = ScriptedDevice::Answer;

using Change = std::function<void(ModuleConfig &)>;
// These let function pointers and std::function values be QTest data columns.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Change)

namespace {

const QByteArray ClockLine = "2009/03/05 08:04:09";

// The module's sound answers: "OK" to every command, the records of its
// settings to "GET", its clock to "U", a reading of 15 to "g".
std::optional<Answer> soundAnswer(const ModuleConfig &held, const QByteArray &command)
{
    // Every branch returns an answer, so callers may dereference the result. Only GET depends on
    // what the module holds.
    if (command == "GET")
        return Answer{settingsAnswer(held)};
    if (command == "U")
        return Answer{ClockLine + "\rOK\r"};
    if (command == "g")
        return Answer{"15,00\rOK\r"};
    return Answer{"OK\r"};
}

// Answers by command number that differ from the sound ones: an empty
// answer is a lost one; a number after '@' delays the answer by that many ms;
// '|' separates further answers to the same command, each timed from its CR.
using Faults = QMap<int, QByteArray>;

// Worked cases: "" gives nullopt (a lost answer). "NOK\r" gives that text with the Answer's
// default delay. "@1950" gives the sound answer after 1950 ms. "OK\r@2400" gives OK after 2400 ms.
// lastIndexOf takes the last '@' as the start of the delay.
std::optional<Answer> scriptedAnswer(const ModuleConfig &held, const QByteArray &fault, const QByteArray &command)
{
    if (fault.isEmpty())
        return std::nullopt;
    const qsizetype at = fault.lastIndexOf('@');
    if (at < 0)
        return Answer{fault};
    const QByteArray bytes = fault.left(at);
    return Answer{bytes.isEmpty() ? soundAnswer(held, command)->bytes : bytes, fault.mid(at + 1).toInt()};
}

// A command with no fault gets exactly its sound answer. Otherwise each '|' part becomes one
// answer and empty parts are dropped: "OK\r|OK\r@100" gives two answers, and "" gives none, so the
// command is lost.
QList<Answer> faultyAnswers(const ModuleConfig &held, const Faults &faults, const QByteArray &command, int number)
{
    if (!faults.contains(number))
        return {*soundAnswer(held, command)};
    QList<Answer> answers;
    for (const QByteArray &fault : faults.value(number).split('|')) {
        if (const std::optional<Answer> answer = scriptedAnswer(held, fault, command))
            answers << *answer;
    }
    return answers;
}

// A session over an in-memory line and a clock the test moves.
struct Fixture {
    // The clock comes first because the device and the session take it. historyFolder is declared
    // before history for the same reason.
    ManualClock clock;
    ScriptedDevice device{clock};
    RecordingUserInterface ui;
    Configuration configuration;
    // The session is given the device and the clock at construction. Reads go through workflow,
    // which is built from the same session.
    ModuleSession session{ui, device, clock};
    // Reads go through the workflow, which fills the configuration.
    QTemporaryDir historyFolder;
    ModuleHistory history{historyFolder.path()};
    ModuleWorkflow workflow{session, configuration, history, ui};
    ModuleConfig held;  // what the module holds and hands back to "GET"
    QList<Outcome> outcomes;
    QList<OperationReport> reports;  // as finished() carried them
    struct Due {
        int command;  // its number from 1
        qint64 atMs;
    };
    // Filled by the script. answersAreCountedNotGuessed checks that no other command starts, and
    // the run does not end, before each of these times.
    QList<Due> answersDue;  // when each answer the module gives arrives

    explicit Fixture(const Faults &faults = {})
    {
        held.simPin = QStringLiteral("7777");
        // A PIN the module takes (the default "????" is refused).
        configuration.edit([](ModuleConfig &values) { values.simPin = QStringLiteral("4321"); });
        // The PIN edit is marked unmodified, so isModified later reports only what the test itself
        // changes.
        configuration.markUnmodified();
        device.setScript([this, faults](const QByteArray &command, int number) -> std::optional<Answer> {
            const QList<Answer> answers = faultyAnswers(held, faults, command, number);
            // Each answer is due at the time the command's script ran plus its own delay.
            for (const Answer &answer : answers)
                answersDue << Due{number, clock.nowMs() + answer.afterMs};
            // The first answer is returned to the device. Extra answers are queued with
            // deliverAfter so that one command can draw several.
            for (qsizetype n = 1; n < answers.size(); ++n)
                device.deliverAfter(answers[n].bytes, answers[n].afterMs);
            if (answers.isEmpty())
                return std::nullopt;
            return answers.first();
        });
        // Every fixture talks on port 1.
        session.setPortNumber(1);
        // Every report carried by finished is recorded, both its outcome and the whole report.
        QObject::connect(&session, &ModuleSession::finished, [this](const OperationReport &report) {
            outcomes << report.outcome;
            reports << report;
        });
    }

    // Runs an operation to its end on the manual clock.
    bool run(Operation operation)
    {
        // Counting from the current size lets one Fixture run several operations. run returns
        // false if the clock gives up before a new outcome.
        const qsizetype before = outcomes.size();
        operation(*this);
        return clock.runUntil([&] { return outcomes.size() > before; });
    }
};

void program(Fixture &f) { f.session.run(programmingScript(f.configuration.values())); }
void read(Fixture &f) { f.workflow.read(); }
// A fixed date, so the command is always "D 2009/3/5 8:4:9", with no zero padding.
void setClock(Fixture &f) { f.session.run(clockSettingScript(QDateTime(QDate(2009, 3, 5), QTime(8, 4, 9)))); }
void readClock(Fixture &f) { f.session.run(clockReadScript()); }
void sendPin(Fixture &f) { f.session.run(pinScript(QStringLiteral("1357"))); }
void pollSignal(Fixture &f) { f.session.run(signalPollScript()); }

// How long a command takes to go out: 10 ms after each character, CR included.
int sendingMs(const QByteArray &command)
{
    // Example: "U" takes 2 pauses and "pass 1234" takes 10, the CR counting as one character.
    return int(command.size() + 1) * SerialLink::CharacterPauseMs;
}

// Every operation waits this long for a quiet line before its first command,
// and again before a resend.
constexpr int QuietMs = SerialLink::QuietMs;

const QString Confirmed = QStringLiteral("Velmaro: Moduł potwierdził przyjęcie ustawień");
const QString ReadEnded = QStringLiteral("Velmaro: Moduł zakończył przesyłanie ustawień");
const QString NoAnswer = QStringLiteral("Velmaro: Brak odpowiedzi z modułu!");
const QString Refused = QStringLiteral("Velmaro: Moduł odmawia dostępu!");
const QString ClockShown = QStringLiteral("Velmaro-Zegar RTC modułu: Data: 2009/03/05   Czas: 08:04:09");
const QString OutOfStepStatus = QStringLiteral("Odpowiedź nie pasuje do polecenia!");

// Builds the out-of-step message for a command name and a reason.
QString outOfStep(const QString &command, const QString &what)
{
    return QStringLiteral("Velmaro: Odpowiedź modułu nie pasuje do polecenia %1: %2. Linia jest rozsynchronizowana, "
                          "więc operację przerwano.")
        .arg(command, what);
}

// The message used whenever a clock read gets no date-and-time line.
const QString NoClockLine = outOfStep(QStringLiteral("U"), QStringLiteral("brak wiersza z datą i czasem"));
const QString NotJustOk = QStringLiteral("zamiast samego „OK” przyszły inne wiersze");

} // namespace

class ModuleSessionTest : public QObject {
    Q_OBJECT

private slots:
    void operations_data();
    void operations();
    void refusedInputSendsNothing_data();
    void refusedInputSendsNothing();
    void programSendsTheConfigurationInOrder_data();
    void programSendsTheConfigurationInOrder();
    void readTakesEveryRecordWhateverComesBetween_data();
    void readTakesEveryRecordWhateverComesBetween();
    void readCountsLinesAndMeasuresTheSilenceBetweenThem();
    void failedReadLeavesTheConfigurationAlone_data();
    void failedReadLeavesTheConfigurationAlone();
    void watchdogIntervalsAreMinimums_data();
    void watchdogIntervalsAreMinimums();
    void charactersArePacedFromTheirHandOver();
    void openFailureIsReportedOnce();
    void secondOperationWhileBusyTouchesNothing();
    void editDuringProgrammingStaysUnsaved();
    void clockIsSetToTheTimeTakenBeforeThePassword();
    void cancelledPasswordLengthensTheNextWatchdog();
    void signalPollKeepsThePortOpenUntilAbandoned();
    void abandonEndsAPollAtOnce();
    void unplugEndsCleanlyAndTheSessionStaysUsable();
    void trafficCanBeObserved();
    void staleBytesNeverAnswer_data();
    void staleBytesNeverAnswer();
    void lateAnswersOfAnEarlierRunNeverPass_data();
    void lateAnswersOfAnEarlierRunNeverPass();
    void answersAreCountedNotGuessed_data();
    void answersAreCountedNotGuessed();
    void floodEndsTheOperationAtOnce();
    void clearedModuleIsSaidOnEveryOtherEnd_data();
    void clearedModuleIsSaidOnEveryOtherEnd();
    void interruptionLeavesNoHalfCommand_data();
    void interruptionLeavesNoHalfCommand();
    void secondInterruptionEndsAtOnce();
    void signalValue_data();
    void signalValue();
};

void ModuleSessionTest::operations_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<Commands>("commands");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("endsAtMs");  // on the manual clock; -1: not looked at

    const QByteArray pass = "pass 1234";
    const QByteArray date = "D 2009/3/5 8:4:9";
    const QByteArray pin = "PIN\t1357";
    const int passMs = sendingMs(pass);

    // The expected end time is the quiet wait plus the send of "U"; the sound answer adds no
    // further delay to the run.
    QTest::newRow("read clock") << &readClock << Faults{} << Outcome::Confirmed << Commands{"U"}
                                << QStringList{ClockShown} << "Zakończono!" << QuietMs + sendingMs("U");
    QTest::newRow("clock read answered by OK alone is no clock")
        << &readClock << Faults{{1, "OK\r"}} << Outcome::OutOfStep << Commands{"U"} << QStringList{NoClockLine}
        << OutOfStepStatus << -1;
    QTest::newRow("clock read answered by a record is no clock")
        << &readClock << Faults{{1, "A01\t601\rOK\r"}} << Outcome::OutOfStep << Commands{"U"}
        << QStringList{NoClockLine} << OutOfStepStatus << -1;
    QTest::newRow("two clock lines: one is another answer's")
        << &readClock << Faults{{1, ClockLine + '\r' + ClockLine + "\rOK\r"}} << Outcome::OutOfStep << Commands{"U"}
        << QStringList{outOfStep("U", "przed datą i czasem przyszły inne wiersze")} << OutOfStepStatus << -1;
    QTest::newRow("clock cut to the year's start")
        << &readClock << Faults{{1, "20\rOK\r"}} << Outcome::OutOfStep << Commands{"U"}
        << QStringList{"Velmaro: Moduł przysłał niepoprawny czas: 20"} << "Niepoprawny czas!" << -1;
    QTest::newRow("clock beyond every range")
        << &readClock << Faults{{1, "2026/13/45 25:61:99\rOK\r"}} << Outcome::OutOfStep << Commands{"U"}
        << QStringList{"Velmaro: Moduł przysłał niepoprawny czas: 2026/13/45 25:61:99"} << "Niepoprawny czas!" << -1;
    // All three sends are lost. Each costs a quiet wait, its send and a 2000 ms watchdog, so the
    // run ends at three times that sum.
    QTest::newRow("silent module: U three times, 2000 ms after each and a quiet line")
        << &readClock << Faults{{1, ""}, {2, ""}, {3, ""}} << Outcome::NoAnswer << Commands{"U", "U", "U"}
        << QStringList{NoAnswer} << "Minął czas odpowiedzi z modułu!" << 3 * (QuietMs + sendingMs("U") + 2000);
    QTest::newRow("set clock") << &setClock << Faults{} << Outcome::Confirmed << Commands{pass, date}
                               << QStringList{Confirmed} << "Zakończono!" << QuietMs + passMs + sendingMs(date);
    // The module answers 1950 ms after the CR reached it, 10 ms before the last pause ends.
    QTest::newRow("answer at 1950 ms is taken, nothing resent")
        << &setClock << Faults{{2, "@1950"}} << Outcome::Confirmed << Commands{pass, date} << QStringList{Confirmed}
        << "Zakończono!" << QuietMs + passMs + sendingMs(date) - SerialLink::CharacterPauseMs + 1950;
    // Only the second command is lost, so the date is sent twice and the second copy is answered.
    QTest::newRow("no answer in 2000 ms: the same command again")
        << &setClock << Faults{{2, ""}} << Outcome::Confirmed << Commands{pass, date, date}
        << QStringList{Confirmed} << "Zakończono!" << -1;
    QTest::newRow("refused password: nothing more is sent")
        << &setClock << Faults{{1, "NOK\r"}} << Outcome::Refused << Commands{pass} << QStringList{Refused}
        << "Odmowa dostępu!" << QuietMs + passMs;
    // ERR followed by OK is still an error, never a confirmation.
    QTest::newRow("module error is no confirmation")
        << &setClock << Faults{{2, "ERR code = 042\rOK\r"}} << Outcome::ModuleError << Commands{pass, date}
        << QStringList{"Velmaro-Error: Moduł zwrócił błąd 042"} << "Błąd!" << -1;
    QTest::newRow("error then refusal: one message")
        << &setClock << Faults{{2, "ERR code = 007\rNOK\r"}} << Outcome::ModuleError << Commands{pass, date}
        << QStringList{"Velmaro-Error: Moduł zwrócił błąd 007"} << "Błąd!" << -1;
    // An acknowledgement must be the OK line alone. Any other line before it, or text after it
    // such as "OKAY", makes the answer out of step.
    QTest::newRow("a clock line before the OK to a write is out of step")
        << &setClock << Faults{{2, ClockLine + "\rOK\r"}} << Outcome::OutOfStep << Commands{pass, date}
        << QStringList{outOfStep("D", NotJustOk)} << OutOfStepStatus << -1;
    QTest::newRow("a record before the OK to the password is out of step, the password unsaid")
        << &setClock << Faults{{1, "A01\t601\rOK\r"}} << Outcome::OutOfStep << Commands{pass}
        << QStringList{outOfStep("pass", NotJustOk)} << OutOfStepStatus << -1;
    QTest::newRow("an acknowledgement is exactly OK")
        << &setClock << Faults{{2, "OKAY\r"}} << Outcome::OutOfStep << Commands{pass, date}
        << QStringList{outOfStep("D", NotJustOk)} << OutOfStepStatus << -1;
    // Empty lines are skipped, so the OK after them still confirms.
    QTest::newRow("empty lines before the OK are nothing")
        << &setClock << Faults{{2, "\r\rOK\r"}} << Outcome::Confirmed << Commands{pass, date}
        << QStringList{Confirmed} << "Zakończono!" << -1;
    QTest::newRow("send PIN") << &sendPin << Faults{} << Outcome::Confirmed << Commands{pass, pin}
                              << QStringList{Confirmed} << "Zakończono!" << -1;
    // Faults count commands across the whole run: command 1 (pass) and commands 3 and 4 (the PIN
    // and its resend) are lost.
    QTest::newRow("PIN exchange inherits the password's expiries")
        << &sendPin << Faults{{1, ""}, {3, ""}, {4, ""}} << Outcome::NoAnswer << Commands{pass, pass, pin, pin}
        << QStringList{NoAnswer} << "Minął czas odpowiedzi z modułu!" << -1;
    // CLEAR waits 3000 ms. Only the first send of pass and the two resends of CLEAR wait for a
    // quiet line, which gives three quiet waits in the end time.
    QTest::newRow("CLEAR unanswered: three times at 3000 ms, no T01")
        << &program << Faults{{2, ""}, {3, ""}, {4, ""}} << Outcome::NoAnswer << Commands{pass, "CLEAR", "CLEAR", "CLEAR"}
        << QStringList{NoAnswer + "\nPamięć modułu mogła zostać wyczyszczona: moduł trzeba zaprogramować ponownie."}
        << "Minął czas odpowiedzi z modułu!" << 3 * QuietMs + passMs + 3 * (sendingMs("CLEAR") + 3000);
    // In a signal poll, "20,00" is a reading and not the start of a date. The status is left at
    // the polling text and no message is shown.
    QTest::newRow("signal reading of 20 is a reading")
        << &pollSignal << Faults{{1, "20,00\rOK\r"}} << Outcome::Confirmed << Commands{"g"} << QStringList{}
        << "Odczyt siły sygnału..." << QuietMs + sendingMs("g");
    QTest::newRow("signal answered without a reading")
        << &pollSignal << Faults{{1, "OK\r"}} << Outcome::OutOfStep << Commands{"g"}
        << QStringList{outOfStep("g", "brak odczytu sygnału")} << OutOfStepStatus << -1;
    // 300 bytes with no CR never close an answer. The resend still gets the sound answer.
    QTest::newRow("unterminated answer does not spoil the resend")
        << &readClock << Faults{{1, QByteArray(300, 'x')}} << Outcome::Confirmed << Commands{"U", "U"}
        << QStringList{ClockShown} << "Zakończono!" << -1;
}

// Each row runs one operation from a fresh Fixture and checks the outcome, commands, messages,
// status and, where given, the end time.
void ModuleSessionTest::operations()
{
    QFETCH(Operation, operation);
    QFETCH(Faults, faults);
    QFETCH(Outcome, outcome);
    QFETCH(Commands, commands);
    QFETCH(QStringList, messages);
    QFETCH(QString, status);
    QFETCH(int, endsAtMs);

    Fixture f(faults);
    QVERIFY(f.run(operation));
    QCOMPARE(f.outcomes, QList<Outcome>{outcome});
    QCOMPARE(f.device.commands(), commands);
    QCOMPARE(f.ui.messages, messages);
    QCOMPARE(f.ui.status, status);
    // Only a signal poll keeps the port open for the next one.
    const bool keepsPort = operation == &pollSignal && outcome == Outcome::Confirmed;
    QCOMPARE(f.ui.portIndicator, keepsPort);
    QCOMPARE(f.device.io().isOpen(), keepsPort);
    QVERIFY(!f.ui.progressVisible);
    QVERIFY(!f.session.isBusy());
    // endsAtMs of -1 skips the timing check.
    if (endsAtMs >= 0)
        QCOMPARE(f.clock.nowMs(), endsAtMs);
    // Nothing comes after the end.
    f.clock.advance(10000);
    // After 10 s more of manual time nothing new may show up: no late message and no resend.
    QCOMPARE(f.ui.messages, messages);
    QCOMPARE(f.device.commands().size(), commands.size());
}

void ModuleSessionTest::refusedInputSendsNothing_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("password");  // given at the prompt
    QTest::addColumn<int>("prompts");
    QTest::addColumn<QString>("message");

    // A change that leaves the configuration as it is.
    const Change none = [](ModuleConfig &) {};
    const QString pinRule = QStringLiteral("Velmaro: PIN musi mieć od 4 do 8 cyfr (0-9) - nic nie wysłano do modułu.");
    // Builds the refusal for a control character: 13 is CR, 10 is LF and 9 is TAB.
    const auto control = [](const QString &field, int code) {
        return QStringLiteral("Velmaro: %1 zawiera znak sterujący (kod %2) - dozwolone są tylko znaki widoczne i "
                              "odstęp; nic nie wysłano do modułu.")
            .arg(field)
            .arg(code);
    };
    // Bad PINs and bad configuration fields are refused before any prompt (0 prompts). A bad
    // access password is refused only once it has been typed (1 prompt).
    QTest::newRow("default PIN") << Operation([](Fixture &f) { f.session.run(pinScript(QStringLiteral("????"))); })
                                 << none << "1234" << 0 << pinRule;
    QTest::newRow("PIN with a letter") << Operation([](Fixture &f) { f.session.run(pinScript(QStringLiteral("12a4"))); })
                                       << none << "1234" << 0 << pinRule;
    QTest::newRow("PIN with a command after a CR")
        << Operation([](Fixture &f) { f.session.run(pinScript(QStringLiteral("4321\rCLEAR"))); }) << none << "1234"
        << 0 << control("PIN", 13);
    QTest::newRow("access password with a command after a CR")
        << &setClock << none << "1234\rCLEAR" << 1 << control("Hasło dostępu", 13);
    QTest::newRow("access password with a LF") << Operation(&read) << none << "1234\n" << 1 << control("Hasło dostępu", 10);
    QTest::newRow("new module password with a TAB")
        << &program << Change([](ModuleConfig &values) { values.modulePassword = QStringLiteral("ab\tc"); }) << "1234"
        << 0 << control("Nowe hasło modułu", 9);
    // Refused before "CLEAR", not after it.
    QTest::newRow("phone number with a CR")
        << &program << Change([](ModuleConfig &values) { values.subscriber(3).phoneNumber = QStringLiteral("+48\rCLEAR"); })
        << "1234" << 0
        << QStringLiteral("Velmaro: Ustawienia wysyłane poleceniem A03 zawierają znak końca wiersza, więc moduł "
                          "wziąłby je za dwa polecenia - nic nie wysłano do modułu.");
}

// A refused operation never opens the port and leaves the session idle, with exactly one message.
void ModuleSessionTest::refusedInputSendsNothing()
{
    QFETCH(Operation, operation);
    QFETCH(Change, change);
    QFETCH(QString, password);
    QFETCH(int, prompts);
    QFETCH(QString, message);

    Fixture f;
    f.configuration.edit(change);
    f.ui.password = password;
    QVERIFY(f.run(operation));
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::InputRefused});
    QCOMPARE(f.ui.passwordPrompts, prompts);
    QCOMPARE(f.ui.messages, QStringList{message});
    // sent() stays empty, so not even the first character of a command went out.
    QVERIFY(f.device.sent().isEmpty());
    QVERIFY(!f.device.io().isOpen());
    QVERIFY(!f.ui.portIndicator);
    QVERIFY(!f.session.isBusy());
}

void ModuleSessionTest::programSendsTheConfigurationInOrder_data()
{
    QTest::addColumn<QStringList>("reactionCodes");  // rows 1.. as far as given
    QTest::addColumn<QList<int>>("sentRows");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<int>("lastProgress");

    // The last progress value is 79 without a new module password and 80 with one, so setting the
    // password seems to add one step.
    QTest::newRow("empty table, no new password") << QStringList{} << QList<int>{} << QString() << 79;
    QTest::newRow("rows 3 and 10, new password")
        << QStringList{"0", "0", "3", "0", "0", "0", "0", "0", "0", "1"} << QList<int>{3, 10} << QStringLiteral("9876")
        << 80;
    // Rows 1 ("x"), 2 (empty) and 6 ("2") are sent. "-1", " 0 " and "0.0" are not.
    QTest::newRow("text reactions are sent, numbers not above 0 are not")
        << QStringList{"x", "", "-1", " 0 ", "0.0", "2"} << QList<int>{1, 2, 6} << QString() << 79;
}

void ModuleSessionTest::programSendsTheConfigurationInOrder()
{
    QFETCH(QStringList, reactionCodes);
    QFETCH(QList<int>, sentRows);
    QFETCH(QString, newPassword);
    QFETCH(int, lastProgress);

    Fixture f;
    fillSample(f.configuration);
    // The table is reset before the edit, so rows after the given ones keep their reset values and
    // are not sent.
    f.configuration.resetReactionTable();
    f.configuration.edit([&](ModuleConfig &values) {
        values.modulePassword = newPassword;
        for (int row = 1; row <= reactionCodes.size(); ++row) {
            values.reaction(row) = {QStringLiteral("21"), reactionCodes[row - 1], QStringLiteral("1"),
                                    QStringLiteral("SMS %1").arg(row)};
        }
    });

    // fillSample and the edit leave the configuration modified, and this must still hold after
    // programming.
    QVERIFY(f.configuration.isModified());
    QVERIFY(f.run(&program));
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::Confirmed});
    // The module got the settings; no file did, so they stay unsaved.
    QVERIFY(f.configuration.isModified());
    QCOMPARE(f.ui.messages, QStringList{Confirmed});
    QCOMPARE(f.ui.status, QStringLiteral("Zakończono!"));
    QVERIFY(!f.ui.portIndicator);
    QVERIFY(!f.ui.progressVisible);
    QCOMPARE(f.ui.progressMaximum, 81);
    // 7 after the test times, 9 after the special functions, 72 after the
    // table (every row counts, sent or not), then the subscribers.
    const QList<int> &progress = f.ui.progressValues;
    // Two progress steps separate 7 from 9, and 63 steps separate 9 from 72, one per table row
    // whether it was sent or not.
    QCOMPARE(progress.indexOf(7) + 2, progress.indexOf(9));
    QCOMPARE(progress.indexOf(9) + 63, progress.indexOf(72));
    QVERIFY(progress.contains(lastProgress));
    QVERIFY(!progress.contains(lastProgress + 1));
    // The table-programming status shows only if at least one row is sent.
    QVERIFY(f.ui.calls.contains("status Programowanie tabeli reakcji...") == !sentRows.isEmpty());
    // The commands must match, in order, the sequence programmingSequence builds for these values
    // and rows.
    QCOMPARE(f.device.commands(), programmingSequence(f.configuration.values(), sentRows));
}

void ModuleSessionTest::readTakesEveryRecordWhateverComesBetween_data()
{
    QTest::addColumn<QByteArray>("before");   // lines ahead of the records
    QTest::addColumn<int>("dropped");         // records left out, from the third on
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("message");

    // The before bytes are put ahead of the records in the GET answer. dropped removes that many
    // lines, starting from the third.
    QTest::newRow("whole") << QByteArray() << 0 << Outcome::Confirmed << ReadEnded;
    QTest::newRow("clock lookalikes") << QByteArray(ClockLine + "\r20,00\r") << 0 << Outcome::Confirmed << ReadEnded;
    QTest::newRow("signal lookalikes and junk") << QByteArray("15,00\rxx junk\r\r") << 0 << Outcome::Confirmed
                                                << ReadEnded;
    QTest::newRow("three records lost") << QByteArray() << 3 << Outcome::Incomplete
                                        << QStringLiteral("Velmaro: Moduł zakończył przesyłanie ustawień, ale "
                                                          "brakuje 3 z 81 rekordów!");
}

void ModuleSessionTest::readTakesEveryRecordWhateverComesBetween()
{
    QFETCH(QByteArray, before);
    QFETCH(int, dropped);
    QFETCH(Outcome, outcome);
    QFETCH(QString, message);

    Fixture f;
    Configuration sample;
    fillSample(sample);
    f.held = sample.values();
    // The answer is split at its CRs, the dropped lines are cut out, and the rest is joined again
    // with CR.
    QList<QByteArray> lines = settingsAnswer(f.held).split('\r');
    lines.remove(2, dropped);
    // This script replaces the Fixture's own and answers only with GET or OK, so the Faults path
    // is not used here.
    f.device.setScript([&](const QByteArray &command, int) {
        return command == "GET" ? std::optional(Answer{before + lines.join('\r')}) : std::optional(Answer{"OK\r"});
    });

    QVERIFY(f.run(&read));
    QCOMPARE(f.outcomes, QList<Outcome>{outcome});
    QCOMPARE(f.ui.messages, QStringList{message});
    // Only a whole read leaves nothing to save.
    QCOMPARE(f.configuration.isModified(), dropped > 0);
    // A whole read must reproduce the sample exactly, as compared through encodeSettings.
    if (dropped == 0) {
        QCOMPARE(encodeSettings(f.configuration.values()), encodeSettings(sample.values()));
    } else {
        // Subscribers 3 to 5 keep their defaults; everything else was read.
        QCOMPARE(f.configuration.values().subscriber(3).phoneNumber, ModuleConfig().subscriber(3).phoneNumber);
        QCOMPARE(f.configuration.values().subscriber(1).phoneNumber, sample.values().subscriber(1).phoneNumber);
    }
}

void ModuleSessionTest::readCountsLinesAndMeasuresTheSilenceBetweenThem()
{
    // The records come 1500 ms apart, far longer in all than one interval.
    Fixture f;
    // These are the lines the module would send for its held settings. The script gives no answer
    // to GET, so the test delivers them itself.
    const QList<QByteArray> lines = settingsAnswer(f.held).split('\r');
    f.device.setScript([](const QByteArray &command, int) {
        return command == "GET" ? std::nullopt : std::optional(Answer{"OK\r"});
    });
    read(f);
    // Moves to the end of GET's send: quiet wait, password and GET.
    f.clock.advance(QuietMs + sendingMs("pass 1234") + sendingMs("GET"));
    // Ten lines come 1500 ms apart, 15 s in all. The session stays busy, because each line
    // restarts the watchdog.
    for (const QByteArray &line : lines.mid(0, 10)) {
        f.clock.advance(1500);
        f.device.deliver(line + '\r');
    }
    QCOMPARE(f.device.commands(), (Commands{"pass 1234", "GET"}));
    QCOMPARE(f.ui.progressValue, 10);
    QVERIFY(f.session.isBusy());

    // Then silence: the whole interval after the last line and a quiet line, and GET goes out again.
    const qsizetype sent = f.device.sent().size();
    // Only the full 2000 ms of silence after the last line plus a quiet wait starts the resend: 1
    // ms earlier nothing has gone out.
    f.clock.advance(1999 + QuietMs);
    QCOMPARE(f.device.sent().size(), sent);
    f.clock.advance(1);
    QCOMPARE(f.device.sent().size(), sent + 1);
    // Once GET's send ends, the resent GET appears as a whole command.
    f.clock.advance(sendingMs("GET"));
    QCOMPARE(f.device.commands(), (Commands{"pass 1234", "GET", "GET"}));
}

void ModuleSessionTest::failedReadLeavesTheConfigurationAlone_data()
{
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("refused") << Faults{{1, "NOK\r"}} << Outcome::Refused;
    // The A01 record comes before the ERR and must still not be applied.
    QTest::newRow("error among the records") << Faults{{2, "A01\t601\rERR code = 042\rOK\r"}} << Outcome::ModuleError;
    // GET is lost on its first send and on both resends.
    QTest::newRow("silent") << Faults{{2, ""}, {3, ""}, {4, ""}} << Outcome::NoAnswer;
}

void ModuleSessionTest::failedReadLeavesTheConfigurationAlone()
{
    QFETCH(Faults, faults);
    QFETCH(Outcome, outcome);

    Fixture f(faults);
    fillSample(f.configuration);
    const QByteArray before = encodeSettings(f.configuration.values());
    QVERIFY(f.run(&read));
    QCOMPARE(f.outcomes, QList<Outcome>{outcome});
    // A failed read keeps the configuration unchanged and its modified flag, and shows one
    // message.
    QCOMPARE(encodeSettings(f.configuration.values()), before);
    QVERIFY(f.configuration.isModified());
    QCOMPARE(f.ui.messages.size(), 1);
}

void ModuleSessionTest::watchdogIntervalsAreMinimums_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("lostCommand");
    QTest::addColumn<int>("intervalMs");

    // In programming, command 1 is the password, 2 is CLEAR and 3 is the first test time. Only
    // CLEAR waits 3000 ms.
    QTest::newRow("password") << &program << 1 << 2000;
    QTest::newRow("CLEAR") << &program << 2 << 3000;
    QTest::newRow("first test time") << &program << 3 << 2000;
    QTest::newRow("clock read") << &readClock << 1 << 2000;
}

void ModuleSessionTest::watchdogIntervalsAreMinimums()
{
    QFETCH(Operation, operation);
    QFETCH(int, lostCommand);
    QFETCH(int, intervalMs);

    // The resend follows the whole interval after the lost command's last character.
    Fixture f({{lostCommand, ""}});
    QVERIFY(f.run(operation));
    const QList<ScriptedDevice::SentByte> &sent = f.device.sent();
    int crs = 0;
    qint64 lostEndNs = -1;
    qint64 resentNs = -1;
    // Counts CRs to find when the lost command's CR went out, then takes the first byte sent after
    // it, which starts the resend.
    for (const ScriptedDevice::SentByte &byte : sent) {
        if (crs == lostCommand && resentNs < 0)
            resentNs = byte.atNs;
        if (byte.value == '\r' && ++crs == lostCommand)
            lostEndNs = byte.atNs;
    }
    // The answer is awaited once the last pause after the CR has passed; the
    // resend waits for a quiet line.
    QCOMPARE(resentNs - lostEndNs, qint64(SerialLink::CharacterPauseMs + intervalMs + QuietMs) * ManualClock::NsPerMs);
}

void ModuleSessionTest::charactersArePacedFromTheirHandOver()
{
    Fixture f;
    QVERIFY(f.run(&readClock));
    const QList<ScriptedDevice::SentByte> &sent = f.device.sent();
    QCOMPARE(sent.size(), 2);
    // "U\r" is two bytes, one CharacterPauseMs apart.
    QCOMPARE(sent[1].atNs - sent[0].atNs, qint64(SerialLink::CharacterPauseMs) * ManualClock::NsPerMs);
}

void ModuleSessionTest::openFailureIsReportedOnce()
{
    Fixture f;
    // The device can no longer be opened.
    f.device.setMissing(true);
    QVERIFY(f.run(&program));
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::PortFailure});
    // The password is asked for first, then the open fails: one red mark and one error message.
    QCOMPARE(f.ui.calls, (QStringList{"password?", "red", "message error VELMARO: Błąd otwarcia portu!"}));
    QVERIFY(f.device.sent().isEmpty());
}

void ModuleSessionTest::secondOperationWhileBusyTouchesNothing()
{
    Fixture f;
    // Hold leaves the password prompt open, so the read stays busy and sends nothing.
    f.ui.passwordAnswer = RecordingUserInterface::PasswordAnswer::Hold;
    read(f);
    QVERIFY(f.session.isBusy());

    // Refused: its report says so, but no run ends, since none started.
    QList<OperationReport> refused;
    // Both readClock and the explicit run are refused while busy. Each refusal only sets the busy
    // status.
    readClock(f);
    f.session.run(settingsReadScript(), [&](const OperationReport &report) { refused << report; },
                  QStringLiteral("1234"));
    // A refused run emits no finished, so outcomes stays empty.
    QVERIFY(f.outcomes.isEmpty());
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().outcome, Outcome::Busy);
    QCOMPARE(f.ui.calls, (QStringList{"password?", "status Trwa inna operacja z modułem - poczekaj na jej zakończenie!",
                                      "status Trwa inna operacja z modułem - poczekaj na jej zakończenie!"}));
    // The running operation is still the held read.
    QCOMPARE(f.session.runningOperation(), std::optional(OperationKind::Read));

    // Giving the held password lets the read go on to its normal confirmation, unaffected by the
    // refusals.
    f.ui.heldPassword(QStringLiteral("1234"));
    QVERIFY(f.clock.runUntil([&] { return f.outcomes.size() == 1; }));
    QCOMPARE(f.outcomes.last(), Outcome::Confirmed);
    QCOMPARE(f.device.commands(), (Commands{"pass 1234", "GET"}));
}

void ModuleSessionTest::editDuringProgrammingStaysUnsaved()
{
    Fixture f;
    f.ui.passwordAnswer = RecordingUserInterface::PasswordAnswer::Hold;
    program(f);
    // An edit made while programming is under way.
    f.configuration.editSmsText(1, QStringLiteral("typed while it went out"));

    f.ui.heldPassword(QStringLiteral("1234"));
    QVERIFY(f.clock.runUntil([&] { return !f.outcomes.isEmpty(); }));
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::Confirmed});
    // After the confirmed programming the edit is still unsaved.
    QVERIFY(f.configuration.isModified());
}

void ModuleSessionTest::clockIsSetToTheTimeTakenBeforeThePassword()
{
    Fixture f;
    f.ui.passwordAnswer = RecordingUserInterface::PasswordAnswer::Hold;
    setClock(f);
    // 1100 ms pass at the prompt.
    f.clock.advance(1100);
    f.ui.heldPassword(QStringLiteral("1234"));
    QVERIFY(f.clock.runUntil([&] { return !f.outcomes.isEmpty(); }));
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::Confirmed});
    QCOMPARE(f.ui.passwordPrompts, 1);
    // The date sent is the one given to the script, not the time when the password was given. Only
    // one prompt is shown.
    QCOMPARE(f.device.commands(), (Commands{"pass 1234", "D 2009/3/5 8:4:9"}));
}

void ModuleSessionTest::cancelledPasswordLengthensTheNextWatchdog()
{
    // Command 1 is lost, and this applies to the first command sent in any of the runs below.
    Fixture f({{1, ""}});
    f.ui.passwordAnswer = RecordingUserInterface::PasswordAnswer::Cancel;
    QVERIFY(f.run(&program));
    QVERIFY(f.run(&sendPin));
    QCOMPARE(f.outcomes, (QList<Outcome>{Outcome::Cancelled, Outcome::Cancelled}));
    QCOMPARE(f.ui.calls, (QStringList{"password?", "password?"}));
    // Cancelled at the prompt, neither run opens the port.
    QCOMPARE(f.device.opens(), 0);

    // The next password exchange waits 3000 ms for its answer.
    f.ui.passwordAnswer = RecordingUserInterface::PasswordAnswer::Give;
    f.session.run(clockSettingScript(QDateTime::currentDateTime()));
    // "pass 1234\r" is 10 bytes. Through 2999 ms of waiting plus the quiet wait no more is sent,
    // and 1 ms later the resend's first byte goes out: this exchange waits 3000 ms.
    f.clock.advance(QuietMs + sendingMs("pass 1234") + 2999 + QuietMs);
    QCOMPARE(f.device.sent().size(), 10);
    f.clock.advance(1);
    QCOMPARE(f.device.sent().size(), 11);
}

void ModuleSessionTest::signalPollKeepsThePortOpenUntilAbandoned()
{
    Fixture f;
    QVERIFY(f.run(&pollSignal));
    // The second poll reuses the port left open by the first.
    QVERIFY(f.run(&pollSignal));
    QCOMPARE(f.reports.size(), 2);
    QCOMPARE(f.reports.last().kind, OperationKind::SignalPoll);
    QCOMPARE(f.reports.last().signalReading, std::optional<QString>(QStringLiteral("15,00")));
    QCOMPARE(f.ui.status, QStringLiteral("Odczyt siły sygnału..."));
    QVERIFY(f.ui.portIndicator);
    QVERIFY(f.ui.messages.isEmpty());

    // abandon closes the port and turns off the indicator without reporting a new outcome.
    f.session.abandon();
    QVERIFY(!f.ui.portIndicator);
    QVERIFY(!f.device.io().isOpen());
    QCOMPARE(f.outcomes.size(), 2);
    QCOMPARE(f.device.commands(), (Commands{"g", "g"}));
}

void ModuleSessionTest::abandonEndsAPollAtOnce()
{
    // Abandoned while "g" goes out: its CR still goes, at once.
    Fixture f({{1, ""}});
    pollSignal(f);
    // After the quiet wait only "g" has gone out, not yet its CR.
    f.clock.advance(QuietMs);
    QCOMPARE(f.device.sent().size(), 1);

    // abandon sends the CR at once and ends the run as Abandoned, with no reading.
    f.session.abandon();
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::Abandoned});
    QVERIFY(!f.reports.first().signalReading);
    QCOMPARE(f.device.commands(), Commands{"g"});
    QVERIFY(!f.session.isBusy());
    QVERIFY(!f.ui.portIndicator);
    // After 10 s more, no watchdog message and no resend may appear.
    f.clock.advance(10000);
    QVERIFY2(f.ui.messages.isEmpty(), "no watchdog may fire after abandoning");
    QCOMPARE(f.device.commands(), Commands{"g"});
}

void ModuleSessionTest::unplugEndsCleanlyAndTheSessionStaysUsable()
{
    // The cable is pulled while the fifth command waits for its answer.
    Fixture f({{5, ""}});
    program(f);
    // Waits until five commands have gone out; the fifth gets no answer.
    QVERIFY(f.clock.runUntil([&] { return f.device.commands().size() == 5; }));
    // Pulling the cable ends the run at once as Unplugged, closes the port and shows one message.
    f.device.pull();
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::Unplugged});
    QCOMPARE(f.ui.messages.size(), 1);
    QVERIFY(f.ui.messages.first().startsWith(
        "Velmaro: Połączenie z modułem zostało przerwane - port przestał działać!\nPamięć modułu została wyczyszczona"));
    QCOMPARE(f.ui.status, QStringLiteral("Port odłączony!"));
    QVERIFY(!f.ui.portIndicator);
    QVERIFY(!f.ui.progressVisible);
    QVERIFY(!f.device.io().isOpen());

    // After the pull, a sound module again answers a clock read normally.
    f.device.setScript([&](const QByteArray &command, int) { return soundAnswer(f.held, command); });
    QVERIFY(f.run(&readClock));
    QCOMPARE(f.outcomes.last(), Outcome::Confirmed);
}

void ModuleSessionTest::trafficCanBeObserved()
{
    Fixture f;
    QList<QByteArray> traffic;
    // commandSent reports a command with its CR, and lineReceived reports a line without it.
    connect(&f.session.link(), &SerialLink::commandSent, &f.session,
            [&](const QByteArray &bytes) { traffic << "> " + bytes; });
    connect(&f.session.link(), &SerialLink::lineReceived, &f.session,
            [&](const QByteArray &line) { traffic << "< " + line; });
    QVERIFY(f.run(&readClock));
    QVERIFY(f.run(&setClock));
    // Both runs appear on one stream in send-and-receive order.
    QCOMPARE(traffic, (QList<QByteArray>{"> U\r", "< " + ClockLine, "< OK", "> pass 1234\r", "< OK", "> D 2009/3/5 8:4:9\r", "< OK"}));
    // The session's own trace has them too, each under its operation.
    const QList<TraceLine> &trace = f.session.log().entries();
    QCOMPARE(trace.size(), traffic.size());
    QVERIFY(trace.first().sent);
    QCOMPARE(trace.first().text, QStringLiteral("U\r"));
    QCOMPARE(trace.first().operation, QStringLiteral("Odczyt zegara"));
}

// Bytes the module sends unasked, by the time they arrive (ms from the start).
using Unprompted = QMap<int, QByteArray>;

// Record lines a module still sends from an earlier "GET", one every 100 ms.
Unprompted trailingRecords(int forMs)
{
    Unprompted lines;
    // One line every 100 ms, tagged E10 to E59 and then from E10 again: at 0 ms it is E10, at 4900
    // ms E59, at 5000 ms E10.
    for (int at = 0; at < forMs; at += 100)
        lines.insert(at, "E" + QByteArray::number(10 + at / 100 % 50) + "\t21\t1\t1\tstale\r");
    return lines;
}

void ModuleSessionTest::staleBytesNeverAnswer_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<Unprompted>("unprompted");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<Commands>("commands");
    QTest::addColumn<bool>("dropsSome");

    const QByteArray pass = "pass 1234";
    const QByteArray date = "D 2009/3/5 8:4:9";
    // The password goes out after the quiet line, its CR 90 ms later; the
    // watchdog runs from 10 ms after that.
    const int passCrMs = QuietMs + sendingMs(pass) - SerialLink::CharacterPauseMs;
    // Takes the password's CR, the last pause and the 2000 ms watchdog: the first copy expires
    // here.
    const int firstExpiryMs = passCrMs + SerialLink::CharacterPauseMs + 2000;

    // Ten stale records, then an OK at 1000 ms, all before the password is answered with NOK.
    Unprompted tailThenOk = trailingRecords(1000);
    tailThenOk.insert(1000, "OK\r");
    QTest::newRow("records trailing from an earlier GET, then a wrong password")
        << Operation(&read) << Faults{{1, "NOK\r"}} << tailThenOk << Outcome::Refused << Commands{pass} << true;
    // Records keep coming for 1000 ms past QuietBoundMs, so the line is never quiet: the run ends
    // LineBusy without sending anything.
    QTest::newRow("a module that never stops talking gets no command")
        << Operation(&read) << Faults{} << trailingRecords(SerialLink::QuietBoundMs + 1000) << Outcome::LineBusy << Commands{}
        << true;
    // This OK arrives 30 ms into the password's send and must not count as its answer.
    QTest::newRow("an OK while the password goes out is no answer to it")
        << &setClock << Faults{{1, "NOK\r"}} << Unprompted{{QuietMs + 30, "OK\r"}} << Outcome::Refused
        << Commands{pass} << true;
    // The first "U" is answered after 2100 ms, past its watchdog. That answer is dropped and the
    // resend's is taken.
    QTest::newRow("a late answer after a timeout is dropped, the resend's answer taken")
        << &readClock << Faults{{1, "@2100"}} << Unprompted{} << Outcome::Confirmed << Commands{"U", "U"} << true;
    // The first send's OK comes while the resend goes out and answers the step; the module then refusing the
    // resend leaves it unknown what it holds.
    QTest::newRow("a first answer arriving during the resend answers it; a refused resend ends out of step")
        << &setClock << Faults{{1, "OK\r@" + QByteArray::number(firstExpiryMs + QuietMs + 40 - passCrMs)}, {2, "NOK\r"}}
        << Unprompted{} << Outcome::OutOfStep << Commands{pass, pass} << true;
    // The first send's OK answers the step; the resend's own, later, must not
    // answer the next command, which the module refuses.
    QTest::newRow("the resend's answer cannot land on the next command")
        << &setClock << Faults{{1, "OK\r@2400"}, {2, "OK\r@1000"}, {3, "NOK\r@1500"}} << Unprompted{}
        << Outcome::Refused << Commands{pass, pass, date} << true;
}

void ModuleSessionTest::staleBytesNeverAnswer()
{
    QFETCH(Operation, operation);
    QFETCH(Faults, faults);
    QFETCH(Unprompted, unprompted);
    QFETCH(Outcome, outcome);
    QFETCH(Commands, commands);
    QFETCH(bool, dropsSome);

    Fixture f(faults);
    fillSample(f.configuration);
    const QByteArray before = encodeSettings(f.configuration.values());
    // The operation starts first, and the unprompted bytes are then timed from that moment.
    operation(f);
    // Each key is the delay in ms, each value the bytes delivered.
    for (auto line = unprompted.cbegin(); line != unprompted.cend(); ++line)
        f.device.deliverAfter(line.value(), line.key());
    QVERIFY(f.clock.runUntil([&] { return !f.outcomes.isEmpty(); }));

    QCOMPARE(f.outcomes, QList<Outcome>{outcome});
    QCOMPARE(f.device.commands(), commands);
    // A confirmed read or write shows no message, a clock read always shows one, and any other
    // outcome shows exactly one.
    QCOMPARE(f.ui.messages.size(), operation == &readClock || outcome != Outcome::Confirmed ? 1 : 0);
    if (outcome != Outcome::Confirmed)
        QCOMPARE(encodeSettings(f.configuration.values()), before);
    const QList<TraceLine> &trace = f.session.log().entries();
    // Each row expects at least one trace line marked as dropped.
    QCOMPARE(std::any_of(trace.begin(), trace.end(), [](const TraceLine &line) { return line.dropped; }), dropsSome);
}

// A module that answers both copies of a clock read 4 s late, then the next
// operation with a wrong password: what the first run left is never the
// second's answer.
void ModuleSessionTest::lateAnswersOfAnEarlierRunNeverPass_data()
{
    QTest::addColumn<Operation>("second");
    QTest::addColumn<Commands>("secondCommands");

    // Both second operations must stop after the password, which goes out once.
    QTest::newRow("set clock") << &setClock << Commands{"pass 1234"};
    QTest::newRow("read") << Operation(&read) << Commands{"pass 1234"};
}

void ModuleSessionTest::lateAnswersOfAnEarlierRunNeverPass()
{
    QFETCH(Operation, second);
    QFETCH(Commands, secondCommands);

    // Commands 1 and 2 are answered only after 4000 ms, and command 3 is refused.
    Fixture f({{1, "@4000"}, {2, "@4000"}, {3, "NOK\r"}});
    fillSample(f.configuration);
    const QByteArray before = encodeSettings(f.configuration.values());
    QVERIFY(f.run(&readClock));
    // Counts the commands of the first run, so the second run's commands can be compared on their
    // own.
    const qsizetype firstRun = f.device.commands().size();
    QVERIFY(f.run(second));

    // Either ending is accepted, as long as the late answers confirm nothing and change no
    // settings.
    QVERIFY(f.outcomes.last() == Outcome::Refused || f.outcomes.last() == Outcome::OutOfStep);
    QCOMPARE(f.device.commands().mid(firstRun), secondCommands);
    QCOMPARE(encodeSettings(f.configuration.values()), before);
}

// When each command's first byte went out, in the order of commands().
QList<qint64> commandStartsMs(const ScriptedDevice &device)
{
    // A command starts with its first byte and with every byte that follows a CR. Times are
    // truncated to whole ms.
    QList<qint64> starts;
    bool commandBegins = true;
    for (const ScriptedDevice::SentByte &byte : device.sent()) {
        if (commandBegins)
            starts << byte.atNs / ManualClock::NsPerMs;
        commandBegins = byte.value == '\r';
    }
    return starts;
}

void ModuleSessionTest::answersAreCountedNotGuessed_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<Commands>("commands");  // empty: not compared
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<bool>("everyAnswerAwaited");

    const QByteArray pass = "pass 1234";
    const QByteArray date = "D 2009/3/5 8:4:9";
    // The ending of the message for an answer that came in the middle of a send.
    const QString duringSending = QStringLiteral("przyszło, zanim polecenie zostało wysłane w całości");

    // Both copies are answered 2500 ms late. The date may go out only after the second answer has
    // arrived.
    QTest::newRow("a late first answer and the resend's own: both counted, the next command waits for the second")
        << &setClock << QString() << Faults{{1, "@2500"}, {2, "@2500"}} << Outcome::Confirmed
        << Commands{pass, pass, date} << Confirmed << true;
    QTest::newRow("a slow clock read ends only once the resend's answer is in")
        << &readClock << QString() << Faults{{1, "@2500"}, {2, "@2500"}} << Outcome::Confirmed << Commands{"U", "U"}
        << ClockShown << true;
    // The answer comes 2050 ms after the CR, after the watchdog has expired but before the resend
    // starts, so it answers the step.
    QTest::newRow("an answer past the watchdog but before the resend answers the step: nothing resent")
        << &setClock << QString() << Faults{{2, "@2050"}} << Outcome::Confirmed << Commands{pass, date} << Confirmed
        << true;
    // The first copy of the password is lost, and the resend's answer comes 100 ms after its CR.
    QTest::newRow("the other copy's answer lost: the next command one answer interval after the resend")
        << &setClock << QString() << Faults{{1, ""}, {2, "@100"}} << Outcome::Confirmed << Commands{pass, pass, date}
        << Confirmed << true;
    // The extra answer comes 100 ms after the first and lands while the date is going out.
    QTest::newRow("a second OK while the next command goes out ends out of step")
        << &setClock << QString() << Faults{{1, "OK\r|OK\r@100"}} << Outcome::OutOfStep << Commands{pass}
        << QStringLiteral("„OK” ") + duringSending << false;
    QTest::newRow("a NOK while the next command goes out ends out of step")
        << &setClock << QString() << Faults{{1, "OK\r|NOK\r@100"}} << Outcome::OutOfStep << Commands{pass}
        << QStringLiteral("„NOK” ") + duringSending << false;
    QTest::newRow("an ERR while the next command goes out ends out of step")
        << &setClock << QString() << Faults{{1, "OK\r|ERR code = 042\r@100"}} << Outcome::OutOfStep
        << Commands{pass} << QStringLiteral("„ERR” ") + duringSending << false;
    // The first "U" draws two late answers before its resend, one more than was sent.
    QTest::newRow("two answers to one copy before its resend: one more than was asked")
        << &readClock << QString() << Faults{{1, "@2050|@2100"}} << Outcome::OutOfStep << Commands{"U"}
        << QStringLiteral("„OK” przyszło ponad liczbę wysłanych poleceń") << false;

    // A07 answered twice, the second a second later, lands on A08; A08's
    // refusal, late, arrives while the new password goes out.
    Configuration programmed;
    programmed.edit([](ModuleConfig &values) { values.modulePassword = QStringLiteral("5678"); });
    // a08CrMs is A08's send time, so the NOK is timed from A08's CR to land while the new password
    // goes out.
    const int a08CrMs = sendingMs(encodeSubscriberRecord(programmed.values(), 8).toLatin1());
    QTest::newRow("A07 answered twice, A08's refusal out of place: out of step, never a confirmation")
        << &program << QStringLiteral("5678")
        << Faults{{19, "OK\r|OK\r@1000"}, {20, "NOK\r@" + QByteArray::number(1050 - a08CrMs)}}
        << Outcome::OutOfStep << Commands{} << QStringLiteral("„NOK” ") + duringSending << false;
    // Commands 21 to 23 are the new password and its two resends, all lost. In the rows below
    // command 21 is refused or answered with an error instead.
    QTest::newRow("the new password never acknowledged: the module may hold it")
        << &program << QStringLiteral("5678") << Faults{{21, ""}, {22, ""}, {23, ""}} << Outcome::NoAnswer
        << Commands{} << QStringLiteral("nie potwierdził nowego hasła z pola „Hasło”, więc może już je mieć") << true;
    // A refused password leaves the module all the settings, with its old password.
    const QString keepsOldPassword = QStringLiteral(
        "odrzucił nowe hasło z pola „Hasło”: ma teraz wysłane ustawienia z dotychczasowym hasłem");
    QTest::newRow("the new password refused: the settings kept with the old password")
        << &program << QStringLiteral("5678") << Faults{{21, "NOK\r"}} << Outcome::Refused << Commands{}
        << keepsOldPassword << true;
    QTest::newRow("an error to the new password: the settings kept with the old password")
        << &program << QStringLiteral("5678") << Faults{{21, "ERR code = 042\rOK\r"}} << Outcome::ModuleError
        << Commands{} << keepsOldPassword << true;
}

// Every row ends matched or out of step, never with a wrong success; where
// the line stays in step no command starts, and no operation ends, while an
// answer to an earlier command is still to come.
void ModuleSessionTest::answersAreCountedNotGuessed()
{
    QFETCH(Operation, operation);
    QFETCH(QString, newPassword);
    QFETCH(Faults, faults);
    QFETCH(Outcome, outcome);
    QFETCH(Commands, commands);
    QFETCH(QString, messagePart);
    QFETCH(bool, everyAnswerAwaited);

    Fixture f(faults);
    f.configuration.edit([&](ModuleConfig &values) { values.modulePassword = newPassword; });
    // Holds the manual time at which finished was emitted.
    qint64 endedAtMs = -1;
    QObject::connect(&f.session, &ModuleSession::finished, [&] { endedAtMs = f.clock.nowMs(); });
    QVERIFY(f.run(operation));

    QCOMPARE(f.outcomes, QList<Outcome>{outcome});
    if (!commands.isEmpty())
        QCOMPARE(f.device.commands(), commands);
    QCOMPARE(f.ui.messages.size(), 1);
    QVERIFY2(f.ui.messages.first().contains(messagePart), qPrintable(f.ui.messages.first()));
    // Rows that end out of step are not checked for timing.
    if (!everyAnswerAwaited)
        return;
    const Commands sent = f.device.commands();
    const QList<qint64> starts = commandStartsMs(f.device);
    for (const Fixture::Due &due : std::as_const(f.answersDue)) {
        // due.command is numbered from 1, so later starts at the next command. Resends of the same
        // text are skipped.
        for (int later = due.command; later < sent.size(); ++later) {
            if (sent[later] != sent[due.command - 1])
                QVERIFY2(starts[later] >= due.atMs, qPrintable(QStringLiteral("%1 began at %2 ms, an answer to %3 came at %4 ms")
                                                                   .arg(QString::fromLatin1(sent[later])).arg(starts[later])
                                                                   .arg(QString::fromLatin1(sent[due.command - 1])).arg(due.atMs)));
        }
        // No run may end while any answer it caused is still to come.
        QVERIFY(endedAtMs >= due.atMs);
    }
}

void ModuleSessionTest::floodEndsTheOperationAtOnce()
{
    // The answer to "GET" never ends: it is given up the moment it outgrows
    // an answer's lines, not after three silent intervals.
    Fixture f;
    fillSample(f.configuration);
    const QByteArray before = encodeSettings(f.configuration.values());
    QByteArray flood;
    // SlotCount record lines with no closing OK.
    for (int line = 0; line < AnswerLines::SlotCount; ++line)
        flood += "A01\tflood " + QByteArray::number(line) + '\r';
    f.device.setScript([&](const QByteArray &command, int) {
        return command == "GET" ? std::optional(Answer{flood}) : std::optional(Answer{"OK\r"});
    });
    QVERIFY(f.run(&read));
    // The read is given up as out of step once there are too many lines, and the configuration is
    // untouched.
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::OutOfStep});
    QCOMPARE(f.ui.messages,
             QStringList{"Velmaro: Moduł przysłał w jednej odpowiedzi więcej niż 1001 wierszy. Operację przerwano."});
    QCOMPARE(f.device.commands(), (Commands{"pass 1234", "GET"}));
    QCOMPARE(encodeSettings(f.configuration.values()), before);
    QVERIFY(!f.device.io().isOpen());
}

void ModuleSessionTest::clearedModuleIsSaidOnEveryOtherEnd_data()
{
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<bool>("pullAtFifth");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("notice");  // empty: none

    const QString cleared = QStringLiteral(
        "Pamięć modułu została wyczyszczona, a programowanie nie zostało dokończone: moduł nie ma teraz swoich "
        "ustawień i trzeba go zaprogramować ponownie.");
    const QString maybeCleared =
        QStringLiteral("Pamięć modułu mogła zostać wyczyszczona: moduł trzeba zaprogramować ponownie.");

    // A refused password leaves the module as it was, so no notice is added.
    QTest::newRow("refused password: untouched") << Faults{{1, "NOK\r"}} << false << Outcome::Refused << QString();
    // CLEAR itself was refused, so the memory may or may not have been cleared.
    QTest::newRow("CLEAR refused: maybe cleared") << Faults{{2, "NOK\r"}} << false << Outcome::Refused << maybeCleared;
    // Command 5 comes after CLEAR, so the memory has been cleared and programming did not finish.
    QTest::newRow("refusal after CLEAR") << Faults{{5, "NOK\r"}} << false << Outcome::Refused << cleared;
    QTest::newRow("error after CLEAR") << Faults{{6, "ERR code = 042\rOK\r"}} << false << Outcome::ModuleError << cleared;
    QTest::newRow("silence after CLEAR") << Faults{{5, ""}, {6, ""}, {7, ""}} << false << Outcome::NoAnswer << cleared;
    QTest::newRow("out of step after CLEAR") << Faults{{5, ClockLine + "\rOK\r"}} << false << Outcome::OutOfStep
                                             << cleared;
    QTest::newRow("cable pulled after CLEAR") << Faults{{5, ""}} << true << Outcome::Unplugged << cleared;
    // A confirmed program adds no notice.
    QTest::newRow("the last OK confirms: nothing to say") << Faults{} << false << Outcome::Confirmed << QString();
}

void ModuleSessionTest::clearedModuleIsSaidOnEveryOtherEnd()
{
    QFETCH(Faults, faults);
    QFETCH(bool, pullAtFifth);
    QFETCH(Outcome, outcome);
    QFETCH(QString, notice);

    Fixture f(faults);
    program(f);
    // The fifth command is lost, so the pull happens while it waits for its answer.
    if (pullAtFifth) {
        QVERIFY(f.clock.runUntil([&] { return f.device.commands().size() == 5; }));
        f.device.pull();
    }
    QVERIFY(f.clock.runUntil([&] { return !f.outcomes.isEmpty(); }));
    QCOMPARE(f.outcomes, QList<Outcome>{outcome});
    QCOMPARE(f.ui.messages.size(), 1);
    // The notice, when there is one, ends the only message after a newline.
    QCOMPARE(f.ui.messages.first().endsWith(u'\n' + notice), !notice.isEmpty());
}

void ModuleSessionTest::interruptionLeavesNoHalfCommand_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Faults>("faults");
    QTest::addColumn<int>("atMs");        // when interrupt() comes; -1: at the password prompt
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("commandCount");
    QTest::addColumn<QString>("message");

    const int passMs = sendingMs("pass 1234");
    const QString untouched = QStringLiteral("Velmaro: Operację przerwano.\nUstawienia modułu nie zostały zmienione.");
    const QString cleared = QStringLiteral(
        "Velmaro: Operację przerwano.\nPamięć modułu została wyczyszczona, a programowanie nie zostało dokończone: "
        "moduł nie ma teraz swoich ustawień i trzeba go zaprogramować ponownie.");

    // -1 means interrupting at the prompt. -4 means 30 ms into the fourth command, and other
    // values are ms after the start.
    QTest::newRow("at the password prompt: nothing sent")
        << &program << Faults{} << -1 << Outcome::Interrupted << 0 << untouched;
    QTest::newRow("while the line is awaited to be quiet: nothing sent")
        << &program << Faults{} << QuietMs / 2 << Outcome::Interrupted << 0 << untouched;
    // At QuietMs + 35 the password is partly sent. It is finished, and nothing follows it.
    QTest::newRow("mid password: it is finished, nothing after it")
        << &program << Faults{} << QuietMs + 35 << Outcome::Interrupted << 1 << untouched;
    // The fourth command is the second test time; interrupted 30 ms into it.
    QTest::newRow("mid record after CLEAR: the record is finished and answered")
        << &program << Faults{} << -4 << Outcome::Interrupted << 4 << cleared;
    QTest::newRow("its answer does not come: given up after a second")
        << &program << Faults{{4, ""}} << -4 << Outcome::Interrupted << 4 << cleared;
    // Interrupted 30 ms into the date, the command is finished and its OK still confirms.
    QTest::newRow("the last command's confirmation still counts")
        << &setClock << Faults{} << QuietMs + passMs + 30 << Outcome::Confirmed << 2 << Confirmed;
}

void ModuleSessionTest::interruptionLeavesNoHalfCommand()
{
    QFETCH(Operation, operation);
    QFETCH(Faults, faults);
    QFETCH(int, atMs);
    QFETCH(Outcome, outcome);
    QFETCH(int, commandCount);
    QFETCH(QString, message);

    Fixture f(faults);
    if (atMs == -1)
        f.ui.passwordAnswer = RecordingUserInterface::PasswordAnswer::Hold;
    operation(f);
    // For -n, waits until n-1 commands are complete and the next one has begun, then moves 30 ms
    // into it.
    if (atMs < -1) {
        // 30 ms into the command with this number.
        QVERIFY(f.clock.runUntil([&] { return f.device.commands().size() == -atMs - 1; }));
        QVERIFY(f.clock.runUntil([&] { return f.device.io().isOpen() && f.session.link().isSending(); }));
        f.clock.advance(30);
    } else if (atMs >= 0) {
        f.clock.advance(atMs);
    }
    // Only the bytes sent from here on are checked for their pace.
    const qsizetype sentBefore = f.device.sent().size();
    f.session.interrupt();
    // The run must end within 2000 ms of manual time.
    QVERIFY(f.clock.runUntil([&] { return !f.outcomes.isEmpty(); }, 2000));
    QCOMPARE(f.outcomes, QList<Outcome>{outcome});
    QCOMPARE(f.ui.messages, QStringList{message});
    // Every command that began went out whole, at its pace.
    QCOMPARE(f.device.commands().size(), commandCount);
    // Either nothing was sent, or the last byte is a CR.
    QCOMPARE(f.device.sent().isEmpty() || f.device.sent().last().value == '\r', true);
    // Every byte after the interrupt keeps at least one CharacterPauseMs from the byte before it.
    for (qsizetype n = std::max<qsizetype>(sentBefore, 1); n < f.device.sent().size(); ++n)
        QVERIFY(f.device.sent()[n].atNs - f.device.sent()[n - 1].atNs >= SerialLink::CharacterPauseMs * ManualClock::NsPerMs);
    QVERIFY(!f.device.io().isOpen());
    QVERIFY(!f.ui.portIndicator);
    QVERIFY(!f.session.isBusy());
    // A password given after the run ended belongs to no run.
    if (f.ui.heldPassword)
        f.ui.heldPassword(QStringLiteral("1234"));
    f.clock.advance(10000);
    QCOMPARE(f.device.commands().size(), commandCount);
    QCOMPARE(f.ui.messages.size(), 1);
    QVERIFY(!f.session.isBusy());
}

void ModuleSessionTest::secondInterruptionEndsAtOnce()
{
    Fixture f;
    program(f);
    // 25 ms into the password's send.
    f.clock.advance(QuietMs + 25);
    f.session.interrupt();
    // The first interrupt lets the password finish at its pace.
    QVERIFY(f.session.isInterrupting());
    // A second interrupt sends the rest of the password at once and ends the run before returning.
    f.session.interrupt();
    // The rest of the password went out at once, so the module holds no half line.
    QCOMPARE(f.outcomes, QList<Outcome>{Outcome::Interrupted});
    QCOMPARE(f.device.commands(), Commands{"pass 1234"});
    QVERIFY(!f.device.io().isOpen());
    QVERIFY(!f.session.isInterrupting());
}

void ModuleSessionTest::signalValue_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("shown");

    // The reply, with a decimal comma, divided by the scale: 15/31 is shown as
    // "0,483870967741935".
    QTest::newRow("15 of 31") << "15,00" << 31 << "0,483870967741935";
    QTest::newRow("whole") << "31,00" << 31 << "1";
    QTest::newRow("zero") << "00,00" << 31 << "0";
    // No number and a scale of 0 both show "0", and a reading above the scale is not capped: 62/31
    // gives "2".
    QTest::newRow("no number") << "" << 31 << "0";
    QTest::newRow("above the scale") << "62" << 31 << "2";
    QTest::newRow("divisor 0") << "15,00" << 0 << "0";
}

void ModuleSessionTest::signalValue()
{
    QFETCH(QString, reply);
    QFETCH(int, scale);
    QFETCH(QString, shown);

    QCOMPARE(formatSignalValue(reply, scale), shown);
}

// This runs the tests without a GUI application. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(ModuleSessionTest)
#include "tst_module_session.moc"
