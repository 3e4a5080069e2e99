/*
 * Tests how module settings become text records and how records read back. Encoders turn a
 * ModuleConfig into tab-separated lines headed by a tag and a two-digit number. Decoders apply a
 * received line to a Configuration, which holds both the values and the reaction grid cells.
 * Further cases cover commands, recognising clock lines, wire text conversion, and comparing the
 * settings with what a module reports. The helpers join fields with "|" so whole structures
 * compare as one string, and `moduleSending` builds the module's side of a comparison by decoding
 * records into a default Configuration.
 */
#include "config/configuration.h"
#include "line/answer.h"
#include "line/records.h"
#include "support/core_texts.h"

#include <QRandomGenerator>
#include <QTest>
#include <functional>

using namespace velmaro;

using Change = std::function<void(ModuleConfig &)>;
// Registering the std::function type lets each data row carry its own edit of the default
// settings.
Q_DECLARE_METATYPE(Change)

namespace {

// Subscriber 2 gets this number in the reaction tests, so grid labels that point at subscriber 2
// show it.
const QString Phone2 = QStringLiteral("+48600100200");

// in8Mode, in7Delayed, in6AllDay, loudMode, out3Mode, out2Time, out3Time,
// maxEventsPerHour, in5AllDay: the order of "O01".
QString specialText(const SpecialFunctions &special)
{
    // The numbers go through `QString::number`, and the times and count are kept as stored text,
    // so the check sees exactly what a decoder left behind, empty fields included.
    return QStringList{QString::number(special.in8Mode), QString::number(special.in7Delayed),
                       QString::number(special.in6AllDay), QString::number(special.loudMode),
                       QString::number(special.out3Mode), special.out2Time, special.out3Time,
                       special.maxEventsPerHour, QString::number(special.in5AllDay)}
        .join(u'|');
}

QString subscriberText(const Subscriber &subscriber)
{
    return QStringList{subscriber.phoneNumber, subscriber.options, subscriber.clipSeconds, subscriber.pauseSeconds,
                       subscriber.repeatCount}
        .join(u'|');
}

// Every record the configuration would be programmed with.
QStringList allRecords(const ModuleConfig &config)
{
    // Collects both special records, the PIN, then every test time, reaction row and subscriber;
    // comparing two such lists shows whether anything encodable changed.
    QStringList records{encodeSpecialRecord1(config), encodeSpecialRecord2(config), pinCommand(config.simPin)};
    for (int slot = 1; slot <= TestTimeCount; ++slot)
        records.append(encodeTestTimeRecord(config, slot));
    for (int row = 1; row <= ReactionRowCount; ++row)
        records.append(encodeReactionRecord(config, row));
    for (int number = 1; number <= SubscriberCount; ++number)
        records.append(encodeSubscriberRecord(config, number));
    return records;
}

// What a read of a module that sends these record lines brings.
ComparedSettings moduleSending(const QStringList &records)
{
    // A fresh Configuration holds the defaults, so anything the records do not mention stays at
    // its default. `hasPinRecord` tells the comparison whether a PIN came at all.
    Configuration read;
    applySettingsRecords(read, records);
    return ComparedSettings::fromModuleRead(read.values(), hasPinRecord(records));
}

} // namespace

class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void encodeRecords_data();
    void encodeRecords();
    void commands_data();
    void commands();
    void wireText();
    void clockLines_data();
    void clockLines();
    void decodeTestTime_data();
    void decodeTestTime();
    void decodeSpecial_data();
    void decodeSpecial();
    void decodeReaction_data();
    void decodeReaction();
    void decodeSubscriber_data();
    void decodeSubscriber();
    void decodePinAndErrorCode();
    void numbersOutsideTheirRangeChangeNothing();
    void longNumbersFollowedExactly();
    void anyLineIsSurvived();
    void settingsAreComparedAsTheModuleHoldsThem_data();
    void settingsAreComparedAsTheModuleHoldsThem();
};

