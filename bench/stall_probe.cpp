// Sleeps 10 ms at a time until SIGTERM or SIGINT, then prints how late the
// wake-ups came: what the machine itself adds to every 10 ms pause of the
// tool (timer latency), and how much of the time it stood still (stalls).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

} // namespace

int main()
{
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::duration<double, std::milli>;
    constexpr auto pause = std::chrono::milliseconds(10);
    constexpr double stallMs = 5;

    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    std::vector<double> lateMs;
    const Clock::time_point begin = Clock::now();
    while (!stopRequested) {
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(pause);
        lateMs.push_back(Milliseconds(Clock::now() - start - pause).count());
    }
    const double totalMs = Milliseconds(Clock::now() - begin).count();
    if (lateMs.empty())
        return 1;

    double stalledMs = 0;
    for (const double late : lateMs)
        stalledMs += late > stallMs ? late : 0;
    std::sort(lateMs.begin(), lateMs.end());
    std::printf("sleeps=%zu\nlate_median_ms=%.3f\nstalled_ms=%.0f\nstalled_percent=%.2f\n", lateMs.size(),
                lateMs[lateMs.size() / 2], stalledMs, 100 * stalledMs / totalMs);
    return 0;
}
