#pragma once

#include "link_clock.h"

#include <QDeadlineTimer>
#include <QTimer>

namespace velmaro {

// A single-shot timer that never expires before its interval has passed.
// QTimer may fire a little early (coarse timers by up to 5 %, any timer by
// the rounding of its clock); a tick that comes early is re-armed for the
// remainder, so the intervals the module relies on are minimums.
class MinimumTimer : public LinkTimer {
    Q_OBJECT
public:
    explicit MinimumTimer(QObject *parent = nullptr);

    void start(int milliseconds) override;
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    void onTick();

    QTimer m_timer;
    QDeadlineTimer m_deadline;
};

} // namespace velmaro
