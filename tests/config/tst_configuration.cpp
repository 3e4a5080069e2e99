/*
 * Tests Configuration, which holds a ModuleConfig next to a 64-row ReactionGrid and spinner
 * values, and keeps the cells and spinners in step with the values. Values change through edit()
 * or through editor calls such as chooseEvent, typeSpecialNumber, editPhoneNumber, showSubscriber
 * and toggleControl; these also rewrite cells, spinners or stored text. The tests check resets,
 * row deletion and snapshot/restore on both stored entries and rendered cells. isModified is
 * measured against the values last marked unmodified, and modifiedChanged fires only when that
 * flag flips.
 */
#include "config/code_tables.h"
#include "config/configuration.h"
#include "support/core_texts.h"

#include <QSignalSpy>
#include <functional>
#include <QTest>

using namespace velmaro;

namespace {

const QString Phone2 = QStringLiteral("+48600100200");
// The blanks and extension text show that addressee cells copy a number exactly as stored.
const QString LongPhone8 = QStringLiteral("+48 600 100 200 wew. 12345");

// Rows and cells are written "event|reaction|subscriber|sms" in the tables.
ReactionEntry entryFrom(const QString &text)
{
    // QStringList::value supplies empty strings for missing parts, so a short text still gives
    // four fields.
    const QStringList parts = text.split(u'|');
    return {parts.value(0), parts.value(1), parts.value(2), parts.value(3)};
}

// Entries 1..n as given, each rendered into its grid row.
void fillRows(Configuration &config, const QStringList &rows)
{
    // All entries are written in one edit, then each row 1..n is rendered. Rows beyond the list
    // are left untouched.
    config.edit([&](ModuleConfig &values) {
        for (int row = 1; row <= rows.size(); ++row)
            values.reaction(row) = entryFrom(rows[row - 1]);
    });
    for (int row = 1; row <= rows.size(); ++row)
        config.renderReactionRow(row);
}

QStringList specialFields(const SpecialFunctions &special)
{
    // Puts the nine special-function fields into one list as text, so two sets compare in a single
    // QCOMPARE.
    return {QString::number(special.in5AllDay), QString::number(special.in6AllDay), QString::number(special.in7Delayed),
            QString::number(special.loudMode),  QString::number(special.in8Mode),   QString::number(special.out3Mode),
            special.out2Time,                   special.out3Time,                   special.maxEventsPerHour};
}

void givePhones(Configuration &config)
{
    config.edit([](ModuleConfig &values) {
        values.subscriber(2).phoneNumber = Phone2;
        // Subscriber 3 gets an empty number rather than the default, so its addressee cell reads
        // "Ab3:" with nothing after it.
        values.subscriber(3).phoneNumber.clear();
        values.subscriber(8).phoneNumber = LongPhone8;
    });
}

// FreeRow is the entry text of an unused row. EmptyCells is what resets and deletions leave in its
// cells, although rendering FreeRow itself shows BRAK.
const QString FreeRow = QStringLiteral("0|0|0|");
const QString EmptyCells = QStringLiteral("|||");

} // namespace

class ConfigurationTest : public QObject {
    Q_OBJECT
private slots:
    void resetToDefaultsKeepsPasswordAndIn5();
    void partialResets();
    void renderReactionRow_data();
    void renderReactionRow();
    void deleteReactionRow_data();
    void deleteReactionRow();
    void editorChoicesWriteCellAndEntry();
    void phoneNumberRefreshesAddresseeCells();
    void showSubscriberStores_data();
    void showSubscriberStores();
    void switchingTabsCopiesNothing();
    void controlBoxRewritesOptionsOnlyWhenItChanges();
    void specialNumbersFollowTheirSpinners();
    void modifiedComparesWithTheLastUnmodifiedValues_data();
    void modifiedComparesWithTheLastUnmodifiedValues();
    void restoreBringsBackCellsAndSpinners();
};

