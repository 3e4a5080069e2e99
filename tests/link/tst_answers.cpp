/*
 * Tests judgeAnswer and applySettingsRecords. judgeAnswer classifies the lines of one module
 * answer against what the request expected. applySettingsRecords stores settings records into a
 * Configuration. The judgement rows pair an expectation with answer lines, closing line last, and
 * give the verdict and text that must result. The settings rows take a whole answer from
 * settingsRecords, alter it, and check how many records were taken, how many count as missing, and
 * which repeated tag marks the answer damaged.
 */
#include "config/configuration.h"
#include "line/answer.h"

#include <QtTest>

using namespace velmaro;
using Verdict = AnswerJudgement::Verdict;
using Lines = QList<QByteArray>;

// Declaring these types as metatypes lets them serve as QTest data columns and be read with
// QFETCH.
Q_DECLARE_METATYPE(Expectation)
Q_DECLARE_METATYPE(Verdict)

namespace {

// A whole settings answer as the module sends it, every record telling its own tag.
Lines settingsRecords()
{
    Lines lines;
    // The number is zero-padded to two digits, so subscriber 1 gives tag A01 and phone
    // +48600000001. The same padding produces the E01… and T01… tags.
    for (int number = 1; number <= SubscriberCount; ++number)
        lines << QStringLiteral("A%1\t+486000000%1\t00000000\t30\t30\t3").arg(number, 2, 10, QLatin1Char('0')).toLatin1();
    for (int row = 1; row <= ReactionRowCount; ++row)
        lines << QStringLiteral("E%1\t21\t1\t1\tSMS %1").arg(row, 2, 10, QLatin1Char('0')).toLatin1();
    for (int slot = 1; slot <= TestTimeCount; ++slot)
        lines << QStringLiteral("T%1\t1\t12:00:00").arg(slot, 2, 10, QLatin1Char('0')).toLatin1();
    // The single special record comes last. The rows below expect the whole list to hold 81 lines.
    lines << "O01\t2\t0\t1\t1\t0\t120\t45\t10\t1";
    return lines;
}

} // namespace

class AnswersTest : public QObject {
    Q_OBJECT

private slots:
    void judgement_data();
    void judgement();
    void settingsRead_data();
    void settingsRead();
    void recordsGoWhereTheirTagSays();
};

