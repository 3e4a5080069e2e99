/*
 * Tests the module workflow's read, program, program-and-verify and read-aside operations against
 * a scripted in-memory device driven by a manual clock. Each test builds a Fixture and starts one
 * workflow call with a callback that collects OperationReports. It then advances the clock until
 * the expected number of reports has arrived. Assertions check the outcome, the verification, what
 * the history folder keeps, the commands the device received, the session's trace and whether the
 * on-screen configuration stayed as it was. The device script decides for each command whether to
 * answer "OK", hand back the held settings or stay silent, and that is how lost answers and
 * unanswered read-backs are staged.
 */
#include "recording_ui.h"
#include "sample_configuration.h"

#include "config/configuration.h"
#include "config/module_history.h"
#include "config/settings_file.h"
#include "line/communication_log.h"
#include "operations/module_session.h"
#include "operations/module_workflow.h"
#include "operations/operation_texts.h"
#include "support/scripted_line.h"

#include <QTemporaryDir>
#include <algorithm>
#include <QtTest>

using namespace velmaro;
using Outcome = ModuleSession::Outcome;
using Commands = QList<QByteArray>;
using Answer = ScriptedDevice::Answer;

// Registers HistoryKind so it can serve as a QTest data column in
// doubtfulProgrammingStaysDoubtful_data.
Q_DECLARE_METATYPE(velmaro::HistoryKind)

namespace {

// Status text expected when a second operation is refused because the session is busy;
// readBackIsAnOperationOfTheSameSession compares it with ui.status.
const QString Busy = QStringLiteral("Trwa inna operacja z modułem - poczekaj na jej zakończenie!");

// A workflow over an in-memory line whose module answers "OK" to every
// command and hands back what it holds to "GET", unless told to stay silent.
struct Fixture {
    // Members are built in declaration order, so this order is needed: the temporary folder exists
    // before history opens it, the clock exists before the device, and session, configuration and
    // history exist before workflow takes them.
    QTemporaryDir historyFolder;
    ManualClock clock;
    ScriptedDevice device{clock};
    RecordingUserInterface ui;
    Configuration configuration;
    ModuleSession session{ui, device, clock};
    ModuleHistory history{historyFolder.path()};
    ModuleWorkflow workflow{session, configuration, history, ui};
    ModuleConfig held;  // what the module hands back to "GET"
    // When true, "GET" gets no answer at all, so a read or a read-back ends without settings.
    bool silentToGet = false;
    int loseAnswerTo = 0;         // the command number whose answer is lost, once
    QByteArray unansweredWord;    // commands beginning with it are carried out, their answers lost
    // Filled in arrival order by the callbacks that collect() hands out.
    QList<OperationReport> reports;

    Fixture()
    {
        // The sample is filled over the defaults, and held copies the result, so by default the
        // module holds exactly what programming would send; a test changes held to stage a
        // difference.
        configuration.resetToDefaults();
        fillSample(configuration);
        held = configuration.values();
        // The lost-answer checks come first, so even "GET" can be silenced by them; for example,
        // loseAnswerTo = 5 drops only the answer to command 5, and every other command still gets
        // "OK" or the held settings.
        device.setScript([this](const QByteArray &command, int number) -> std::optional<Answer> {
            if (number == loseAnswerTo || (!unansweredWord.isEmpty() && command.startsWith(unansweredWord)))
                return std::nullopt;
            if (command != "GET")
                return Answer{"OK\r"};
            if (silentToGet)
                return std::nullopt;
            return Answer{settingsAnswer(held)};
        });
        session.setPortNumber(1);
    }

    // Each workflow call gets its own callback, and every report lands in the shared reports list.
    ModuleWorkflow::Done collect()
    {
        return [this](const OperationReport &report) { reports << report; };
    }
    // Advances the manual clock until at least reportsExpected reports are in, and passes on
    // runUntil's result, which every test checks with QVERIFY.
    bool runToEnd(int reportsExpected = 1)
    {
        return clock.runUntil([&] { return reports.size() >= reportsExpected; });
    }
    // Builds "operation text" strings for the sent trace lines only, trimmed of the line end, for
    // example "Odczyt GET".
    QStringList sentInTrace()
    {
        QStringList sent;
        for (const TraceLine &line : session.log().entries()) {
            if (line.sent)
                sent << line.operation + u' ' + line.text.trimmed();
        }
        return sent;
    }
};

} // namespace

