/*
 * Checks the helpers that turn typed text into numbers and the helpers for time of day and Polish
 * counted nouns. Each data function lists inputs with their expected results, and its paired slot
 * fetches one row and compares a single helper's answer. The scanner test ties two helpers
 * together: one fed a character at a time must agree with the other called on every prefix. The
 * linked-number tests follow a text field and a spinner kept in step, both after whole values and
 * after keystrokes.
 */
#include "config/polish_plural.h"
#include "config/values.h"

#include <QTest>
#include <limits>

using namespace velmaro;

class ValuesTest : public QObject {
    Q_OBJECT
private slots:
    void leadingNumberOfText_data();
    void leadingNumberOfText();
    // Runs the character-at-a-time scanner against leadingNumber on every prefix of each row's
    // text.
    void scannerFollowsEveryPrefix_data();
    void scannerFollowsEveryPrefix();
    void plainDecimalForm_data();
    void plainDecimalForm();
    void wholeNumberWithinRange_data();
    void wholeNumberWithinRange();
    void linkedNumberTyped_data();
    void linkedNumberTyped();
    void linkedNumberKeystrokes();
    void timeOfDay_data();
    void timeOfDay();
    void countedNoun_data();
    void countedNoun();
};

void ValuesTest::leadingNumberOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    // Empty or non-numeric text gives 0; there is no separate result for "no number".
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("blanks around") << " \t61 " << 61.0;
    QTest::newRow("leading zeros") << "05" << 5.0;
    QTest::newRow("minus one") << "-1 " << -1.0;
    QTest::newRow("plus sign") << "+7" << 7.0;
    QTest::newRow("decimal, then text") << "1.5x" << 1.5;
    QTest::newRow("fraction only") << ".5" << 0.5;
    QTest::newRow("sign alone") << "-" << 0.0;
    // The sign must touch the digits, so a blank after it ends the number before any digit is
    // read.
    QTest::newRow("blank after sign") << "- 5" << 0.0;
    // Only digits and a single decimal point are read: "1e5" stops at e and gives 1, and a second
    // point stops "1.2.3" at 1.2.
    QTest::newRow("no exponent") << "1e5" << 1.0;
    QTest::newRow("second point ends") << "1.2.3" << 1.2;
    // Only the ASCII digits 0-9 count, so an Arabic-Indic three gives 0.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("٣") << 0.0;
    // Overflow clamps to the largest finite double of the text's sign instead of giving infinity.
    QTest::newRow("too large") << QString(400, u'9') << std::numeric_limits<double>::max();
    QTest::newRow("too large negative") << u'-' + QString(400, u'9') << std::numeric_limits<double>::lowest();
    // A hundred thousand leading zeros must neither overflow nor lose the final 3.
    QTest::newRow("long run of zeros") << QString(100000, u'0') + u'3' << 3.0;
}

void ValuesTest::leadingNumberOfText()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(leadingNumber(text), expected);
}

void ValuesTest::scannerFollowsEveryPrefix_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("padded decimal") << "  -012.50x9";
    QTest::newRow("text") << "ab12";
    QTest::newRow("fraction") << "+.25.";
    // 330 sevens go past the double range, so every prefix from the overflow on must clamp in the
    // same way in both helpers.
    QTest::newRow("overflowing") << QString(330, u'7') + ".5";
}

void ValuesTest::scannerFollowsEveryPrefix()
{
    QFETCH(QString, text);
    LeadingNumberScanner scanner;
    // After each new character the scanner's value must equal leadingNumber of the text so far.
    // For "  -012.50x9" the prefix "  -01" gives -1, "  -012.5" gives -12.5, and the trailing "x9"
    // leaves -12.5.
    for (qsizetype length = 1; length <= text.size(); ++length) {
        scanner.append(text[length - 1]);
        QCOMPARE(scanner.value(), leadingNumber(QStringView(text).left(length)));
    }
}

void ValuesTest::plainDecimalForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("leading zero") << "05" << "5";
    QTest::newRow("blanks") << " 61 " << "61";
    // Repeated zeros and negative zero both print as "0", never as "00" or "-0".
    QTest::newRow("double zero") << "00" << "0";
    QTest::newRow("negative zero") << "-0" << "0";
    QTest::newRow("not a number") << "abc" << "0";
    // Trailing fractional zeros are dropped, and the "large" row shows that big whole numbers stay
    // in plain digits without an exponent.
    QTest::newRow("trailing zeros") << "2.50" << "2.5";
    QTest::newRow("negative") << "-1 " << "-1";
    QTest::newRow("large") << "123456789012" << "123456789012";
}

void ValuesTest::plainDecimalForm()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(plainDecimal(text), expected);
}

void ValuesTest::wholeNumberWithinRange_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");  // -99: none
    QTest::newRow("inside") << 3.0 << 3;
    // Ties round to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    QTest::newRow("half to even, down") << 2.5 << 2;
    QTest::newRow("half to even, up") << 3.5 << 4;
    // Rounding comes before the range check, so 0.4 becomes 0 and is accepted, while 8.6 becomes 9
    // and is refused.
    QTest::newRow("rounds into range") << 0.4 << 0;
    QTest::newRow("below") << -1.0 << -99;
    QTest::newRow("above") << 8.6 << -99;
    QTest::newRow("huge") << 1e300 << -99;
}

void ValuesTest::wholeNumberWithinRange()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    // value_or(-99) lets the table hold "no value" as a number outside 0..8, so it cannot match a
    // real result.
    QCOMPARE(wholeNumberWithin(value, 0, 8).value_or(-99), expected);
}