void RecordsTest::encodeRecords_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("expected");

    ModuleConfig config;
    // `testTimes` is zero-based while slots count from 1: index 2 is slot 3 (enabled), and index 3
    // is slot 4, whose enabled value of 2 encodes as off.
    config.testTimes[2] = {1, QStringLiteral("07:05:00")};
    config.testTimes[3] = {2, QStringLiteral("07:05:00")};
    config.reaction(9) = {QStringLiteral("21"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("Ala, \"ma\"")};
    config.subscriber(2).phoneNumber.clear();
    config.subscriber(5) = {QStringLiteral("+48601"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("5"),
                            QStringLiteral("00000001")};

    // An off slot goes out as minutes 60, the same value that disables a slot when decoded.
    QTest::newRow("test time off") << encodeTestTimeRecord(ModuleConfig(), 3) << "T03\t00:60";
    // Seconds are dropped: "07:05:00" goes out as "07:05".
    QTest::newRow("test time on") << encodeTestTimeRecord(config, 3) << "T03\t07:05";
    QTest::newRow("test time greyed counts as off") << encodeTestTimeRecord(config, 4) << "T04\t00:60";
    QTest::newRow("special 1 defaults") << encodeSpecialRecord1(config) << "O01\t0\t1\t0\t0\t1\t20\t30\t30";
    QTest::newRow("special 2") << encodeSpecialRecord2(config) << "O02\t0";
    QTest::newRow("row 9") << encodeReactionRecord(config, 9) << "E09\t21\t3\t2\tAla, \"ma\"";
    // A row never set still goes out with zeros and an empty text field after the last tab.
    QTest::newRow("row 10") << encodeReactionRecord(config, 10) << "E10\t0\t0\t0\t";
    QTest::newRow("row 64") << encodeReactionRecord(config, 64) << "E64\t0\t0\t0\t";
    // A cleared phone number goes out as a lone "+".
    QTest::newRow("empty number sent as +") << encodeSubscriberRecord(config, 2) << "A02\t+\t00000000\t30\t30\t3";
    QTest::newRow("subscriber 5") << encodeSubscriberRecord(config, 5) << "A05\t+48601\t00000001\t10\t20\t5";

    ModuleConfig unselected;
    unselected.special.in8Mode = -1;
    unselected.special.in5AllDay = 1;
    unselected.special.out2Time = QStringLiteral("007");
    // A list with no item chosen goes out as -1, and time fields go out as typed, leading zeros
    // included.
    QTest::newRow("no list item, texts as stored")
        << encodeSpecialRecord1(unselected) << "O01\t-1\t1\t0\t0\t1\t007\t30\t30";
    QTest::newRow("in5 goes with O02") << encodeSpecialRecord2(unselected) << "O02\t1";

    // A slot, row or subscriber number outside its range encodes to an empty string, not to a
    // record.
    QTest::newRow("no slot 9") << encodeTestTimeRecord(config, 9) << "";
    QTest::newRow("no row 65") << encodeReactionRecord(config, 65) << "";
    QTest::newRow("no subscriber 0") << encodeSubscriberRecord(config, 0) << "";
}

void RecordsTest::encodeRecords()
{
    QFETCH(QString, record);
    QTEST(record, "expected");
}

void RecordsTest::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    QTest::newRow("access password") << passwordCommand(QStringLiteral("1234")) << "pass 1234";
    QTest::newRow("new password") << newPasswordCommand(QStringLiteral("tajne")) << "Spass tajne";
    QTest::newRow("PIN as stored") << pinCommand(QStringLiteral("????")) << "PIN\t????";
    // The year is written in full, but month, day, hour, minute and second carry no leading zeros.
    QTest::newRow("clock without leading zeros")
        << clockCommand(QDate(2009, 3, 5), QTime(8, 4, 9)) << "D 2009/3/5 8:4:9";
    QTest::newRow("clock at year end")
        << clockCommand(QDate(2010, 12, 31), QTime(23, 59, 5)) << "D 2010/12/31 23:59:5";
}

void RecordsTest::commands()
{
    QFETCH(QString, command);
    QTEST(command, "expected");
}