void ConfigurationTest::resetToDefaultsKeepsPasswordAndIn5()
{
    Configuration config;
    config.edit([](ModuleConfig &values) {
        values.modulePassword = QStringLiteral("tajne");
        values.simPin = QStringLiteral("1234");
        values.testTimes[2] = {1, QStringLiteral("07:05:00")};
        values.special = {1, 1, 0, 1, 2, 0, QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")};
        values.subscriber(4) = {QStringLiteral("+48111222333"), QStringLiteral("10"), QStringLiteral("11"),
                                QStringLiteral("12"), QStringLiteral("00000001")};
    });
    fillRows(config, {QStringLiteral("21|1|4|Alarm")});
    // The spinners are moved off their defaults so that the reset is seen to put them back.
    config.typeSpecialNumber(Configuration::SpecialNumber::Out2Time, QStringLiteral("5"));
    config.typeSubscriberNumber(4, Configuration::SubscriberNumber::ClipSeconds, QStringLiteral("10"));
    QSignalSpy restored(&config, &Configuration::restoredDefaults);

    config.resetToDefaults();

    // The password and the IN5 flag survive the reset. Every other special field must equal that
    // of a fresh ModuleConfig.
    ModuleConfig expected;
    expected.modulePassword = QStringLiteral("tajne");
    expected.special.in5AllDay = 1;
    const ModuleConfig &values = config.values();
    QCOMPARE(values.modulePassword, expected.modulePassword);
    QCOMPARE(values.simPin, QStringLiteral("????"));
    for (const TestTime &test : values.testTimes) {
        QCOMPARE(test.enabled, 0);
        QCOMPARE(test.time, QStringLiteral("00:00:00"));
    }
    QCOMPARE(values.special.in5AllDay, 1);
    QCOMPARE(specialFields(values.special), specialFields(expected.special));
    for (int n = 1; n <= SubscriberCount; ++n) {
        const Subscriber &subscriber = values.subscriber(n);
        QCOMPARE(QStringList({subscriber.phoneNumber, subscriber.clipSeconds, subscriber.pauseSeconds,
                              subscriber.repeatCount, subscriber.options}),
                 QStringList({"+48", "30", "30", "3", "00000000"}));
    }
    for (int row = 1; row <= ReactionRowCount; ++row) {
        QCOMPARE(reactionEntryText(values.reaction(row)), FreeRow);
        QCOMPARE(reactionCellsText(config, row), EmptyCells);
        // The number column still shows the 1-based row number after the reset.
        QCOMPARE(config.grid().index(row - 1, ReactionGrid::NumberColumn).data().toString(), QString::number(row));
    }
    QCOMPARE(config.grid().rowCount(), 64);
    // The OUT2 time spinner returns to 20 and the CLIP spinner to 30, and restoredDefaults fires
    // exactly once.
    QCOMPARE(config.specialNumber(Configuration::SpecialNumber::Out2Time).spinner, 20);
    QCOMPARE(config.subscriberNumber(1, Configuration::SubscriberNumber::ClipSeconds).spinner, 30);
    QCOMPARE(restored.count(), 1);
}

void ConfigurationTest::partialResets()
{
    Configuration config;
    givePhones(config);
    fillRows(config, {QStringLiteral("21|1|2|Alarm")});

    // resetReactionTable frees the rows but keeps subscribers. resetSubscribers does the reverse,
    // so row 1 still addresses subscriber 2 even though that number is back to +48.
    config.resetReactionTable();
    QCOMPARE(reactionEntryText(config.values().reaction(1)), FreeRow);
    QCOMPARE(reactionCellsText(config, 1), EmptyCells);
    QCOMPARE(config.values().subscriber(2).phoneNumber, Phone2);

    fillRows(config, {QStringLiteral("21|1|2|Alarm")});
    config.resetSubscribers();
    QCOMPARE(config.values().subscriber(2).phoneNumber, QStringLiteral("+48"));
    QCOMPARE(reactionEntryText(config.values().reaction(1)), QStringLiteral("21|1|2|Alarm"));
}

void ConfigurationTest::renderReactionRow_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("cells");
    // Cells are, in order: the event caption, the reaction caption, "Ab<n>:" plus subscriber n's
    // phone, and the SMS text.
    QTest::newRow("all set") << "21|3|2|Hi" << "Pobudzenie Wej 1-podanie masy|SMS+CLIP|Ab2:" + Phone2 + "|Hi";
    // In a free row, reaction code 0 renders as BRAK, while event 0 and subscriber 0 render blank.
    QTest::newRow("free row shows BRAK") << FreeRow << "|BRAK||";
    // Unknown codes blank their cells, but the SMS text is still shown.
    QTest::newRow("unknown codes") << "30|5|9|x" << "|||x";
    QTest::newRow("reaction above 7") << "21|8|0|" << "Pobudzenie Wej 1-podanie masy|||";
    // Codes are read as numbers, so " 07" finds event 7 and "02" finds CLIP.
    QTest::newRow("padded codes, long phone")
        << " 07|02|8|" << QString::fromUtf8("Powrót Wej 7-zanik masy|CLIP|Ab8:") + LongPhone8 + "|";
    // Non-numeric codes render like 0: blank event and addressee, BRAK for the reaction.
    QTest::newRow("text codes") << "abc|x|abc|" << "|BRAK||";
    // Subscriber 2.5 is not read as 2, so its cell stays blank.
    QTest::newRow("fractional subscriber") << "41|1|2.5|" << "Test o godz. A|SMS||";
    QTest::newRow("empty phone kept empty") << "62|4|3|" << "Rozbrojenie -IN8|CLIP+SMS|Ab3:|";
}

