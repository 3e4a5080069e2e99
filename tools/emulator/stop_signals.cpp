/*
 * Installs one handler for SIGINT, SIGTERM and SIGHUP that only sets a flag, then blocks these
 * signals. The previous signal mask is kept in unblocked, and requested() reads the flag.
 */
#include "stop_signals.h"

namespace velmaro {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

} // namespace

StopSignals::StopSignals()
{
    sigset_t stopping;
    sigemptyset(&stopping);
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stopping, signal);
        sigaction(signal, &action, nullptr);
    }
    // The signal mask in force before this call is saved in unblocked.
    sigprocmask(SIG_BLOCK, &stopping, &unblocked);
}

bool StopSignals::requested() const
{
    return stopRequested != 0;
}

} // namespace velmaro