void AnswersTest::judgement_data()
{
    QTest::addColumn<Expectation>("expected");
    QTest::addColumn<Lines>("lines");  // the closing line last
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("text");

    // Short aliases keep the table rows on one line.
    const auto Ack = Expectation::Acknowledgement;
    const auto Write = Expectation::Confirmation;
    const auto Clock = Expectation::ClockLine;
    const auto Reading = Expectation::SignalReading;

    const QString notJustOk = QStringLiteral("zamiast samego „OK” przyszły inne wiersze");

    QTest::newRow("OK acknowledges") << Ack << Lines{"OK"} << Verdict::Acknowledged << "";
    QTest::newRow("empty lines before it change nothing") << Ack << Lines{"", "OK"} << Verdict::Acknowledged << "";
    // An acknowledgement must be exactly OK; any extra text on the closing line makes it out of
    // step.
    QTest::newRow("an acknowledgement is exactly OK") << Ack << Lines{"OK whatever"} << Verdict::OutOfStep << notJustOk;
    QTest::newRow("OK to the last write confirms") << Write << Lines{"OK"} << Verdict::Confirmed << "";
    QTest::newRow("NOK refuses") << Ack << Lines{"NOK"} << Verdict::Refused << "";
    QTest::newRow("NOK to a write refuses") << Write << Lines{"NOK 1"} << Verdict::Refused << "";
    QTest::newRow("ERR then OK: the code") << Ack << Lines{"ERR code = 042", "OK"} << Verdict::ModuleError << "042";
    // Counting from 1, the code is taken from position 12, which is where 042 begins in "ERR code
    // = 042". "ERR code" is only 8 characters long, so its code text is empty.
    QTest::newRow("short ERR: what exists from position 12") << Ack << Lines{"ERR code", "OK"} << Verdict::ModuleError
                                                            << "";
    // An ERR line wins over a closing OK, even for a write.
    QTest::newRow("ERR then OK to a write is no confirmation")
        << Write << Lines{"ERR code = 007", "OK"} << Verdict::ModuleError << "007";
    QTest::newRow("ERR then NOK: the error") << Ack << Lines{"ERR code = 001", "NOK"} << Verdict::ModuleError << "001";
    QTest::newRow("clock line") << Clock << Lines{"2009/03/05 08:04:09", "OK"} << Verdict::ClockRead
                                << "2009/03/05 08:04:09";
    QTest::newRow("clock read answered by OK alone: no clock")
        << Clock << Lines{"OK"} << Verdict::OutOfStep << "brak wiersza z datą i czasem";
    QTest::newRow("clock read closed by another line")
        << Clock << Lines{"2009/03/05 08:04:09", "OKAY"} << Verdict::OutOfStep << "odpowiedź nie kończy się samym „OK”";
    QTest::newRow("records before the clock line: another answer's")
        << Clock << Lines{"A01\t601", "2009/03/05 08:04:09", "OK"} << Verdict::OutOfStep
        << "przed datą i czasem przyszły inne wiersze";
    QTest::newRow("a clock line before a plain step's OK: out of step")
        << Ack << Lines{"2009/03/05 08:04:09", "OK"} << Verdict::OutOfStep << notJustOk;
    QTest::newRow("a clock line before a write's OK: out of step")
        << Write << Lines{"2009/03/05 08:04:09", "OK"} << Verdict::OutOfStep << notJustOk;
    QTest::newRow("a record before the OK: out of step") << Ack << Lines{"E01\t21\t1\t1\tx", "OK"}
                                                         << Verdict::OutOfStep << notJustOk;
    QTest::newRow("a signal reading before the OK: out of step") << Write << Lines{"15,00", "OK"}
                                                                 << Verdict::OutOfStep << notJustOk;
    QTest::newRow("signal reading") << Reading << Lines{"15,00", "OK"} << Verdict::SignalRead << "15,00";
    QTest::newRow("a signal reading of 20 is a reading") << Reading << Lines{"20,00", "OK"} << Verdict::SignalRead
                                                         << "20,00";
    // A signal reading is exactly five characters long. The rows on either side pass 15,00 and
    // 20,00 and reject 15,0 and 15,000.
    QTest::newRow("four characters are no reading")
        << Reading << Lines{"15,0", "OK"} << Verdict::OutOfStep << "brak odczytu sygnału";
    QTest::newRow("six characters are no reading")
        << Reading << Lines{"15,000", "OK"} << Verdict::OutOfStep << "brak odczytu sygnału";
    // Any line before the last reading, even another reading, makes the answer out of step.
    QTest::newRow("two readings: one is another answer's") << Reading << Lines{"11,00", "xx", "12,00", "OK"}
                                                           << Verdict::OutOfStep
                                                           << "przed odczytem sygnału przyszły inne wiersze";
    // Each Windows-1250 byte decodes to one character, so two letter bytes followed by ",00" still
    // make five characters.
    QTest::newRow("Windows-1250 bytes count as one character each")
        << Reading << Lines{"\xb9\xea,00", "OK"} << Verdict::SignalRead << QStringLiteral("ąę,00");
}

void AnswersTest::judgement()
{
    QFETCH(Expectation, expected);
    QFETCH(Lines, lines);
    QFETCH(Verdict, verdict);
    QFETCH(QString, text);

    const AnswerJudgement judgement = judgeAnswer(expected, lines);
    QCOMPARE(judgement.verdict, verdict);
    QCOMPARE(judgement.text, text);
    // None of these expectations reads settings, so no record can count as missing.
    QCOMPARE(judgement.recordsMissing, 0);
}