void ConfigurationTest::renderReactionRow()
{
    QFETCH(QString, entry);
    Configuration config;
    givePhones(config);
    // A stale cell is planted first, to show that rendering rewrites every cell of the row.
    config.grid().setCell(5, ReactionGrid::EventColumn, QStringLiteral("stale"));
    config.edit([&](ModuleConfig &values) { values.reaction(5) = entryFrom(entry); });
    config.renderReactionRow(5);
    QTEST(reactionCellsText(config, 5), "cells");
}

void ConfigurationTest::deleteReactionRow_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("entries");  // rows after the list are free
    QTest::addColumn<QStringList>("cells");

    const QString a = QStringLiteral("21|1|2|a");
    const QString aCells = "Pobudzenie Wej 1-podanie masy|SMS|Ab2:" + Phone2 + "|a";
    const QString b = QStringLiteral("22|2|8|b");
    const QString bCells = "Pobudzenie Wej 2-podanie masy|CLIP|Ab8:" + LongPhone8 + "|b";
    const QString c = QStringLiteral("61|0|0|c");
    const QString cCells = QStringLiteral("Uzbrojenie -IN8|BRAK||c");

    // 0 and 65 lie outside rows 1..64, so nothing is deleted.
    QTest::newRow("no row selected") << QStringList{a, b} << 0 << QStringList{a, b} << QStringList{aCells, bCells};
    QTest::newRow("no row 65") << QStringList{a, b} << 65 << QStringList{a, b} << QStringList{aCells, bCells};
    // Later rows shift up by one, and the last row becomes free.
    QTest::newRow("middle row, the rest move up")
        << QStringList{a, b, c} << 2 << QStringList{a, c} << QStringList{aCells, cCells};
    // The free row that moves up comes out with EmptyCells, not the "|BRAK||" that
    // renderReactionRow would give it.
    QTest::newRow("free row keeps its place")
        << QStringList{a, FreeRow, b} << 1 << QStringList{FreeRow, b} << QStringList{EmptyCells, bCells};
    // Deleting row 3 shifts nothing into row 2, yet row 2 (event 0 with a reaction) is reset to a
    // free row.
    QTest::newRow("row with a reaction but no event is emptied")
        << QStringList{a, QStringLiteral("0|3|8|x"), b} << 3 << QStringList{a, FreeRow}
        << QStringList{aCells, EmptyCells};
    // A row whose event is empty vanishes altogether, so deleting row 1 leaves only b, in row 1.
    QTest::newRow("row with an empty event disappears")
        << QStringList{a, QStringLiteral("|2|2|gone"), b} << 1 << QStringList{b} << QStringList{bCells};
    // Duplicate events are not merged on deletion.
    QTest::newRow("same event twice, both kept")
        << QStringList{a, QStringLiteral("21|1|8|b"), c} << 3 << QStringList{a, QStringLiteral("21|1|8|b")}
        << QStringList{aCells, "Pobudzenie Wej 1-podanie masy|SMS|Ab8:" + LongPhone8 + "|b"};
    // Event 30 stays in the entry even though its cell renders blank, and reaction 0 still shows
    // BRAK.
    QTest::newRow("restored code 0 shows BRAK, unknown event stays")
        << QStringList{a, QStringLiteral("30|0|0|")} << 1 << QStringList{QStringLiteral("30|0|0|")}
        << QStringList{QStringLiteral("|BRAK||")};

    QStringList full;
    for (int row = 1; row <= ReactionRowCount; ++row)
        full.append(QStringLiteral("41|1|2|row %1").arg(row));
    QStringList fullCells;
    // Only 63 expected cell rows are built, because deleting row 64 of a full table leaves rows
    // 1..63 unchanged and row 64 free.
    for (int row = 1; row < ReactionRowCount; ++row)
        fullCells.append(QStringLiteral("Test o godz. A|SMS|Ab2:%1|row %2").arg(Phone2).arg(row));
    QTest::newRow("row 64 of a full table") << full << 64 << full.mid(0, 63) << fullCells;
}

