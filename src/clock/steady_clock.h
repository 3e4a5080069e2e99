#pragma once

#include "link_clock.h"

namespace velmaro {

// Now on std::chrono::steady_clock, in nanoseconds.
qint64 steadyNowNs();

// The steady clock and precise timers.
class SteadyClock : public LinkClock {
public:
    SteadyClock();

    qint64 nowNs() const override;
    LinkTimer *createTimer(QObject *parent) override;
};

} // namespace velmaro
