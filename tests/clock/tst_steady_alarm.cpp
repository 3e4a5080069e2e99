#include "clock/steady_alarm.h"
#include "clock/steady_clock.h"

#include <QtTest>

using namespace velmaro;

namespace {

constexpr qint64 NsPerMs = 1000000;
// Only an upper bound for a loaded machine: how late a ring may be is a
// figure of the benchmarks, not of this suite.
constexpr int RingsWithinMs = 5000;

// The moments the alarm rang, read off the steady clock as it rang.
struct Rings {
    explicit Rings(SteadyAlarm &alarm)
    {
        QObject::connect(&alarm, &SteadyAlarm::rang, &alarm, [this] { moments << steadyNowNs(); });
    }
    QList<qint64> moments;
};

} // namespace

class SteadyAlarmTest : public QObject {
    Q_OBJECT

private slots:
    void ringsOnceNeverEarly_data();
    void ringsOnceNeverEarly();
    void rearmedOrCancelledRingsForTheLastMomentOnly();
};

void SteadyAlarmTest::ringsOnceNeverEarly_data()
{
    QTest::addColumn<qint64>("fromNowNs");
    QTest::newRow("long past, before the clock's start") << -steadyNowNs() - 1000 * NsPerMs;
    QTest::newRow("a moment ago") << -NsPerMs;
    QTest::newRow("now") << qint64(0);
    QTest::newRow("within the final sleep") << 100000LL;
    QTest::newRow("a character's pause") << 10 * NsPerMs;
    QTest::newRow("a quarter of a second") << 250 * NsPerMs;
}

void SteadyAlarmTest::ringsOnceNeverEarly()
{
    QFETCH(qint64, fromNowNs);
    SteadyAlarm alarm;
    Rings rings(alarm);
    const qint64 dueNs = steadyNowNs() + fromNowNs;
    alarm.setFor(dueNs);
    QTRY_COMPARE_WITH_TIMEOUT(rings.moments.size(), 1, RingsWithinMs);
    QVERIFY2(rings.moments.first() >= dueNs,
             qPrintable(QStringLiteral("%1 ns early").arg(dueNs - rings.moments.first())));
}

// A moment set again replaces the one before; a cancelled one never rings.
void SteadyAlarmTest::rearmedOrCancelledRingsForTheLastMomentOnly()
{
    SteadyAlarm alarm;
    Rings rings(alarm);
    const qint64 startNs = steadyNowNs();
    alarm.setFor(startNs + 3600 * 1000 * NsPerMs);
    alarm.setFor(startNs + 5 * NsPerMs);
    QTRY_COMPARE_WITH_TIMEOUT(rings.moments.size(), 1, RingsWithinMs);

    const qint64 cancelledNs = steadyNowNs() + 5 * NsPerMs;
    alarm.setFor(cancelledNs);
    alarm.cancel();
    const qint64 laterNs = cancelledNs + 30 * NsPerMs;
    alarm.setFor(laterNs);
    QTRY_COMPARE_WITH_TIMEOUT(rings.moments.size(), 2, RingsWithinMs);
    // A ring of the cancelled moment would have come before the later one.
    QVERIFY2(rings.moments.last() >= laterNs, qPrintable(QStringLiteral("%1 ns early").arg(laterNs - rings.moments.last())));
}

QTEST_GUILESS_MAIN(SteadyAlarmTest)
#include "tst_steady_alarm.moc"
