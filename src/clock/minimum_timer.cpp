/*
 * Pairs a single-shot precise QTimer with a deadline started together; a tick before the deadline
 * re-arms for the remainder, so expired comes only afterwards.
 */
#include "minimum_timer.h"

namespace velmaro {

MinimumTimer::MinimumTimer(QObject *parent) : LinkTimer(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MinimumTimer::onTick);
}

void MinimumTimer::start(int milliseconds)
{
    m_deadline = QDeadlineTimer(milliseconds, Qt::PreciseTimer);
    m_timer.start(milliseconds);
}

void MinimumTimer::onTick()
{
    const qint64 remainingNs = m_deadline.remainingTimeNSecs();
    if (remainingNs > 0) {
        constexpr qint64 NsPerMs = 1000000;
        // Rounded up, so 0.3 ms left waits 1 ms rather than 0.
        m_timer.start(int((remainingNs + NsPerMs - 1) / NsPerMs));
        return;
    }
    emit expired();
}

} // namespace velmaro