void RecordsTest::clockLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("real");
    // The separators may differ, but every field must be a real calendar value, date and time must
    // be kept apart, and only ASCII digits count.
    QTest::newRow("as the module sends it") << "2026/02/28 23:59:59" << true;
    QTest::newRow("leap day") << "2024/02/29 00:00:00" << true;
    QTest::newRow("other separators") << "2026-12-31T08:04:09" << true;
    QTest::newRow("only the year's start") << "20" << false;
    QTest::newRow("month, day and time beyond range") << "2026/13/45 25:61:99" << false;
    QTest::newRow("no such day") << "2026/02/30 12:00:00" << false;
    QTest::newRow("hour 24") << "2026/01/01 24:00:00" << false;
    QTest::newRow("second 60") << "2026/01/01 23:59:60" << false;
    QTest::newRow("letters") << "2026/ab/01 12:00:00" << false;
    QTest::newRow("date and time overlapping") << "2026/01/0112:00:00" << false;
    QTest::newRow("other digits") << QString::fromUtf8("2026/01/01 12:00:\u0661\u0662") << false;
    QTest::newRow("empty") << "" << false;
}

void RecordsTest::clockLines()
{
    QFETCH(QString, line);
    QTEST(isRealClockLine(line), "real");
}

void RecordsTest::wireText()
{
    const QString polish = QString::fromUtf8("Zażółć gęślą jaźń €");
    // The expected bytes are one per character, and decoding them must give back the identical
    // text.
    const QByteArray bytes = encodeWireText(polish);
    QCOMPARE(bytes, QByteArray("Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1 \x80"));
    QCOMPARE(decodeWireText(bytes), polish);
    // Characters the code page lacks go out as "?", one byte each.
    QCOMPARE(encodeWireText(QString::fromUtf8("a😀ß€b")), QByteArray("a?\xdf\x80" "b"));
}

void RecordsTest::decodeTestTime_data()
{
    QTest::addColumn<int>("enabled");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("enabledAfter");
    QTest::addColumn<QString>("timeAfter");
    // Slot 5's time was 08:00:00. A time with minutes 60 disables the slot and keeps that time; a
    // valid time enables the slot and replaces it; anything else still enables the slot but keeps
    // the old time.
    QTest::newRow("minutes 60 disable, time kept") << 1 << "T05\t12:60" << 0 << "08:00:00";
    QTest::newRow("a time enables") << 0 << "T05\t12:30" << 1 << "12:30:00";
    QTest::newRow("not a time: ticked, time kept") << 0 << "T05\t25:30" << 1 << "08:00:00";
    QTest::newRow("60 with more after it") << 1 << "T05\t00:60xyz" << 0 << "08:00:00";
    QTest::newRow("tag only: ticked") << 0 << "T05" << 1 << "08:00:00";
}

void RecordsTest::decodeTestTime()
{
    QFETCH(int, enabled);
    QFETCH(QString, line);
    Configuration config;
    // Slot 5 lives at index 4. A known time is seeded so the rows can tell whether the decoder
    // replaced it.
    config.edit([&](ModuleConfig &values) { values.testTimes[4] = {enabled, QStringLiteral("08:00:00")}; });
    decodeTestTimeRecord(config, 5, line);
    QTEST(config.values().testTimes[4].enabled, "enabledAfter");
    QTEST(config.values().testTimes[4].time, "timeAfter");
}

void RecordsTest::decodeSpecial_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");  // in specialText order; in5AllDay was 1
    // Eight fields leave `in5AllDay` at the seeded 1; a ninth field overwrites it.
    QTest::newRow("eight fields keep in5") << "O01\t2\t0\t1\t1\t0\t120\t45\t200" << "2|0|1|1|0|120|45|200|1";
    QTest::newRow("nine fields set in5") << "O01\t0\t1\t0\t0\t1\t20\t30\t30\t0" << "0|1|0|0|1|20|30|30|0";
    QTest::newRow("values the fields cannot take")
        << "O01\t3\t5\t2\t9\t2" << "0|1|2|0|1||||1";
    QTest::newRow("non-digit counts 0") << "O01\tx\tx" << "0|0|0|0|1||||1";
    // A line holding only the tag sets the five list fields to 0, 1, 0, 0, 1 and empties the three
    // text fields.
    QTest::newRow("short line empties only the numbers") << "O01" << "0|1|0|0|1||||1";
    // Six tabs put "300" in the sixth field: it is stored as 255, "007" becomes "7", and with only
    // eight fields `in5AllDay` stays 1.
    QTest::newRow("numbers typed character by character")
        << "O01\t\t\t\t\t\t300\t007\t0" << "0|1|0|0|1|255|7|0|1";
    // The character after the tag is not checked; the first field starts at index 4 whatever sits
    // at index 3, so "1" becomes `in8Mode`.
    QTest::newRow("position 4 is skipped") << "O01x1" << "1|1|0|0|1||||1";
    // Fields after the ninth are ignored.
    QTest::newRow("later fields dropped") << "O01\t1\t1\t1\t1\t1\t1\t1\t1\t1\t2" << "1|1|1|1|1|1|1|1|1";
}

