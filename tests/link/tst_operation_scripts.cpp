/*
 * Tests the operation scripts built for each kind of operation: the commands each script puts on
 * the line, what each step expects, where the access password goes, and which programming steps
 * start a group of tries, wait longer or move the progress bar. It also tests which inputs are
 * refused before a run because a field holds a line end. Helpers turn a script into its commands
 * with a fixed access password, build sample configurations with or without a new password, and
 * list every reaction row.
 */
#include "sample_configuration.h"

#include "config/configuration.h"
#include "operations/operation_scripts.h"
#include "line/records.h"

#include <QtTest>

using namespace velmaro;
using Commands = QList<QByteArray>;

// Registered so these types can be QTest data columns.
Q_DECLARE_METATYPE(OperationScript)
Q_DECLARE_METATYPE(ModuleConfig)
Q_DECLARE_METATYPE(Expectation)

namespace {

// Access password given to commandOf, which is why expected lists begin with "pass 1234".
const QString Password = QStringLiteral("1234");

// What goes out, step by step, as the line would carry it (without CRs).
Commands commandsOf(const OperationScript &script)
{
    Commands commands;
    for (const ScriptStep &step : script.steps) {
        // Steps for which commandOf gives no command are left out of the list, so the list holds
        // only what actually goes out.
        if (const std::optional<QString> command = commandOf(step, Password))
            commands << encodeWireText(*command);
    }
    return commands;
}

// With the default empty newPassword, the sample sends no new password.
ModuleConfig sample(const QString &newPassword = QString())
{
    Configuration configuration;
    fillSample(configuration);
    configuration.edit([&](ModuleConfig &values) { values.modulePassword = newPassword; });
    return configuration.values();
}

// Choosing event 1 and reaction 1 in every row makes programming send every reaction row.
ModuleConfig everyRowSent()
{
    Configuration configuration;
    for (int row = 1; row <= ReactionRowCount; ++row) {
        configuration.chooseEvent(row, 1);
        configuration.chooseReaction(row, 1);
    }
    return configuration.values();
}

QList<int> allRows()
{
    QList<int> rows;
    for (int row = 1; row <= ReactionRowCount; ++row)
        rows << row;
    return rows;
}

} // namespace

class OperationScriptsTest : public QObject {
    Q_OBJECT
private slots:
    void commandLists_data();
    void commandLists();
    void programmingStepsFollowTheModulesRules_data();
    void programmingStepsFollowTheModulesRules();
    void emptyReactionRowsKeepTheirPlace();
    void pinCountsAgainstThePasswordsExpiries();
    void refusalsAreKnownBeforeTheRun();
};

// Expected command lists per operation kind; the defaults fill no reaction row and set no new
// password, so only the fixed records go out.
void OperationScriptsTest::commandLists_data()
{
    QTest::addColumn<OperationScript>("script");
    QTest::addColumn<OperationKind>("kind");
    QTest::addColumn<bool>("asksPassword");
    QTest::addColumn<Commands>("commands");
    QTest::addColumn<Expectation>("lastExpects");

    const ModuleConfig defaults = Configuration().values();
    QTest::newRow("programming the defaults: no row, no new password")
        << programmingScript(defaults) << OperationKind::Programming << true << programmingSequence(defaults, {})
        << Expectation::Confirmation;
    QTest::newRow("programming rows 3 and 10")
        << programmingScript(sample()) << OperationKind::Programming << true
        << programmingSequence(sample(), {3, 10}) << Expectation::Confirmation;
    QTest::newRow("programming a new password: Spass last")
        << programmingScript(sample("9876")) << OperationKind::Programming << true
        << programmingSequence(sample("9876"), {3, 10}) << Expectation::Confirmation;
    QTest::newRow("programming every row")
        << programmingScript(everyRowSent()) << OperationKind::Programming << true
        << programmingSequence(everyRowSent(), allRows()) << Expectation::Confirmation;
    QTest::newRow("read") << settingsReadScript() << OperationKind::Read << true << Commands{"pass 1234", "GET"}
                          << Expectation::Settings;
    // For example, 5 March 2009 08:04:09 goes out as "D 2009/3/5 8:4:9", without padding.
    QTest::newRow("set clock: no leading zeros")
        << clockSettingScript(QDateTime(QDate(2009, 3, 5), QTime(8, 4, 9))) << OperationKind::SetClock << true
        << Commands{"pass 1234", "D 2009/3/5 8:4:9"} << Expectation::Confirmation;
    // Reading the clock and polling the signal ask for no password and send a single command.
    QTest::newRow("read clock: no password") << clockReadScript() << OperationKind::ReadClock << false
                                             << Commands{"U"} << Expectation::ClockLine;
    QTest::newRow("PIN") << pinScript(QStringLiteral("1357")) << OperationKind::Pin << true
                         << Commands{"pass 1234", "PIN\t1357"} << Expectation::Confirmation;
    QTest::newRow("signal poll") << signalPollScript() << OperationKind::SignalPoll << false << Commands{"g"}
                                 << Expectation::SignalReading;
}

