/*
 * Supplies the link with steady-clock time in nanoseconds and with timers that never fire before
 * their interval.
 */
#include "link_clock.h"

#include "minimum_timer.h"

#include <chrono>

namespace velmaro {

qint64 SteadyClock::nowNs() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

LinkTimer *SteadyClock::createTimer(QObject *parent)
{
    return new MinimumTimer(parent);
}

} // namespace velmaro