void RecordsTest::decodeSpecial()
{
    QFETCH(QString, line);
    Configuration config;
    // `in5AllDay` is seeded to 1 so each row shows whether the ninth field overwrote it.
    config.edit([](ModuleConfig &values) { values.special.in5AllDay = 1; });
    decodeSpecialRecord(config, line);
    QTEST(specialText(config.values().special), "expected");
}

void RecordsTest::decodeReaction_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("cells");  // the cells held "e|r|s|t" before
    const QString event21 = QStringLiteral("Pobudzenie Wej 1-podanie masy");
    // The entry keeps the fields as received ("03" stays "03"), while the grid cells show captions
    // looked up from the codes.
    QTest::newRow("whole row") << "E07\t21\t03\t2\tAlarm" << "21|03|2|Alarm"
                               << event21 + "|SMS+CLIP|Ab2:" + Phone2 + "|Alarm";
    QTest::newRow("one-digit reaction shows its caption")
        << "E07\t21\t3\t2\tA" << "21|3|2|A" << event21 + "|SMS+CLIP|Ab2:" + Phone2 + "|A";
    // A one-digit reaction 0 leaves the reaction cell as it was; event, addressee and text are
    // still written.
    QTest::newRow("one-digit 0 of a free row leaves its cell")
        << "E07\t21\t0\t2\tA" << "21|0|2|A" << event21 + "|r|Ab2:" + Phone2 + "|A";
    // Event 30 shows the same caption as event 3, and reaction "00" shows "BRAK". The addressee
    // and text cells are left untouched.
    QTest::newRow("30 shows the caption of 3")
        << "E07\t30\t00\t0\t" << "30|00|0|" << QString::fromUtf8("Powrót Wej 3-zanik masy|BRAK|s|t");
    // Code 0 empties the event cell and the entry's other fields, but leaves the remaining cells
    // as they were.
    QTest::newRow("code 0 finds the empty slot") << "E07\t0" << "0|||" << "|r|s|t";
    // An unknown event code is stored in the entry, but no grid cell changes.
    QTest::newRow("no code matches") << "E07\t99\t08\t9" << "99|08|9|" << "e|r|s|t";
    // Reaction 05 empties the reaction cell; with no subscriber field, the addressee cell stays as
    // it was.
    QTest::newRow("reaction 05 shows nothing") << "E07\t21\t05" << "21|05||" << event21 + "||s|t";
    // Subscriber 12 gets the label of subscriber 1, shown with that subscriber's default number
    // "+48".
    QTest::newRow("subscriber 12 keeps the label of 1")
        << "E07\t21\t1\t12" << "21|1|12|" << event21 + "|SMS|Ab1:+48|t";
    // The SMS text ends at the next tab, and the rest is dropped.
    QTest::newRow("TAB in the SMS text splits it") << "E07\t21\t1\t2\tAla\tma kota" << "21|1|2|Ala"
                                                   << event21 + "|SMS|Ab2:" + Phone2 + "|Ala";
    // A line with only the tag empties the stored entry but changes no grid cell.
    QTest::newRow("short line empties the entry only") << "E07" << "|||" << "e|r|s|t";
}

