#include "line/port_thread.h"

#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

using namespace velmaro;

namespace {

// When the thread is let go, as its owner's close comes.
enum class Released {
    AtOnce,          // right after the open was handed over
    WhileOpenHangs,  // the open is inside its call
    AfterOpenUiBusy, // the open's news came; this thread never got to its event loop since
    AfterOpenUiIdle, // the open's news came and this thread's event loop ran since
};

// Calls on the port's thread that may be held inside: each reports
// entering and leaving, and returns once let go; their order is noted.
// Shared with the calls, so that a thread a failed row leaves behind holds
// on to what it waits for, and let go of when the row ends.
struct HeldCalls {
    struct Call {
        QSemaphore entered;
        QSemaphore letGo;
        std::atomic<bool> returned = false;
        // The open's news came, as its device hears it.
        QSemaphore told;
        std::function<void()> tell() { return [this] { told.release(); }; }
    };

    QMutex mutex;
    QStringList order;
    QList<std::shared_ptr<Call>> calls;

    static std::shared_ptr<HeldCalls> make() { return std::make_shared<HeldCalls>(); }

    QStringList noted()
    {
        const QMutexLocker lock(&mutex);
        return order;
    }
};

std::pair<std::shared_ptr<HeldCalls::Call>, std::function<void()>> heldCall(const std::shared_ptr<HeldCalls> &held,
                                                                           const QString &name)
{
    auto call = std::make_shared<HeldCalls::Call>();
    held->calls << call;
    return {call, [held, call, name] {
                call->entered.release();
                call->letGo.acquire();
                {
                    const QMutexLocker lock(&held->mutex);
                    held->order << name;
                }
                call->returned = true;
            }};
}

// Every call let go when the row ends, however it ended.
auto lettingGoAtTheEnd(const std::shared_ptr<HeldCalls> &held)
{
    return qScopeGuard([held] {
        for (const std::shared_ptr<HeldCalls::Call> &call : held->calls)
            call->letGo.release(1000);
    });
}

// A device path of the test's own, so that no other row's thread precedes it.
QString testDevice()
{
    return QStringLiteral("/dev/tst-port-thread/") + QString::fromLatin1(QTest::currentDataTag())
         + QString::fromLatin1(QTest::currentTestFunction());
}

} // namespace

Q_DECLARE_METATYPE(Released)

class PortThreadTest : public QObject {
    Q_OBJECT

private slots:
    void releaseNeverWaitsAndEveryThreadEnds_data();
    void releaseNeverWaitsAndEveryThreadEnds();
    void nextOpenWaitsForThePreviousClose();
};

void PortThreadTest::releaseNeverWaitsAndEveryThreadEnds_data()
{
    QTest::addColumn<Released>("released");
    QTest::addColumn<bool>("closingHangs");
    QTest::newRow("before the open") << Released::AtOnce << false;
    QTest::newRow("during the open") << Released::WhileOpenHangs << false;
    QTest::newRow("after the open, UI busy") << Released::AfterOpenUiBusy << false;
    QTest::newRow("after the open, UI idle") << Released::AfterOpenUiIdle << false;
    QTest::newRow("a close that hangs, UI busy") << Released::AfterOpenUiBusy << true;
    QTest::newRow("a close that hangs, UI idle") << Released::AfterOpenUiIdle << true;
}

// The release returns at once whatever the port's thread is inside of; the
// device is blocked exactly while an open let go of has not returned; the
// closing comes after the open; and every thread ends and is freed once
// its calls have returned.
void PortThreadTest::releaseNeverWaitsAndEveryThreadEnds()
{
    QFETCH(Released, released);
    QFETCH(bool, closingHangs);
    const QString device = testDevice();
    const auto held = HeldCalls::make();
    const auto letGoAtTheEnd = lettingGoAtTheEnd(held);
    const auto [open, openCall] = heldCall(held, QStringLiteral("open"));
    const auto [closing, closingCall] = heldCall(held, QStringLiteral("closing"));
    if (!closingHangs)
        closing->letGo.release();

    auto portThread = std::make_unique<PortThread>(device);
    const QPointer<QThread> thread = portThread->thread();
    portThread->beginOpen(openCall, open->tell());
    switch (released) {
    case Released::AtOnce:
        break;
    case Released::WhileOpenHangs:
        open->entered.acquire();
        break;
    case Released::AfterOpenUiBusy:
        open->letGo.release();
        // Blocked here, as a busy thread would be, it takes no events meanwhile.
        open->told.acquire();
        break;
    case Released::AfterOpenUiIdle:
        open->letGo.release();
        QTRY_COMPARE(open->told.available(), 1);
        break;
    }
    portThread->release(closingCall);
    portThread.reset();

    // Once the open's news has come, the device is free at once: the next
    // open of it may follow straight away.
    const bool openHeld = released == Released::AtOnce || released == Released::WhileOpenHangs;
    QCOMPARE(PortThread::isBlocked(device), openHeld);
    if (openHeld)
        open->letGo.release();
    if (closingHangs) {
        closing->entered.acquire();
        QVERIFY(!PortThread::finishReleased(0));
        QVERIFY(thread);
        closing->letGo.release();
    }
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 10000);
    QVERIFY(!PortThread::isBlocked(device));
    QVERIFY(PortThread::finishReleased(0));
    QCOMPARE(held->noted(), (QStringList{QStringLiteral("open"), QStringLiteral("closing")}));
}

// A port closed a moment ago may still be closing on its own thread: the
// next open of it comes only after that.
void PortThreadTest::nextOpenWaitsForThePreviousClose()
{
    const QString device = testDevice();
    const auto held = HeldCalls::make();
    const auto letGoAtTheEnd = lettingGoAtTheEnd(held);
    const auto [firstOpen, firstOpenCall] = heldCall(held, QStringLiteral("first open"));
    const auto [firstClosing, firstClosingCall] = heldCall(held, QStringLiteral("first closing"));
    const auto [secondOpen, secondOpenCall] = heldCall(held, QStringLiteral("second open"));
    firstOpen->letGo.release();
    secondOpen->letGo.release();

    auto first = std::make_unique<PortThread>(device);
    first->beginOpen(firstOpenCall, firstOpen->tell());
    first->release(firstClosingCall);
    first.reset();
    firstClosing->entered.acquire();

    PortThread second(device);
    second.beginOpen(secondOpenCall, secondOpen->tell());
    // The second open may not enter its call before the first closing has returned.
    QVERIFY(!secondOpen->entered.tryAcquire(1, 50));
    firstClosing->letGo.release();
    QTRY_VERIFY_WITH_TIMEOUT(secondOpen->returned, 10000);
    QCOMPARE(held->noted(), (QStringList{QStringLiteral("first open"), QStringLiteral("first closing"),
                                         QStringLiteral("second open")}));
}

QTEST_GUILESS_MAIN(PortThreadTest)
#include "tst_port_thread.moc"