// Read, program, program-and-verify and the reads for comparison: one report
// each, the history they leave, and read-backs that are the session's own.
class ModuleWorkflowTest : public QObject {
    Q_OBJECT

private slots:
    void readBackIsAnOperationOfTheSameSession();
    void verificationIsKeptWithTheProgramming_data();
    void verificationIsKeptWithTheProgramming();
    void programmingKeepsWhatWasSent();
    void doubtfulProgrammingStaysDoubtful_data();
    void doubtfulProgrammingStaysDoubtful();
    void readAsideLeavesTheConfigurationAlone();
    void failedReadKeepsNothing();
};

// While programAndVerify is in its read-back, a second read is refused at once and sends nothing;
// afterwards the programming ends with one report, one message, one password prompt and a
// read-back logged under the read operation.
void ModuleWorkflowTest::readBackIsAnOperationOfTheSameSession()
{
    Fixture f;
    f.workflow.programAndVerify(f.collect());
    // Waiting until "GET" has gone out places the test inside the read-back, after the programming
    // commands.
    QVERIFY(f.clock.runUntil([&] { return f.device.commands().contains("GET"); }));

    // During the read-back the session is busy: another operation is refused, nothing is sent.
    QVERIFY(f.session.isBusy());
    const qsizetype sentBefore = f.device.sent().size();
    f.workflow.read(f.collect());
    // The refusal is reported straight away: one report exists before the clock is advanced again.
    QCOMPARE(f.reports.size(), 1);
    QCOMPARE(f.reports.first().outcome, Outcome::Busy);
    QCOMPARE(f.ui.status, Busy);
    QCOMPARE(f.device.sent().size(), sentBefore);

    // Two reports in all: the refused read and the finished programming.
    QVERIFY(f.runToEnd(2));
    const OperationReport &report = f.reports.last();
    QCOMPARE(report.outcome, Outcome::Confirmed);
    QVERIFY(report.verification);
    QVERIFY(report.verification->passed());
    // One message for the whole operation; the read-back reuses the password given once.
    QCOMPARE(f.ui.messages, QStringList{"Velmaro: Moduł potwierdził przyjęcie ustawień"});
    QCOMPARE(f.ui.passwordPrompts, 1);
    // Rows 3 and 10 are the reaction rows the sample fills; the read-back then logs in again with
    // "pass 1234" and sends "GET".
    const Commands programming = programmingSequence(f.held, {3, 10});
    QCOMPARE(f.device.commands(), programming + Commands({"pass 1234", "GET"}));
    const QStringList trace = f.sentInTrace();
    // Exactly two trace lines beyond the programming, so the read-back sent nothing else.
    QCOMPARE(trace.size(), programming.size() + 2);
    const QStringList readBack{"Odczyt pass 1234", "Odczyt GET"};
    QCOMPARE(trace.mid(trace.size() - 2), readBack);
    QVERIFY(!f.session.isBusy());
}

void ModuleWorkflowTest::verificationIsKeptWithTheProgramming_data()
{
    // "45" is the value the sample sends, so "46" makes one field differ.
    QTest::addColumn<QString>("storedClip");  // subscriber 8's time as the module keeps it
    QTest::addColumn<bool>("silentToGet");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("note");        // what the programming's entry says of the check
    QTest::addColumn<int>("differences");
    QTest::addColumn<int>("reads");           // read-backs kept

    QTest::newRow("module holds what was sent")
        << "45" << false << QString() << "sprawdzenie: Moduł zawiera dokładnie te ustawienia" << 0 << 1;
    QTest::newRow("one field differs")
        << "46" << false << QString() << "sprawdzenie: Moduł zawiera inne ustawienia niż wysłane – różnice: 1" << 1 << 1;
    // The read-back still gives a verification, but it does not pass, it finds no differences and
    // no Read entry is kept.
    QTest::newRow("read-back unanswered")
        << "45" << true << QString() << "nie sprawdzono: Brak odpowiedzi z modułu!" << 0 << 0;
    // After a new password is programmed, the read-back has to log in with that new password.
    QTest::newRow("read back with the new password")
        << "45" << false << "5678" << "sprawdzenie: Moduł zawiera dokładnie te ustawienia" << 0 << 1;
}