void RecordsTest::decodeReaction()
{
    QFETCH(QString, line);
    Configuration config;
    config.edit([](ModuleConfig &values) {
        values.subscriber(2).phoneNumber = Phone2;
        // Row 7 starts with an old entry so that each field visibly gets overwritten or emptied.
        values.reaction(7) = {QStringLiteral("41"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("old")};
    });
    const QStringList old{"e", "r", "s", "t"};
    // The four cells get placeholder letters so that untouched cells stay visible. Indexing
    // `old[column - 1]` needs the event column to be 1 and the four columns to run in a row.
    for (int column = ReactionGrid::EventColumn; column <= ReactionGrid::SmsColumn; ++column)
        config.grid().setCell(7, column, old[column - 1]);

    decodeReactionRecord(config, 7, line);

    QTEST(reactionEntryText(config.values().reaction(7)), "entry");
    QTEST(reactionCellsText(config, 7), "cells");
}

void RecordsTest::decodeSubscriber_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all fields") << "A03\t+48601\t00000001\t10\t20\t5" << "+48601|00000001|10|20|5";
    // Fields the line lacks become empty; they do not keep their old values.
    QTest::newRow("missing fields stay empty") << "A03\t+48601\t00000001" << "+48601|00000001|||";
    QTest::newRow("later fields dropped") << "A03\t1\t2\t3\t4\t5\t6" << "1|2|3|4|5";
    QTest::newRow("short line empties all") << "A03" << "||||";
}

void RecordsTest::decodeSubscriber()
{
    QFETCH(QString, line);
    Configuration config;
    // Reaction 1 points at subscriber 3 and its label is set by hand, to show that decoding
    // subscriber 3 leaves the grid alone.
    config.edit([](ModuleConfig &values) { values.reaction(1).subscriberNo = QStringLiteral("3"); });
    config.grid().setCell(1, ReactionGrid::AddresseeColumn, QStringLiteral("Ab3:+48"));

    decodeSubscriberRecord(config, 3, line);

    QTEST(subscriberText(config.values().subscriber(3)), "expected");
    // Subscriber 4 is not touched and keeps the defaults: "+48", 00000000, 30, 30, 3.
    QCOMPARE(subscriberText(config.values().subscriber(4)), QStringLiteral("+48|00000000|30|30|3"));
    // The tab view refreshes the grid later, not the decoder.
    QCOMPARE(config.grid().cell(1, ReactionGrid::AddresseeColumn), QStringLiteral("Ab3:+48"));
}

void RecordsTest::decodePinAndErrorCode()
{
    Configuration config;
    // A PIN is cut to its first four characters ("123456" gives "1234"), and a bare tag empties
    // it.
    const QList<QPair<QString, QString>> pins{
        {"PIN\t1234", "1234"}, {"PIN\t12", "12"}, {"PIN\t123456", "1234"}, {"PIN", ""}};
    for (const auto &[line, pin] : pins) {
        decodePinRecord(config, line);
        QCOMPARE(config.values().simPin, pin);
    }
    // Worked example: "0042" gives "042" and "004" gives "04"; a line with only "ERR" gives a null
    // string.
    QCOMPARE(moduleErrorCode(QStringLiteral("ERR 00000 0042")), QStringLiteral("042"));
    QCOMPARE(moduleErrorCode(QStringLiteral("ERR 00000 004")), QStringLiteral("04"));
    QCOMPARE(moduleErrorCode(QStringLiteral("ERR")), QString());
}

void RecordsTest::numbersOutsideTheirRangeChangeNothing()
{
    Configuration config;
    // The rows use slots 0 and 9, rows 0 and 65, and subscribers -1 and 9. Both the encoded
    // records and every grid cell must come out unchanged.
    const QStringList before = allRecords(config.values());
    decodeTestTimeRecord(config, 0, QStringLiteral("T00\t12:30"));
    decodeTestTimeRecord(config, 9, QStringLiteral("T09\t12:30"));
    decodeReactionRecord(config, 0, QStringLiteral("E00\t21\t01\t1\tx"));
    decodeReactionRecord(config, 65, QStringLiteral("E65\t21\t01\t1\tx"));
    decodeSubscriberRecord(config, -1, QStringLiteral("A-1\t1"));
    decodeSubscriberRecord(config, 9, QStringLiteral("A09\t1"));
    QCOMPARE(allRecords(config.values()), before);
    for (int row = 1; row <= ReactionRowCount; ++row)
        QCOMPARE(reactionCellsText(config, row), QStringLiteral("|||"));
}