void ConfigurationTest::deleteReactionRow()
{
    QFETCH(QStringList, rows);
    QFETCH(int, deleted);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, cells);
    Configuration config;
    givePhones(config);
    fillRows(config, rows);

    config.deleteReactionRow(deleted);

    for (int row = 1; row <= ReactionRowCount; ++row) {
        QCOMPARE(reactionEntryText(config.values().reaction(row)), entries.value(row - 1, FreeRow));
        QCOMPARE(reactionCellsText(config, row), cells.value(row - 1, EmptyCells));
    }
}

void ConfigurationTest::editorChoicesWriteCellAndEntry()
{
    Configuration config;
    givePhones(config);
    // Event position 6 stores code 25, in line with codeAt(6) in the code-table tests. Reaction 3
    // stores code 3, and addressee index 1 with its list text stores subscriber 2.
    config.chooseEvent(7, 6);
    config.chooseReaction(7, 3);
    config.chooseAddressee(7, 1, config.addresseeList().at(1));
    config.editSmsText(7, QStringLiteral("Zanik 230V"));
    QCOMPARE(reactionEntryText(config.values().reaction(7)), QStringLiteral("25|3|2|Zanik 230V"));
    QCOMPARE(reactionCellsText(config, 7), "Pobudzenie Wej 5-zanik nap. 230V|SMS+CLIP|Ab2:" + Phone2 + "|Zanik 230V");

    // Positions outside the lists (a list without selection) change nothing.
    config.chooseEvent(7, -1);
    config.chooseReaction(7, 5);
    // Index 8 with "Ab9:" falls past the addressee list, and row 0 is not a reaction row.
    config.chooseAddressee(7, 8, QStringLiteral("Ab9:"));
    config.editSmsText(0, QStringLiteral("x"));
    QCOMPARE(reactionEntryText(config.values().reaction(7)), QStringLiteral("25|3|2|Zanik 230V"));
}

void ConfigurationTest::phoneNumberRefreshesAddresseeCells()
{
    Configuration config;
    givePhones(config);
    // Row 3 addresses " 03", which is read as subscriber 3, so that row is refreshed too; row 2 is
    // not.
    fillRows(config, {QStringLiteral("21|1|3|a"), QStringLiteral("22|1|2|b"), QStringLiteral("23|1| 03|c")});

    config.editPhoneNumber(3, QStringLiteral("+48111"));
    QCOMPARE(config.grid().cell(1, ReactionGrid::AddresseeColumn), QStringLiteral("Ab3:+48111"));
    QCOMPARE(config.grid().cell(3, ReactionGrid::AddresseeColumn), QStringLiteral("Ab3:+48111"));
    QCOMPARE(config.grid().cell(2, ReactionGrid::AddresseeColumn), "Ab2:" + Phone2);

    // An emptied number stays empty in the values and in the cells, but the addressee list shows
    // +48 for it.
    config.editPhoneNumber(3, QString());
    QCOMPARE(config.values().subscriber(3).phoneNumber, QString());
    QCOMPARE(config.grid().cell(1, ReactionGrid::AddresseeColumn), QStringLiteral("Ab3:"));
    QCOMPARE(config.addresseeList().at(2), QStringLiteral("Ab3:+48"));
    // Addressee list entry i belongs to subscriber i + 1.
    QCOMPARE(config.addresseeList().at(7), "Ab8:" + LongPhone8);
}

void ConfigurationTest::showSubscriberStores_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("shownPhone");
    QTest::addColumn<QString>("shownClip");
    QTest::addColumn<QString>("shownRepeat");
    // The spinners start at 30 and 3, as after a reset.
    QTest::newRow("empty fields take defaults") << "" << "" << "" << "+48" << "30" << "3";
    // Values above 60 are cut to 60, for CLIP and repeat count alike.
    QTest::newRow("above 60 cut") << "+48601" << "75" << "99" << "+48601" << "60" << "60";
    // Leading zeros are dropped only when the spinner has to move. When the number already equals
    // the spinner (30, 3), the text is kept as stored.
    QTest::newRow("leading zeros, spinner moves") << "1" << "007" << "05" << "1" << "7" << "5";
    QTest::newRow("leading zeros, spinner already there") << "1" << "030" << "03" << "1" << "030" << "03";
    // A non-numeric CLIP becomes 0, but a non-numeric repeat count is kept. The row below keeps
    // both of its low values.
    QTest::newRow("not a number") << "1" << "abc" << "abc" << "1" << "0" << "abc";
    QTest::newRow("below the spinner") << "1" << "-5" << "0" << "1" << "-5" << "0";
}