void ModuleWorkflowTest::verificationIsKeptWithTheProgramming()
{
    QFETCH(QString, storedClip);
    QFETCH(bool, silentToGet);
    QFETCH(QString, newPassword);
    QFETCH(QString, note);
    QFETCH(int, differences);
    QFETCH(int, reads);
    Fixture f;
    // An empty newPassword leaves modulePassword empty, which means no new password is sent.
    f.configuration.edit([&](ModuleConfig &values) { values.modulePassword = newPassword; });
    f.held.subscriber(8).clipSeconds = storedClip;
    f.silentToGet = silentToGet;

    f.workflow.programAndVerify(f.collect());
    QVERIFY(f.runToEnd());

    const OperationReport &report = f.reports.first();
    QCOMPARE(report.outcome, Outcome::Confirmed);
    QVERIFY(report.verification);
    // The check passes only when "GET" was answered and nothing differed.
    QCOMPARE(report.verification->passed(), !silentToGet && differences == 0);
    QCOMPARE(report.verification->differences.size(), differences);
    QVERIFY(report.kept);
    QCOMPARE(report.kept->kind, HistoryKind::Programmed);
    QVERIFY2(report.kept->answer.endsWith(QStringLiteral("; ") + note), qPrintable(report.kept->answer));
    // The kept content is always the configuration as sent, even when the module holds something
    // else.
    QCOMPARE(ModuleHistory::content(*report.kept), encodeSettings(f.configuration.values()));
    const QList<HistoryEntry> entries = f.history.entries();
    // One Programmed entry, plus one Read entry for each read-back that got settings.
    QCOMPARE(entries.size(), 1 + reads);
    // The entries' order is not assumed, so the Programmed one is looked up.
    const auto programmed = std::find_if(entries.begin(), entries.end(),
                                         [](const HistoryEntry &entry) { return entry.kind == HistoryKind::Programmed; });
    QVERIFY(programmed != entries.end());
    QCOMPARE(programmed->answer, report.kept->answer);
    if (!newPassword.isEmpty())
        QCOMPARE(f.device.commands().mid(f.device.commands().size() - 2), (Commands{"pass 5678", "GET"}));
}

// Edits made after programming has started must reach neither the device nor the history entry,
// and they stay as unsaved changes.
void ModuleWorkflowTest::programmingKeepsWhatWasSent()
{
    Fixture f;
    // Hold keeps the password prompt open until heldPassword is called, which gives a window to
    // edit while the operation waits.
    f.ui.passwordAnswer = RecordingUserInterface::PasswordAnswer::Hold;
    const ModuleConfig sent = f.configuration.values();
    f.workflow.program(f.collect());
    // Made after program() is called but before the password is given.
    f.configuration.editSmsText(3, QStringLiteral("typed while it went out"));
    f.ui.heldPassword(QStringLiteral("1234"));
    QVERIFY(f.runToEnd());

    QCOMPARE(f.reports.first().outcome, Outcome::Confirmed);
    QCOMPARE(f.device.commands(), programmingSequence(sent, {3, 10}));
    QVERIFY(f.reports.first().kept);
    QCOMPARE(ModuleHistory::content(*f.reports.first().kept), encodeSettings(sent));
    QVERIFY(f.configuration.isModified());
}

void ModuleWorkflowTest::doubtfulProgrammingStaysDoubtful_data()
{
    // loseAnswerTo = 5 loses one answer so that a step is resent. unansweredWord "Spass" lets the
    // new-password command take effect but loses its answer.
    QTest::addColumn<int>("loseAnswerTo");
    QTest::addColumn<QByteArray>("unansweredWord");
    QTest::addColumn<QString>("storedClip");  // subscriber 8's time as the module keeps it
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("readBack");
    QTest::addColumn<HistoryKind>("kind");
    QTest::addColumn<QString>("messagePart");

    // Message part expected whenever a resend forced a read-back.
    const QString resent = QStringLiteral("Część poleceń trzeba było wysłać ponownie, więc ustawienia odczytano z modułu");
    QTest::newRow("nothing resent: no read-back")
        << 0 << QByteArray() << "45" << Outcome::Confirmed << false << HistoryKind::Programmed
        << QStringLiteral("Moduł potwierdził przyjęcie ustawień");
    QTest::newRow("a step resent, the module holds what was sent")
        << 5 << QByteArray() << "45" << Outcome::Confirmed << true << HistoryKind::Programmed << resent;
    QTest::newRow("a step resent, the module holds something else")
        << 5 << QByteArray() << "46" << Outcome::Confirmed << true << HistoryKind::Doubtful << resent;
    // The new password was taken but never acknowledged, so the outcome is NoAnswer, no read-back
    // is made and the entry is Doubtful.
    QTest::newRow("the new password taken but never acknowledged")
        << 0 << QByteArray("Spass") << "45" << Outcome::NoAnswer << false << HistoryKind::Doubtful
        << QStringLiteral("nie potwierdził nowego hasła z pola „Hasło”");
}

