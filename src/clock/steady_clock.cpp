#include "steady_clock.h"

#include "minimum_timer.h"

#include <chrono>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace velmaro {

SteadyClock::SteadyClock()
{
#ifdef Q_OS_LINUX
    // Every pause between two characters ends with a wake-up of this thread,
    // which the kernel may put off by the thread's timer slack (50 us unless
    // set); the smallest slack keeps that delay from adding to each character.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

qint64 steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 SteadyClock::nowNs() const
{
    return steadyNowNs();
}

LinkTimer *SteadyClock::createTimer(QObject *parent)
{
    return new MinimumTimer(parent);
}

} // namespace velmaro
