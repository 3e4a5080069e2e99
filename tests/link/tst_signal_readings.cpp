/*
 * Tests SignalReadings. `played` feeds a space-separated script into a fresh object: each number
 * becomes a reading two seconds after the previous one, and each "m" calls `mark()`. `spanText`
 * turns a span into "count lowest..highest average" so that results compare as plain strings. The
 * cases check what each mark closes, what stays open after the last mark, spans counted from a
 * given time, and the CSV export.
 */
#include "operations/signal_readings.h"

#include <QtTest>

using namespace velmaro;

namespace {

// A fixed start gives every reading a known timestamp, so `since()` bounds and CSV times can be
// written out literally.
const QDateTime Start(QDate(2026, 12, 14), QTime(9, 0, 0));

// "10 12 m 14": readings two seconds apart, "m" a press of the mark button.
SignalReadings played(const QString &script, QList<int> *markResults = nullptr)
{
    SignalReadings readings;
    // Only readings move the time on; a mark takes no time, so readings stay at 0, 2, 4… seconds
    // whatever marks fall between them.
    int seconds = 0;
    for (const QString &step : script.split(u' ', Qt::SkipEmptyParts)) {
        if (step == u"m") {
            // The data rows show `mark()` returning 0 when no reading has come since the previous
            // mark, and the next mark number otherwise.
            const int number = readings.mark();
            if (markResults)
                markResults->append(number);
        } else {
            readings.add(Start.addSecs(seconds), step.toDouble());
            seconds += 2;
        }
    }
    return readings;
}

// "count lowest..highest average", or "-" for no reading.
QString spanText(const SignalSpan &span)
{
    // An empty span's lowest, highest and average are not printed, so a span with no readings
    // always reads "-".
    if (span.count == 0)
        return QStringLiteral("-");
    return QStringLiteral("%1 %2..%3 %4").arg(span.count).arg(span.lowest).arg(span.highest).arg(span.average);
}

} // namespace

class SignalReadingsTest : public QObject {
    Q_OBJECT
private slots:
    void marksCloseTheReadingsSinceThePreviousMark_data();
    void marksCloseTheReadingsSinceThePreviousMark();
    void spanSinceATime();
    void csvHasARowPerReadingWithItsMark();
};

void SignalReadingsTest::marksCloseTheReadingsSinceThePreviousMark_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<int>>("markResults");
    QTest::addColumn<QStringList>("marks");  // per mark: "number: span"
    QTest::addColumn<QString>("afterLastMark");

    QTest::newRow("no mark") << "10 20 30" << QList<int>{} << QStringList{} << "3 10..30 20";
    QTest::newRow("one mark at the end") << "10 20 30 m" << QList<int>{1} << QStringList{"1: 3 10..30 20"} << "-";
    // Worked example: 10 and 12 close as mark 1 (2 readings, average 11); 20, 22 and 24 close as
    // mark 2 (average 22); the trailing 5 stays open after the last mark.
    QTest::newRow("positions") << "10 12 m 20 22 24 m 5" << QList<int>{1, 2}
                               << QStringList{"1: 2 10..12 11", "2: 3 20..24 22"} << "1 5..5 5";
    // A second press before a new reading has nothing to close.
    QTest::newRow("twice without a reading") << "10 m m 20 m" << QList<int>{1, 0, 2}
                                             << QStringList{"1: 1 10..10 10", "2: 1 20..20 20"} << "-";
    // A mark before any reading returns 0 and adds no entry.
    QTest::newRow("before any reading") << "m 7" << QList<int>{0} << QStringList{} << "1 7..7 7";
    QTest::newRow("nothing played") << "" << QList<int>{} << QStringList{} << "-";
    // Values outside the scale are kept as given: 0 and 1.5 average to 0.75.
    QTest::newRow("above the scale and zero") << "0 1.5 m" << QList<int>{1} << QStringList{"1: 2 0..1.5 0.75"} << "-";
}

void SignalReadingsTest::marksCloseTheReadingsSinceThePreviousMark()
{
    QFETCH(QString, script);
    QFETCH(QList<int>, markResults);
    QFETCH(QStringList, marks);
    QFETCH(QString, afterLastMark);

    QList<int> results;
    const SignalReadings readings = played(script, &results);
    QCOMPARE(results, markResults);
    QStringList shown;
    for (const SignalMark &mark : readings.marks())
        shown << QStringLiteral("%1: %2").arg(mark.number).arg(spanText(mark.span));
    QCOMPARE(shown, marks);
    QCOMPARE(spanText(readings.afterLastMark()), afterLastMark);
    // `canMark()` is true exactly when readings follow the last mark.
    QCOMPARE(readings.canMark(), afterLastMark != u"-");
}

void SignalReadingsTest::spanSinceATime()
{
    const SignalReadings readings = played("40 10 20 30");
    // Readings 40, 10, 20 and 30 lie at +0, +2, +4 and +6 s. From +1 s the 40 drops out (average
    // 20). From +6 s the reading taken at exactly that second still counts, so the bound is
    // inclusive.
    QCOMPARE(spanText(readings.since(Start)), QStringLiteral("4 10..40 25"));
    QCOMPARE(spanText(readings.since(Start.addSecs(1))), QStringLiteral("3 10..30 20"));
    QCOMPARE(spanText(readings.since(Start.addSecs(6))), QStringLiteral("1 30..30 30"));
    QCOMPARE(spanText(readings.since(Start.addSecs(7))), QStringLiteral("-"));
}

void SignalReadingsTest::csvHasARowPerReadingWithItsMark()
{
    const SignalReadings readings = played("0.483870967741935 1 m 0");
    // Each row gives the time, the value and, on the reading that a mark closed, that mark's
    // number. A fractional value uses a decimal comma and is quoted so it does not split the row.
    // Rows end in CR LF and the whole text is UTF-8.
    QCOMPARE(readings.csv(), QStringLiteral("czas,wartość,znacznik\r\n"
                                            "2026-12-14T09:00:00,\"0,483870967741935\",\r\n"
                                            "2026-12-14T09:00:02,1,1\r\n"
                                            "2026-12-14T09:00:04,0,\r\n").toUtf8());
}

QTEST_GUILESS_MAIN(SignalReadingsTest)
#include "tst_signal_readings.moc"
