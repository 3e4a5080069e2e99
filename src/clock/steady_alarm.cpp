#include "steady_alarm.h"

#include "steady_clock.h"

#include <algorithm>

#ifdef Q_OS_LINUX
#include <QSocketNotifier>
#include <cerrno>
#include <ctime>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace velmaro {

namespace {

constexpr qint64 NsPerMs = 1000000;
constexpr qint64 NsPerSecond = 1000000000;

#ifdef Q_OS_LINUX
// How long before the moment the timerfd wakes the thread: a thread woken
// through its event loop runs some 50 to 90 us after its timer fires, while
// one that sleeps this briefly (its CPU hardly idles in between) wakes
// within some 30 us.
constexpr qint64 FinalSleepNs = 300000;

timespec steadyTimespec(qint64 steadyNs)
{
    timespec moment{};
    moment.tv_sec = time_t(steadyNs / NsPerSecond);
    moment.tv_nsec = long(steadyNs % NsPerSecond);
    return moment;
}

void sleepUntil(qint64 steadyNs)
{
    const timespec moment = steadyTimespec(steadyNs);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &moment, nullptr) == EINTR) {
    }
}
#endif

} // namespace

SteadyAlarm::SteadyAlarm(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SteadyAlarm::onTimeout);
#ifdef Q_OS_LINUX
    // A sleep may end up to the thread's timer slack late (50 us unless set).
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // std::chrono::steady_clock is CLOCK_MONOTONIC there.
    m_descriptor = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_descriptor < 0)
        return;
    m_notifier = new QSocketNotifier(qintptr(m_descriptor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        quint64 expirations = 0;
        if (::read(m_descriptor, &expirations, sizeof expirations) != sizeof expirations || !m_armed)
            return;
        sleepUntil(m_dueNs);
        ring();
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
    m_armed = true;
#ifdef Q_OS_LINUX
    if (m_descriptor >= 0) {
        // The clock's first moment at the earliest: before it the time is
        // negative, which the timerfd refuses; any past moment fires at once.
        itimerspec due{};
        due.it_value = steadyTimespec(std::max<qint64>(steadyNs - FinalSleepNs, 1));
        if (::timerfd_settime(m_descriptor, TFD_TIMER_ABSTIME, &due, nullptr) == 0)
            return;
    }
#endif
    armTimer();
}

void SteadyAlarm::cancel()
{
    m_armed = false;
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
    if (!m_armed)
        return;
    if (steadyNowNs() < m_dueNs)
        armTimer();
    else
        ring();
}

void SteadyAlarm::ring()
{
    m_armed = false;
    m_timer.stop();
    emit rang();
}

} // namespace velmaro