void ConfigurationTest::showSubscriberStores()
{
    QFETCH(QString, phone);
    QFETCH(QString, clip);
    QFETCH(QString, repeat);
    Configuration config;
    fillRows(config, {QStringLiteral("21|1|4|a")});
    config.edit([&](ModuleConfig &values) {
        values.subscriber(4).phoneNumber = phone;
        values.subscriber(4).clipSeconds = clip;
        values.subscriber(4).repeatCount = repeat;
    });

    // Showing normalizes the stored fields of subscriber 4 and refreshes row 1's addressee cell.
    config.showSubscriber(4);

    const Subscriber &shown = config.values().subscriber(4);
    QTEST(shown.phoneNumber, "shownPhone");
    QTEST(shown.clipSeconds, "shownClip");
    QTEST(shown.repeatCount, "shownRepeat");
    QCOMPARE(shown.pauseSeconds, QStringLiteral("30"));
    QCOMPARE(config.grid().cell(1, ReactionGrid::AddresseeColumn), "Ab4:" + shown.phoneNumber);
}

void ConfigurationTest::switchingTabsCopiesNothing()
{
    Configuration config;
    config.edit([](ModuleConfig &values) {
        values.subscriber(5) = {QStringLiteral("+48500"), QStringLiteral("10"), QStringLiteral("11"),
                                QStringLiteral("12"), QStringLiteral("00000000")};
        values.subscriber(6) = {QStringLiteral("+48600"), QStringLiteral("20"), QStringLiteral("21"),
                                QStringLiteral("22"), QStringLiteral("00000000")};
    });
    // Showing subscribers in turn must not copy one's fields into another's. The repeat spinner
    // ends on subscriber 5's value of 12.
    const ModuleConfig before = config.values();
    config.showSubscriber(5);
    config.showSubscriber(6);
    config.showSubscriber(5);
    for (int n : {5, 6}) {
        QCOMPARE(config.values().subscriber(n).phoneNumber, before.subscriber(n).phoneNumber);
        QCOMPARE(config.values().subscriber(n).clipSeconds, before.subscriber(n).clipSeconds);
        QCOMPARE(config.values().subscriber(n).pauseSeconds, before.subscriber(n).pauseSeconds);
        QCOMPARE(config.values().subscriber(n).repeatCount, before.subscriber(n).repeatCount);
    }
    QCOMPARE(config.subscriberNumber(5, Configuration::SubscriberNumber::RepeatCount).spinner, 12);
}

void ConfigurationTest::controlBoxRewritesOptionsOnlyWhenItChanges()
{
    Configuration config;
    config.showSubscriber(5);
    // Ticking the box sets the last options character for subscriber 5. Showing subscriber 6
    // afterwards leaves its options all zero.
    config.toggleControl(5, true);
    config.showSubscriber(6);
    QCOMPARE(config.values().subscriber(6).options, QStringLiteral("00000000"));
    config.showSubscriber(5);
    QCOMPARE(config.values().subscriber(5).options, QStringLiteral("00000001"));
    QVERIFY(config.values().subscriber(5).mayControl());

    // An odd options word is rewritten when showing it flips the box ...
    config.edit([](ModuleConfig &values) { values.subscriber(7).options = QStringLiteral("1"); });
    config.showSubscriber(7);
    QCOMPARE(config.values().subscriber(7).options, QStringLiteral("00000000"));
    // ... and kept when the box already shows its state.
    config.edit([](ModuleConfig &values) { values.subscriber(8).options = QStringLiteral("abc"); });
    config.showSubscriber(8);
    QCOMPARE(config.values().subscriber(8).options, QStringLiteral("abc"));
}