void ValuesTest::linkedNumberTyped_data()
{
    QTest::addColumn<int>("cutAbove");
    QTest::addColumn<int>("spinMin");
    QTest::addColumn<int>("spinner");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("spinnerAfter");
    // Subscriber fields: cut to 60, spinner 0..60 ("Ilość razy" 1..60).
    QTest::newRow("75 into CLIP") << 60 << 0 << 7 << "75" << "60" << 60;
    // Empty text is shown as "0", and because 0 lies inside this spinner's 0..60 the spinner
    // follows it.
    QTest::newRow("emptied Przerwa") << 60 << 0 << 30 << "" << "0" << 0;
    // A value below the spinner's minimum of 1 stays as typed and the spinner keeps 3; the "0
    // keeps spinner" row shows the same for 1..255.
    QTest::newRow("0 into Ilość razy") << 60 << 1 << 3 << "0" << "0" << 3;
    QTest::newRow("text into CLIP") << 60 << 0 << 30 << "abc" << "0" << 0;
    // Special numbers: cut to 255, spinner 1..255.
    QTest::newRow("007") << 255 << 1 << 20 << "007" << "7" << 7;
    // "007" is rewritten as "7" when the spinner moves from 20 to 7, but "030" with the spinner
    // already at 30 stays as typed.
    QTest::newRow("030 at spinner 30 stays") << 255 << 1 << 30 << "030" << "030" << 30;
    // A value above the cut becomes the cut in both text and spinner, even a 50-digit number that
    // no int can hold.
    QTest::newRow("300") << 255 << 1 << 30 << "300" << "255" << 255;
    QTest::newRow("huge") << 255 << 1 << 30 << QString(50, u'9') << "255" << 255;
    QTest::newRow("0 keeps spinner") << 255 << 1 << 30 << "0" << "0" << 30;
    QTest::newRow("negative keeps spinner") << 255 << 1 << 30 << "-5" << "-5" << 30;
    // Fractions round half to even here as well, so 2.5 becomes 2.
    QTest::newRow("decimal rounds to even") << 255 << 1 << 20 << "2.5" << "2" << 2;
}

void ValuesTest::linkedNumberTyped()
{
    QFETCH(int, cutAbove);
    QFETCH(int, spinMin);
    QFETCH(int, spinner);
    QFETCH(QString, typed);
    // cutAbove is given as both the first and the third member, so the spinner's top equals the
    // cut, as the table's comments say (60 and 255). The text starts as the spinner's own number.
    LinkedNumber number{{cutAbove, spinMin, cutAbove}, QString::number(spinner), spinner};
    number.type(typed);
    QTEST(number.text, "text");
    QTEST(number.spinner, "spinnerAfter");
}

void ValuesTest::linkedNumberKeystrokes()
{
    // "0" in "Ilość razy" stays until the spinner's next step overwrites it.
    LinkedNumber repeat{RepeatCountRule, QStringLiteral("3"), 3};
    repeat.type(QStringLiteral("0"));
    QCOMPARE(repeat.text, QStringLiteral("0"));
    // step rewrites the text from the spinner's new value, so an out-of-range "0" lasts only until
    // the next step.
    repeat.step(4);
    QCOMPARE(repeat.text, QStringLiteral("4"));

    // After the second digit of "75" the field shows "60".
    LinkedNumber clip{ClipSecondsRule, QStringLiteral("30"), 30};
    // Keystrokes arrive as the growing text: "7" alone is within 60 and stays, and only the full
    // "75" is cut.
    clip.type(QStringLiteral("7"));
    QCOMPARE(clip.text, QStringLiteral("7"));
    clip.type(QStringLiteral("75"));
    QCOMPARE(clip.text, QStringLiteral("60"));
}

void ValuesTest::timeOfDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // empty: not a time
    QTest::newRow("full") << "07:30:15" << "07:30:15";
    QTest::newRow("hours and minutes") << "12:30" << "12:30:00";
    // A one-digit hour is accepted and written back with two digits, and missing seconds become
    // :00.
    QTest::newRow("one-digit hour") << "7:05" << "07:05:00";
    // Hour 24 is refused even at 24:00:00, and minute 60 is refused too.
    QTest::newRow("hour 24") << "24:00:00" << "";
    QTest::newRow("minute 60") << "12:60" << "";
    QTest::newRow("text") << "abc" << "";
    QTest::newRow("empty") << "" << "";
}

void ValuesTest::timeOfDay()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto time = parseTimeOfDay(text);
    // A refused text gives no time, which is compared as an empty string.
    QCOMPARE(time ? formatTimeOfDay(*time) : QString(), expected);
}

// A count takes "znak" once, "znaki" for 2–4 in any ten but the teens,
// "znaków" otherwise.
void ValuesTest::countedNoun_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    // -2 takes the same form as 2, and 112 takes the teen form like 12, so the last two digits
    // decide the form.
    for (const auto &[count, noun] : std::initializer_list<std::pair<int, const char *>>{
             {0, "znaków"}, {1, "znak"}, {2, "znaki"}, {4, "znaki"}, {5, "znaków"}, {11, "znaków"},
             {12, "znaków"}, {14, "znaków"}, {21, "znaków"}, {22, "znaki"}, {92, "znaki"}, {101, "znaków"},
             {112, "znaków"}, {122, "znaki"}, {-2, "znaki"}})
        QTest::addRow("%d", count) << count << QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(noun));
}

void ValuesTest::countedNoun()
{
    QFETCH(int, count);
    QFETCH(QString, expected);
    // characterForms supplies the three forms of the noun; counted picks one by the rule above and
    // writes the number before it.
    QCOMPARE(counted(count, characterForms()), expected);
}

QTEST_GUILESS_MAIN(ValuesTest)
#include "tst_values.moc"