void RecordsTest::longNumbersFollowedExactly()
{
    // A million zeros and then the digit: every prefix counts, the whole
    // field decides, and the walk stays linear.
    const QString zeros(1'000'000, u'0');
    Configuration config;
    decodeReactionRecord(config, 1, "E01\t" + zeros + "3\t" + zeros + "2\t" + zeros + "8");
    QCOMPARE(config.grid().cell(1, ReactionGrid::EventColumn), QString::fromUtf8("Powrót Wej 3-zanik masy"));
    QCOMPARE(config.grid().cell(1, ReactionGrid::ReactionColumn), QStringLiteral("CLIP"));
    QCOMPARE(config.grid().cell(1, ReactionGrid::AddresseeColumn), QStringLiteral("Ab8:+48"));

    // Worked example: `out2Time` loses its million zeros and becomes "7"; `out3Time` keeps "-" and
    // all million nines (1,000,001 characters); `maxEventsPerHour` keeps the zeros as text.
    decodeSpecialRecord(config, "O01\t\t\t\t\t\t" + zeros + "7\t-" + QString(1'000'000, u'9') + "\t" + zeros);
    QCOMPARE(config.values().special.out2Time, QStringLiteral("7"));
    QCOMPARE(config.values().special.out3Time.size(), 1'000'001);
    QCOMPARE(config.values().special.maxEventsPerHour, zeros);
}

void RecordsTest::anyLineIsSurvived()
{
    // A fixed seed gives the same lines on every run, so a failure can be repeated.
    QRandomGenerator random(20240601);
    const QString alphabet = QStringLiteral("0123456789\t\t\t -+.:?XE\r\n\x01\xff") + QChar(0) + QString::fromUtf8("ąż€");
    Configuration config;
    for (int round = 0; round < 2000; ++round) {
        QString line;
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i)
            line.append(alphabet[random.bounded(int(alphabet.size()))]);
        // `bounded(-2, 70)` gives -2 to 69, which reaches past both ends of every decoder's range
        // of numbers.
        const int index = random.bounded(-2, 70);
        decodeTestTimeRecord(config, index, line);
        decodeSpecialRecord(config, line);
        decodeReactionRecord(config, index, line);
        decodeSubscriberRecord(config, index, line);
        decodePinRecord(config, line);
        // The result is thrown away; this loop only checks that no decoder fails on any line.
        moduleErrorCode(line);
    }
    // Whatever came in, the encoders still produce one line per record.
    for (int row = 1; row <= ReactionRowCount; ++row)
        QVERIFY(encodeReactionRecord(config.values(), row).startsWith(QStringLiteral("E")));
}