void ConfigurationTest::specialNumbersFollowTheirSpinners()
{
    using Field = Configuration::SpecialNumber;
    Configuration config;
    // 300 is cut to 255 in both the stored text and the spinner.
    config.typeSpecialNumber(Field::MaxEventsPerHour, QStringLiteral("300"));
    QCOMPARE(config.values().special.maxEventsPerHour, QStringLiteral("255"));
    QCOMPARE(config.specialNumber(Field::MaxEventsPerHour).spinner, 255);

    // 0 is stored as typed, but the spinner stays at 255.
    config.typeSpecialNumber(Field::MaxEventsPerHour, QStringLiteral("0"));
    QCOMPARE(config.values().special.maxEventsPerHour, QStringLiteral("0"));
    QCOMPARE(config.specialNumber(Field::MaxEventsPerHour).spinner, 255);

    // Leading zeros are stripped, and the other special fields keep their values: the OUT2 time
    // stays 20.
    config.typeSpecialNumber(Field::Out3Time, QStringLiteral("007"));
    QCOMPARE(config.values().special.out3Time, QStringLiteral("7"));
    QCOMPARE(config.values().special.out2Time, QStringLiteral("20"));
}

void ConfigurationTest::modifiedComparesWithTheLastUnmodifiedValues_data()
{
    using Change = std::function<void(Configuration &)>;
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("modified");

    QTest::newRow("typed") << Change([](Configuration &config) { config.editPhoneNumber(2, Phone2); }) << true;
    QTest::newRow("typed and typed back") << Change([](Configuration &config) {
        config.editPhoneNumber(2, Phone2);
        config.editPhoneNumber(2, QStringLiteral("+48"));
    }) << false;
    // Setting a cell and then making an empty edit leaves the values equal, so the configuration
    // is not modified.
    QTest::newRow("only a cell") << Change([](Configuration &config) {
        config.grid().setCell(5, ReactionGrid::SmsColumn, QStringLiteral("x"));
        config.edit([](ModuleConfig &) {});
    }) << false;
    QTest::newRow("saved after the edit") << Change([](Configuration &config) {
        config.chooseEvent(3, 0);
        config.markUnmodified();
    }) << false;
    // After markUnmodified, the reset differs from the marked values, which include the event
    // chosen for row 3, so the configuration is modified.
    QTest::newRow("defaults after a saved edit") << Change([](Configuration &config) {
        config.chooseEvent(3, 0);
        config.markUnmodified();
        config.resetToDefaults();
    }) << true;
    QTest::newRow("back to the snapshot") << Change([](Configuration &config) {
        const Configuration::Snapshot before = config.snapshot();
        config.typeSpecialNumber(Configuration::SpecialNumber::MaxEventsPerHour, QStringLiteral("300"));
        config.restore(before);
    }) << false;
}

void ConfigurationTest::modifiedComparesWithTheLastUnmodifiedValues()
{
    QFETCH(std::function<void(Configuration &)>, change);
    QFETCH(bool, modified);
    Configuration config;
    // A reset on a fresh Configuration matches its unmodified baseline.
    config.resetToDefaults();
    QVERIFY(!config.isModified());
    QSignalSpy flips(&config, &Configuration::modifiedChanged);

    change(config);

    QCOMPARE(config.isModified(), modified);
    // Told once per flip, not once per change.
    for (qsizetype flip = 0; flip < flips.size(); ++flip)
        QCOMPARE(flips.at(flip).at(0).toBool(), flip % 2 == 0);
    // Flips alternate true, false, true and so on, so an odd count means the configuration ends
    // modified.
    QCOMPARE(flips.size() % 2 == 1, modified);
}

void ConfigurationTest::restoreBringsBackCellsAndSpinners()
{
    using Field = Configuration::SpecialNumber;
    Configuration config;
    fillRows(config, {QStringLiteral("61|1|2|alarm"), QStringLiteral("21|2|1|")});
    config.showSubscriber(4);
    // The snapshot is taken after the rows are rendered and subscriber 4 is shown. Restoring it
    // must undo a row deletion, a spinner change and a ticked box, and emit restored exactly once.
    const Configuration::Snapshot before = config.snapshot();

    config.typeSpecialNumber(Field::MaxEventsPerHour, QStringLiteral("300"));
    config.deleteReactionRow(1);
    config.toggleControl(4, true);
    QSignalSpy restored(&config, &Configuration::restored);
    config.restore(before);

    QVERIFY(config.snapshot() == before);
    QCOMPARE(restored.size(), 1);
    QCOMPARE(config.grid().cell(1, ReactionGrid::SmsColumn), QStringLiteral("alarm"));
    QCOMPARE(config.specialNumber(Field::MaxEventsPerHour).spinner, 30);
    // The box is shown cleared again, so showing subscriber 4 rewrites nothing.
    config.showSubscriber(4);
    QVERIFY(config.snapshot() == before);
}

QTEST_GUILESS_MAIN(ConfigurationTest)
#include "tst_configuration.moc"
