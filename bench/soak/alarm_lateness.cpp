// How late the alarm that times the pauses between characters rings: a
// moment 10 ms ahead is set again and again on an event loop, as the port's
// thread does, and the lateness of each ring is noted:
//   alarm_lateness [--rings 500]
// Prints the median, the 99th percentile and the longest lateness in
// microseconds, and how many rings came early (never any).
#include "clock/steady_alarm.h"
#include "clock/steady_clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velmaro;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("rings"), QStringLiteral("Rings to time."), QStringLiteral("N"), "500"});
    parser.process(app);
    const int count = std::max(1, parser.value(QStringLiteral("rings")).toInt());
    constexpr qint64 PauseNs = 10000000;

    SteadyAlarm alarm;
    std::vector<qint64> latenessNs;
    qint64 dueNs = steadyNowNs() + PauseNs;
    QObject::connect(&alarm, &SteadyAlarm::rang, &app, [&] {
        latenessNs.push_back(steadyNowNs() - dueNs);
        if (int(latenessNs.size()) == count) {
            app.quit();
            return;
        }
        dueNs = steadyNowNs() + PauseNs;
        alarm.setFor(dueNs);
    });
    alarm.setFor(dueNs);
    app.exec();

    const long early = std::count_if(latenessNs.begin(), latenessNs.end(), [](qint64 ns) { return ns < 0; });
    std::sort(latenessNs.begin(), latenessNs.end());
    const auto at = [&](double share) { return latenessNs[size_t(share * double(latenessNs.size() - 1))] / 1000.0; };
    std::printf("rings=%zu\nlate_median_us=%.1f\nlate_p99_us=%.1f\nlate_longest_us=%.1f\nearly=%ld\n", latenessNs.size(),
                at(0.5), at(0.99), at(1.0), early);
    return 0;
}