// Each setting whose record changes its text, against a module that holds
// what was sent and against one that holds something else. The settings
// are the defaults but for the change, and so is the module but for the
// records it sends.
void RecordsTest::settingsAreComparedAsTheModuleHoldsThem_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("moduleSends");
    QTest::addColumn<QStringList>("differences");

    // An empty number is sent as "+", so a module holding "+" matches. One holding "+48" is
    // reported, with the settings side shown as "+".
    const Change emptyNumber = [](ModuleConfig &v) { v.subscriber(6).phoneNumber.clear(); };
    QTest::newRow("empty number") << emptyNumber << QStringList{"A06\t+\t00000000\t30\t30\t3"} << QStringList();
    QTest::newRow("empty number, module holds another")
        << emptyNumber << QStringList{"A06\t+48\t00000000\t30\t30\t3"}
        << QStringList{"Abonent 6 – Numer telefonu|+|+48"};

    // An off slot 3 encodes as minutes 60. A module reporting 07:30 differs, with the settings
    // side shown as off.
    const Change testTimeOff = [](ModuleConfig &v) { v.testTimes[2] = {0, QStringLiteral("07:30:00")}; };
    QTest::newRow("test time off") << testTimeOff << QStringList{"T03\t00:60"} << QStringList();
    QTest::newRow("test time off, module has it on")
        << testTimeOff << QStringList{"T03\t07:30"} << QStringList{"Czasy testów – [C]|wyłączony|07:30"};
    // A stored time of 25:00:00 matches a module sending the same text; against a real time, the
    // settings side is shown as 00:00.
    const Change noTime = [](ModuleConfig &v) { v.testTimes[2] = {1, QStringLiteral("25:00:00")}; };
    QTest::newRow("test time that is no time") << noTime << QStringList{"T03\t25:00"} << QStringList();
    QTest::newRow("test time that is no time, module has one")
        << noTime << QStringList{"T03\t07:30"} << QStringList{"Czasy testów – [C]|00:00|07:30"};

    // With reaction and subscriber 0, row 5 goes out as zeros, so its event "22" and its text are
    // never compared. A module holding a row shows four differences, the settings side empty or
    // "BRAK".
    const Change unsentRow = [](ModuleConfig &v) {
        v.reaction(5) = {QStringLiteral("22"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("stare")};
    };
    QTest::newRow("reaction not sent") << unsentRow << QStringList{"E05\t0\t0\t0\t"} << QStringList();
    QTest::newRow("reaction not sent, module holds one")
        << unsentRow << QStringList{"E05\t22\t1\t1\tstare"}
        << QStringList{"Reakcja 5 – Zdarzenie||Pobudzenie Wej 2-podanie masy", "Reakcja 5 – Reakcja|BRAK|SMS",
                       "Reakcja 5 – CLIP / SMS do||Ab1:+48", "Reakcja 5 – Treść SMS||stare"};

    // Codes with leading zeros match the module's unpadded values. In the differences, `out2Time`
    // is shown as 20, while CLIP time keeps "010" as typed.
    const Change leadingZeros = [](ModuleConfig &v) {
        v.reaction(1) = {QStringLiteral("021"), QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("Alarm")};
        v.special.out2Time = QStringLiteral("020");
        v.subscriber(2).clipSeconds = QStringLiteral("010");
    };
    QTest::newRow("codes with leading zeros")
        << leadingZeros
        << QStringList{"E01\t21\t1\t1\tAlarm", "O01\t0\t1\t0\t0\t1\t20\t30\t30\t0",
                       "A02\t+48\t00000000\t10\t30\t3"}
        << QStringList();
    QTest::newRow("codes with leading zeros, module holds others")
        << leadingZeros
        << QStringList{"E01\t22\t1\t1\tAlarm", "O01\t0\t1\t0\t0\t1\t21\t30\t30\t0",
                       "A02\t+48\t00000000\t11\t30\t3"}
        << QStringList{"Funkcje specjalne – OUT2 (SYRENA) – czas|20|21", "Abonent 2 – CLIP przez|010|11",
                       "Reakcja 1 – Zdarzenie|Pobudzenie Wej 1-podanie masy|Pobudzenie Wej 2-podanie masy"};

    const Change missingCharacters = [](ModuleConfig &v) {
        v.reaction(1) = {QStringLiteral("21"), QStringLiteral("1"), QStringLiteral("1"),
                         QString::fromUtf8("Alarm ñ😀")};
    };
    QTest::newRow("text with characters the code page lacks")
        << missingCharacters << QStringList{"E01\t21\t1\t1\tAlarm ??"} << QStringList();
    QTest::newRow("text with characters the code page lacks, module holds another")
        << missingCharacters << QStringList{"E01\t21\t1\t1\tAlarm ?!"}
        << QStringList{"Reakcja 1 – Treść SMS|Alarm ??|Alarm ?!"};

    // A list with no choice compares equal to a module reporting -1.
    const Change noChoice = [](ModuleConfig &v) { v.special.in8Mode = -1; };
    QTest::newRow("list without a choice") << noChoice << QStringList{"O01\t-1\t1\t0\t0\t1\t20\t30\t30\t0"}
                                           << QStringList();

    // Only the four characters the record carries are compared: "12345" matches the module's
    // "12345", and against "9999" the settings side shows "1234".
    const Change longPin = [](ModuleConfig &v) { v.simPin = QStringLiteral("12345"); };
    QTest::newRow("PIN longer than the record") << longPin << QStringList{"PIN\t12345"} << QStringList();
    QTest::newRow("PIN longer than the record, module holds another")
        << longPin << QStringList{"PIN\t9999"} << QStringList{"PIN|1234|9999"};
}

void RecordsTest::settingsAreComparedAsTheModuleHoldsThem()
{
    QFETCH(Change, change);
    QFETCH(QStringList, moduleSends);
    ModuleConfig settings;
    change(settings);

    // `settingsSide` puts the edited settings in the comparison's form; each difference is shown
    // as field|settings|module.
    const Comparison comparison = compareSettings(settingsSide(settings), moduleSending(moduleSends));

    QStringList found;
    for (const Difference &difference : comparison.differences)
        found << difference.field + u'|' + difference.before + u'|' + difference.after;
    QTEST(found, "differences");
}

QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