void OperationScriptsTest::commandLists()
{
    QFETCH(OperationScript, script);
    QFETCH(OperationKind, kind);
    QFETCH(bool, asksPassword);
    QFETCH(Commands, commands);
    QFETCH(Expectation, lastExpects);

    QCOMPARE(script.kind, kind);
    QCOMPARE(script.asksPassword, asksPassword);
    QCOMPARE(commandsOf(script), commands);
    QCOMPARE(script.steps.last().expected, lastExpects);
    // Every step before the last only acknowledges: an earlier end would leave the rest unsent.
    for (qsizetype n = 0; n + 1 < script.steps.size(); ++n)
        QCOMPARE(script.steps.at(n).expected, Expectation::Acknowledgement);
    // The password, where asked, goes first and nowhere else.
    for (qsizetype n = 0; n < script.steps.size(); ++n)
        QCOMPARE(script.steps.at(n).sends == ScriptStep::Sends::AccessPassword, asksPassword && n == 0);
}

// With a new password "Spass 9876" goes last and the bar ends at 80; without one, subscriber 8's
// record is last and the bar ends at 79.
void OperationScriptsTest::programmingStepsFollowTheModulesRules_data()
{
    QTest::addColumn<ModuleConfig>("sent");
    QTest::addColumn<int>("lastProgress");
    QTest::addColumn<QByteArray>("lastCommand");

    QTest::newRow("no new password") << sample() << 79 << encodeWireText(encodeSubscriberRecord(sample(), 8));
    QTest::newRow("new password") << sample("9876") << 80 << QByteArray("Spass 9876");
}

void OperationScriptsTest::programmingStepsFollowTheModulesRules()
{
    QFETCH(ModuleConfig, sent);
    QFETCH(int, lastProgress);
    QFETCH(QByteArray, lastCommand);

    const OperationScript script = programmingScript(sent);
    QVERIFY(script.showsProgress);
    QCOMPARE(commandsOf(script).last(), lastCommand);

    QList<qsizetype> startsStep;
    QList<int> progress;
    for (qsizetype n = 0; n < script.steps.size(); ++n) {
        const ScriptStep &step = script.steps.at(n);
        const QString command = commandOf(step, Password).value_or(QStringLiteral("-"));
        // Only the password leaves the module as it was.
        QCOMPARE(step.writes, n > 0);
        QCOMPARE(step.clears, command == u"CLEAR");
        QCOMPARE(step.setsPassword, command.startsWith(u"Spass "));
        if (step.startsStep)
            startsStep << n;
        if (step.progressAfter >= 0)
            progress << step.progressAfter;
    }
    // A group of records shares its three tries: they count afresh only at
    // its first record (T01, E01, A01), E01's place also when it is left empty.
    QList<qsizetype> groups{0, 1, 2, 10, 11, 12, 76};
    if (!sent.modulePassword.isEmpty())
        groups << 84;
    // The last start of a group appears only when a new password is sent.
    QCOMPARE(startsStep, groups);
    // CLEAR waits 3 s for its answer, the first test time sets the usual 2 s again.
    QCOMPARE(script.steps.at(1).answerMs, 3000);
    QCOMPARE(script.steps.at(2).answerMs, 2000);
    // The bar moves on by one per answered record, except at the last test
    // time, reaction row and subscriber.
    for (qsizetype n = 0; n < progress.size(); ++n)
        QCOMPARE(progress.at(n), int(n) + 1);
    QCOMPARE(progress.last(), lastProgress);
    // A new password is checked before anything goes out.
    QCOMPARE(bool(script.secret), !sent.modulePassword.isEmpty());
}

// What the session checks before it asks for the password or opens the port.
void OperationScriptsTest::refusalsAreKnownBeforeTheRun()
{
    // commandWithLineEnd gives an empty string when no command holds a line end; otherwise it
    // names the record, such as A03 for subscriber 3's phone number with a CR, or PIN for a PIN
    // with an LF.
    QCOMPARE(commandWithLineEnd(programmingScript(sample("9876"))), QString());
    ModuleConfig twoCommands = sample();
    twoCommands.subscriber(3).phoneNumber = QStringLiteral("+48\rCLEAR");
    QCOMPARE(commandWithLineEnd(programmingScript(twoCommands)), QStringLiteral("A03"));
    QCOMPARE(commandWithLineEnd(pinScript(QStringLiteral("1357\nCLEAR"))), QStringLiteral("PIN"));
    const OperationScript pin = pinScript(QStringLiteral("1357"));
    QVERIFY(pin.secret);
    QCOMPARE(pin.secret->kind, Secret::SimPin);
    QCOMPARE(pin.secret->value, QStringLiteral("1357"));
    QVERIFY(!settingsReadScript().secret);
}

// Every reaction row gets its own step, found by its status text, even when it sends nothing. So
// the count equals ReactionRowCount and only rows 3 and 10 send anything.
void OperationScriptsTest::emptyReactionRowsKeepTheirPlace()
{
    const OperationScript script = programmingScript(sample());
    QList<int> empty;
    int row = 0;
    for (const ScriptStep &step : script.steps) {
        if (step.status != u"Programowanie tabeli reakcji...")
            continue;
        ++row;
        if (step.sends == ScriptStep::Sends::Nothing)
            empty << row;
    }
    QCOMPARE(row, ReactionRowCount);
    QCOMPARE(empty.size(), ReactionRowCount - 2);
    QVERIFY(!empty.contains(3) && !empty.contains(10));
}

// The PIN script is the password step plus one PIN step. That second step starts no new group, so
// it shares the password's tries, and it counts as a write.
void OperationScriptsTest::pinCountsAgainstThePasswordsExpiries()
{
    const OperationScript script = pinScript(QStringLiteral("1357"));
    QCOMPARE(script.steps.size(), 2);
    QVERIFY(!script.steps.last().startsStep);
    QVERIFY(script.steps.last().writes);
}

QTEST_GUILESS_MAIN(OperationScriptsTest)
#include "tst_operation_scripts.moc"
