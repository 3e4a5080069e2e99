#pragma once

#include "link_clock.h"

namespace velmaro {

// The steady clock and precise timers.
class SteadyClock : public LinkClock {
public:
    SteadyClock();

    qint64 nowNs() const override;
    LinkTimer *createTimer(QObject *parent) override;
};

} // namespace velmaro
