#include "steady_alarm.h"

#include "steady_clock.h"

#include <QSocketNotifier>
#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace velmaro {

namespace {

constexpr qint64 NsPerMs = 1000000;
constexpr qint64 NsPerSecond = 1000000000;

} // namespace

SteadyAlarm::SteadyAlarm(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SteadyAlarm::onTimeout);
#ifdef Q_OS_LINUX
    // std::chrono::steady_clock is CLOCK_MONOTONIC there.
    m_descriptor = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_descriptor < 0)
        return;
    m_notifier = new QSocketNotifier(qintptr(m_descriptor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        quint64 expirations = 0;
        if (::read(m_descriptor, &expirations, sizeof expirations) == sizeof expirations)
            emit rang();
    });
#endif
}

SteadyAlarm::~SteadyAlarm()
{
#ifdef Q_OS_LINUX
    delete m_notifier;
    if (m_descriptor >= 0)
        ::close(m_descriptor);
#endif
}

void SteadyAlarm::setFor(qint64 steadyNs)
{
    m_dueNs = steadyNs;
#ifdef Q_OS_LINUX
    if (m_descriptor >= 0) {
        itimerspec due{};
        due.it_value.tv_sec = time_t(steadyNs / NsPerSecond);
        due.it_value.tv_nsec = long(steadyNs % NsPerSecond);
        ::timerfd_settime(m_descriptor, TFD_TIMER_ABSTIME, &due, nullptr);
        return;
    }
#endif
    armTimer();
}

void SteadyAlarm::cancel()
{
    m_timer.stop();
#ifdef Q_OS_LINUX
    if (m_descriptor >= 0) {
        const itimerspec disarmed{};
        ::timerfd_settime(m_descriptor, TFD_TIMER_ABSTIME, &disarmed, nullptr);
    }
#endif
}

void SteadyAlarm::armTimer()
{
    const qint64 remainingNs = std::max<qint64>(m_dueNs - steadyNowNs(), 0);
    m_timer.start(int((remainingNs + NsPerMs - 1) / NsPerMs));
}

void SteadyAlarm::onTimeout()
{
    if (steadyNowNs() < m_dueNs)
        armTimer();
    else
        emit rang();
}

} // namespace velmaro
