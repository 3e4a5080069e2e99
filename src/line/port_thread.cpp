#include "port_thread.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmaro {

// What the port's thread and the thread that made it share; it outlives
// whichever lets go of it last.
struct PortThread::Shared {
    QString device;
    // Lives on the port's thread: what is handed over runs through it.
    QObject *context = nullptr;
    // From the open handed over until it has returned.
    std::atomic<bool> opening = false;
    // The device's previous thread, until it has closed the device.
    std::shared_ptr<Shared> previous;
    // Only for the thread that made it.
    bool markedBlocked = false;

    std::mutex mutex;
    std::condition_variable closedChanged;
    bool closed = false;

    void markClosed()
    {
        {
            const std::lock_guard lock(mutex);
            closed = true;
        }
        closedChanged.notify_all();
    }
    void waitUntilClosed()
    {
        std::unique_lock lock(mutex);
        closedChanged.wait(lock, [this] { return closed; });
    }
    bool waitUntilClosed(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        return closedChanged.wait_until(lock, deadline, [this] { return closed; });
    }
};

namespace {

QStringList &blockedDevices()
{
    static auto *devices = new QStringList;
    return *devices;
}

} // namespace

// The registers below are touched only by the thread that makes the port threads.
std::weak_ptr<PortThread::Shared> &PortThread::newestOn(const QString &device)
{
    static auto *threads = new QHash<QString, std::weak_ptr<Shared>>;
    return (*threads)[device];
}

// Released, not ended yet.
QList<std::shared_ptr<PortThread::Shared>> &PortThread::released()
{
    static auto *threads = new QList<std::shared_ptr<Shared>>;
    return *threads;
}

PortThread::PortThread(const QString &device) : m_shared(std::make_shared<Shared>()), m_thread(new QThread)
{
    m_shared->device = device;
    m_shared->previous = std::exchange(newestOn(device), m_shared).lock();
    m_shared->context = new QObject;
    m_shared->context->moveToThread(m_thread);
    // Made before the thread starts, so that no end of it goes unheard.
    QObject::connect(m_thread, &QThread::finished, m_shared->context, &QObject::deleteLater);
    QObject::connect(m_thread, &QThread::finished, m_thread, [thread = m_thread, shared = m_shared] {
        if (std::exchange(shared->markedBlocked, false))
            blockedDevices().removeOne(shared->device);
        released().removeOne(shared);
        thread->deleteLater();
    });
    m_thread->start();
}

PortThread::~PortThread()
{
    if (!m_released)
        release({});
}

QThread *PortThread::thread() const
{
    return m_thread;
}

void PortThread::beginOpen(std::function<void()> open, std::function<void()> tell)
{
    m_shared->opening = true;
    QMetaObject::invokeMethod(m_shared->context,
                              [shared = m_shared, open = std::move(open), tell = std::move(tell)] {
                                  if (const std::shared_ptr<Shared> previous = std::exchange(shared->previous, nullptr))
                                      previous->waitUntilClosed();
                                  open();
                                  shared->opening = false;
                                  tell();
                              });
}

void PortThread::release(std::function<void()> closing)
{
    m_released = true;
    released().append(m_shared);
    if (m_shared->opening) {
        m_shared->markedBlocked = true;
        blockedDevices().append(m_shared->device);
    }
    QMetaObject::invokeMethod(m_shared->context, [shared = m_shared, closing = std::move(closing)] {
        if (closing)
            closing();
        shared->markClosed();
        QThread::currentThread()->quit();
    });
}

bool PortThread::isBlocked(const QString &device)
{
    return blockedDevices().contains(device);
}

bool PortThread::finishReleased(int boundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    return std::all_of(released().cbegin(), released().cend(),
                       [deadline](const std::shared_ptr<Shared> &thread) { return thread->waitUntilClosed(deadline); });
}

} // namespace velmaro
