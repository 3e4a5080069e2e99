/*
 * Checks the fixed code tables. EventList maps integer event codes to captions and list positions,
 * and ReactionList maps a reaction code given as a double to an optional caption. The data rows
 * tie each sampled caption to its code in two ways: the positional lookups (positionOfCode,
 * captionAt, codeAt) and captionInAllSlots. Other cases pin the 24-entry order and show where the
 * lookups disagree. Code 0 gets no position but does get a caption, and ReactionList refuses
 * negatives, fractions and values far outside int.
 */
#include "config/code_tables.h"

#include <QTest>

using namespace velmaro;

class CodeTablesTest : public QObject {
    Q_OBJECT
private slots:
    void eventCodes_data();
    void eventCodes();
    void eventListOrder();
    void codeZeroDiffersBetweenLookups();
    void reactionCaptions_data();
    void reactionCaptions();
};

void CodeTablesTest::eventCodes_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("code");
    QTest::newRow("arming") << "Uzbrojenie -IN8" << 61;
    QTest::newRow("disarming") << "Rozbrojenie -IN8" << 62;
    QTest::newRow("input 1 active") << "Pobudzenie Wej 1-podanie masy" << 21;
    QTest::newRow("mains failure") << "Pobudzenie Wej 5-zanik nap. 230V" << 25;
    QTest::newRow("mains back") << QString::fromUtf8("Powrót Wej 5-podanie nap. 230V") << 5;
    QTest::newRow("input 7 back") << QString::fromUtf8("Powrót Wej 7-zanik masy") << 7;
    QTest::newRow("test A") << "Test o godz. A" << 41;
    QTest::newRow("test H") << "Test o godz. H" << 48;
}

void CodeTablesTest::eventCodes()
{
    QFETCH(QString, caption);
    QFETCH(int, code);
    // positionOfCode yields an optional position. The round trip through captionAt and codeAt
    // confirms that the position belongs to this code and not just to some entry with the same
    // caption.
    const auto position = EventList::positionOfCode(code);
    QVERIFY(position);
    QCOMPARE(EventList::captionAt(*position), caption);
    QCOMPARE(EventList::codeAt(*position), code);
    // For every ordinary code, the slot scan must agree with the positional lookup.
    QCOMPARE(EventList::captionInAllSlots(code), caption);
}

void CodeTablesTest::eventListOrder()
{
    const QStringList captions = EventList::captions();
    QCOMPARE(captions.size(), 24);
    QCOMPARE(captions.first(), QStringLiteral("Uzbrojenie -IN8"));
    QCOMPARE(captions.last(), QStringLiteral("Test o godz. H"));
    // Activation of input n is 20 + n, its return n, in input order.
    for (int input = 1; input <= 7; ++input) {
        // Worked case: for input 5, codeAt(6) must be 25 and codeAt(13) must be 5, the same codes
        // the mains rows use above.
        QCOMPARE(EventList::codeAt(1 + input), 20 + input);
        QCOMPARE(EventList::codeAt(8 + input), input);
    }
}

void CodeTablesTest::codeZeroDiffersBetweenLookups()
{
    // The two spare slots hold code 0 with an empty caption.
    QCOMPARE(EventList::positionOfCode(0), std::nullopt);
    // positionOfCode has no place for 0, but captionInAllSlots yields the empty caption rather
    // than nullopt. A code that is truly unknown, such as 30, gets nullopt from both lookups.
    QCOMPARE(EventList::captionInAllSlots(0), QString());
    QCOMPARE(EventList::positionOfCode(30), std::nullopt);
    QCOMPARE(EventList::captionInAllSlots(30), std::nullopt);
    // 21 is listed, yet 21.5 finds no position, so a fractional code is not truncated to its
    // integer part.
    QCOMPARE(EventList::positionOfCode(21.5), std::nullopt);
}

void CodeTablesTest::reactionCaptions_data()
{
    QTest::addColumn<double>("code");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("exists");
    QTest::newRow("0") << 0.0 << "BRAK" << true;
    QTest::newRow("1") << 1.0 << "SMS" << true;
    QTest::newRow("2") << 2.0 << "CLIP" << true;
    QTest::newRow("3") << 3.0 << "SMS+CLIP" << true;
    QTest::newRow("4") << 4.0 << "CLIP+SMS" << true;
    // Codes 5 and 7 exist but carry an empty caption, so existence and caption are checked
    // separately. Code 8, negatives and fractions have no entry at all.
    QTest::newRow("5 empty") << 5.0 << "" << true;
    QTest::newRow("7 empty") << 7.0 << "" << true;
    QTest::newRow("8 none") << 8.0 << "" << false;
    QTest::newRow("-1 none") << -1.0 << "" << false;
    QTest::newRow("fraction none") << 2.5 << "" << false;
    QTest::newRow("huge none") << 1e300 << "" << false;
    // Read from a settings file: beyond int, so it must be refused before any conversion.
    QTest::newRow("4.86e10 none") << 4.86001e10 << "" << false;
    QTest::newRow("-4.86e10 none") << -4.86001e10 << "" << false;
}

void CodeTablesTest::reactionCaptions()
{
    QFETCH(double, code);
    QFETCH(QString, caption);
    QFETCH(bool, exists);
    const auto found = ReactionList::caption(code);
    // Comparing has_value first keeps a blank existing caption distinct from a missing one.
    QCOMPARE(found.has_value(), exists);
    if (exists)
        QCOMPARE(*found, caption);
}

QTEST_GUILESS_MAIN(CodeTablesTest)
#include "tst_code_tables.moc"
