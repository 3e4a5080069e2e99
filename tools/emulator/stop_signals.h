#pragma once

#include <csignal>
#include <initializer_list>

namespace velmaro {

// SIGINT, SIGTERM and SIGHUP end the emulator. They stay blocked except while
// it waits for the line, so a stop request is seen at the next wait and
// never interrupts a half-done step.
class StopSignals
{
public:
    StopSignals();

    // The signal mask to wait with.
    const sigset_t *waitMask() const { return &unblocked; }
    bool requested() const;

private:
    sigset_t unblocked;
};

} // namespace velmaro