// A programming the tool cannot vouch for is never kept as a plain one.
void ModuleWorkflowTest::doubtfulProgrammingStaysDoubtful()
{
    QFETCH(int, loseAnswerTo);
    QFETCH(QByteArray, unansweredWord);
    QFETCH(QString, storedClip);
    QFETCH(Outcome, outcome);
    QFETCH(bool, readBack);
    QFETCH(HistoryKind, kind);
    QFETCH(QString, messagePart);
    Fixture f;
    // Each row programs the new password 5678, so "Spass" is among the commands.
    f.configuration.edit([](ModuleConfig &values) { values.modulePassword = QStringLiteral("5678"); });
    f.held.subscriber(8).clipSeconds = storedClip;
    f.loseAnswerTo = loseAnswerTo;
    f.unansweredWord = unansweredWord;

    f.workflow.program(f.collect());
    QVERIFY(f.runToEnd());

    const OperationReport &report = f.reports.first();
    QCOMPARE(report.outcome, outcome);
    QCOMPARE(bool(report.verification), readBack);
    // "GET" is the last command exactly when a read-back was made.
    QCOMPARE(f.device.commands().endsWith("GET"), readBack);
    const QString message = closingMessage(report).text;
    QVERIFY2(message.contains(messagePart), qPrintable(message));
    QVERIFY(report.kept);
    QCOMPARE(report.kept->kind, kind);
    // Doubtful or not, the kept content is the configuration that was sent.
    QCOMPARE(ModuleHistory::content(*report.kept), encodeSettings(f.configuration.values()));
    const QList<HistoryEntry> entries = f.history.entries();
    // The history may also hold Read entries, so the test only requires that a matching entry
    // exists.
    QVERIFY(std::any_of(entries.begin(), entries.end(), [&](const HistoryEntry &entry) {
        return entry.kind == kind && entry.answer == report.kept->answer;
    }));
}

// The module holds a different phone number and the screen has an unsaved edit. The report carries
// what was read, the configuration stays untouched and still modified, no message is shown and the
// read is kept as Read.
void ModuleWorkflowTest::readAsideLeavesTheConfigurationAlone()
{
    Fixture f;
    f.held.subscriber(1).phoneNumber = QStringLiteral("+48609999999");
    f.configuration.editSmsText(3, QStringLiteral("not saved yet"));
    const ModuleConfig onScreen = f.configuration.values();

    f.workflow.readAside(std::nullopt, f.collect());
    QVERIFY(f.runToEnd());

    const OperationReport &report = f.reports.first();
    QCOMPARE(report.outcome, Outcome::Confirmed);
    QVERIFY(report.settings);
    QCOMPARE(report.settings->subscriber(1).phoneNumber, QStringLiteral("+48609999999"));
    QCOMPARE(f.configuration.values(), onScreen);
    QVERIFY(f.configuration.isModified());
    // The caller shows what it read; the read is kept all the same.
    QVERIFY(f.ui.messages.isEmpty());
    QCOMPARE(f.ui.passwordPrompts, 1);
    QVERIFY(report.kept);
    QCOMPARE(report.kept->kind, HistoryKind::Read);
    // The kept content encodes the settings that were read, not the on-screen ones.
    QCOMPARE(ModuleHistory::content(*report.kept), encodeSettings(*report.settings));
}

// With "GET" unanswered, the read reports NoAnswer. It keeps no history entry and says why in
// notKept, leaves the configuration as it was and shows a single no-answer message.
void ModuleWorkflowTest::failedReadKeepsNothing()
{
    Fixture f;
    f.silentToGet = true;
    const ModuleConfig onScreen = f.configuration.values();
    f.workflow.read(f.collect());
    QVERIFY(f.runToEnd());

    QCOMPARE(f.reports.first().outcome, Outcome::NoAnswer);
    QVERIFY(!f.reports.first().kept);
    QVERIFY(!f.reports.first().notKept.isEmpty());
    QVERIFY(f.history.entries().isEmpty());
    QCOMPARE(f.configuration.values(), onScreen);
    QCOMPARE(f.ui.messages, QStringList{"Velmaro: Brak odpowiedzi z modułu!"});
}

QTEST_GUILESS_MAIN(ModuleWorkflowTest)
#include "tst_module_workflow.moc"
