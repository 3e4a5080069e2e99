#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QThread;

namespace velmaro {

// A serial port's own thread, where every call that may block (the open,
// the writes, the close) runs in the order it was handed over, so that a
// port that hangs holds up nothing else. Released, the thread runs the
// closing after what it was handed before, ends and frees itself; nobody
// waits for it. A device whose open outlives the release counts as blocked
// until that open returns: one more open would only join it. The next
// thread on the same device opens it only once the previous one has
// closed it, so that a port closed a moment ago is never found busy.
class PortThread {
public:
    // Started at once.
    explicit PortThread(const QString &device);
    // Released, with no closing of its own, when not released before.
    ~PortThread();
    PortThread(const PortThread &) = delete;
    PortThread &operator=(const PortThread &) = delete;

    // Where the port's objects live.
    QThread *thread() const;
    // Runs open on the port's thread once the device's previous thread has
    // closed it, then tell, which tells how it went: whoever hears that
    // finds the open ended. A release before then finds the device blocked.
    void beginOpen(std::function<void()> open, std::function<void()> tell);
    // Runs closing on the port's thread after everything handed over
    // before, then lets the thread end. Returns at once.
    void release(std::function<void()> closing);

    // An open of the device has not returned since its thread was released.
    static bool isBlocked(const QString &device);
    // At the program's end: waits until every released thread has closed
    // its device, so that what was written reaches the line, or until the
    // bound has passed; false then.
    static bool finishReleased(int boundMs);
    static constexpr int FinishAtEndMs = 1000;

private:
    struct Shared;
    static std::weak_ptr<Shared> &newestOn(const QString &device);
    static QList<std::shared_ptr<Shared>> &released();

    std::shared_ptr<Shared> m_shared;
    QThread *m_thread;
    bool m_released = false;
};

} // namespace velmaro