void AnswersTest::settingsRead_data()
{
    QTest::addColumn<Lines>("lines");  // before the closing "OK"
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("missing");
    QTest::addColumn<QString>("repeated");  // the tag that makes the answer damaged

    Lines withLookalikes = settingsRecords();
    // Lines that look like other answers are inserted at indexes 3, 40 and 50. The row below
    // expects them to be dropped without changing the count of 81.
    withLookalikes.insert(3, "2009/03/05 08:04:09");
    withLookalikes.insert(40, "20,00");
    withLookalikes.insert(50, "xx junk");
    Lines threeLost = settingsRecords();
    // Removal runs from the highest index down, so each index still refers to the original list.
    // Index 80 is the last line, the O01 record, and index 0 is A01.
    threeLost.removeAt(80);
    threeLost.removeAt(20);
    threeLost.removeAt(0);
    Lines repeatedInPlaceOfLost = settingsRecords();
    // A05 overwrites A06, so A05 appears twice. Any repeat damages the whole answer: no records
    // are returned, and none counts as missing even though A06 is gone.
    repeatedInPlaceOfLost[5] = repeatedInPlaceOfLost[4];
    Lines twoReads = settingsRecords() + settingsRecords();
    Lines pinTwice = settingsRecords() << "PIN\t1" << "PIN\t2";
    Lines withPin = settingsRecords();
    withPin << "PIN\t4321";
    // Tags outside the table: subscriber 9, reaction 0 and 65, lower case, one digit, O02.
    Lines outsideTheTable{"A09\t999", "E65\t1\t1\t1\tx", "E00\t1\t1\t1\tx", "e07\t1\t1\t1\tx", "A1\t5", "T0x", "O02\t1"};

    QTest::newRow("whole") << settingsRecords() << 81 << 0 << "";
    QTest::newRow("lookalikes among the records are dropped") << withLookalikes << 81 << 0 << "";
    // The PIN line comes back as a record, making 82, but is not one of the 81 expected, so
    // missing stays 0.
    QTest::newRow("PIN is taken and not counted") << withPin << 82 << 0 << "";
    QTest::newRow("three records lost") << threeLost << 78 << 3 << "";
    QTest::newRow("no records") << Lines{} << 0 << 81 << "";
    // None of these tags is in the expected set, so nothing is taken and all 81 records count as
    // missing.
    QTest::newRow("tags outside the table") << outsideTheTable << 0 << 81 << "";
    QTest::newRow("a record repeated in place of another") << repeatedInPlaceOfLost << 0 << 0 << "A05";
    QTest::newRow("two reads in one answer") << twoReads << 0 << 0 << "A01";
    QTest::newRow("PIN twice") << pinTwice << 0 << 0 << "PIN";
}

void AnswersTest::settingsRead()
{
    QFETCH(Lines, lines);
    QFETCH(int, records);
    QFETCH(int, missing);
    QFETCH(QString, repeated);

    // Every row leaves out the closing OK, so it is added here.
    const AnswerJudgement judgement = judgeAnswer(Expectation::Settings, lines + Lines{"OK"});
    QCOMPARE(judgement.verdict, repeated.isEmpty() ? Verdict::SettingsRead : Verdict::Damaged);
    QCOMPARE(judgement.text, repeated);
    QCOMPARE(judgement.records.size(), records);
    QCOMPARE(judgement.recordsMissing, missing);
}

void AnswersTest::recordsGoWhereTheirTagSays()
{
    Configuration configuration;
    const ModuleConfig defaults = configuration.values();
    // The records come in an order that does not follow the table. Each one lands in the slot its
    // tag names.
    applySettingsRecords(configuration, {"A03\t601234567\t00000001\t10\t20\t2", "E07\t21\t03\t2\tAlarm", "T02\t12:30",
                                         "O01\t2\t0\t1\t1\t0\t120\t45\t10\t1", "PIN\t4321"});

    const ModuleConfig &values = configuration.values();
    QCOMPARE(values.subscriber(3).phoneNumber, QStringLiteral("601234567"));
    QCOMPARE(values.reaction(7).eventCode, QStringLiteral("21"));
    QCOMPARE(values.reaction(7).smsText, QStringLiteral("Alarm"));
    // Tag T02 lands at index 1 of testTimes, because tags count from 1 and the array counts from
    // 0.
    QCOMPARE(values.testTimes[1].enabled, 1);
    QCOMPARE(values.special.out2Time, QStringLiteral("120"));
    QCOMPARE(values.simPin, QStringLiteral("4321"));
    // Every other subscriber and reaction row keeps its default, so a record changes only its own
    // slot.
    for (int n = 1; n <= SubscriberCount; ++n) {
        if (n != 3)
            QCOMPARE(values.subscriber(n).phoneNumber, defaults.subscriber(n).phoneNumber);
    }
    for (int row = 1; row <= ReactionRowCount; ++row) {
        if (row != 7)
            QCOMPARE(values.reaction(row).eventCode, defaults.reaction(row).eventCode);
    }
}

QTEST_GUILESS_MAIN(AnswersTest)
#include "tst_answers.moc"
