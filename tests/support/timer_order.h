#pragma once

#include <QTest>
#include <QTimer>

namespace velmaro {

// Returns once every timer of this thread due within the given time has
// fired: Qt fires a thread's timers in the order they are due, so what was
// armed to come sooner has come first, however slow the machine. Coarse
// timers may come up to 5 % late, so this one comes later still. For "nothing
// comes back" checks: a poll, a watchdog or a look that should be off would
// have done its work by then. False only when even this timer never fires.
inline bool passTimersDueWithin(int milliseconds)
{
    bool passed = false;
    QObject wait;
    QTimer::singleShot(milliseconds + milliseconds / 10 + 1, Qt::PreciseTimer, &wait, [&passed] { passed = true; });
    constexpr int HangMs = 120000;
    return QTest::qWaitFor([&passed] { return passed; }, milliseconds + HangMs);
}

} // namespace velmaro
