#pragma once

#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace velmaro {

// Rings in its thread's event loop once a moment of the steady clock has
// come, never before. The event loop's own timers wake to the millisecond;
// on Linux a timerfd, which the kernel fires to the microsecond, wakes the
// thread a moment early and a short sleep (which blocks the thread) covers
// the rest. Elsewhere (or without a timerfd) the alarm is a precise QTimer,
// re-armed when it comes early; so is it where the timerfd cannot be armed.
class SteadyAlarm : public QObject {
    Q_OBJECT
public:
    explicit SteadyAlarm(QObject *parent = nullptr);
    ~SteadyAlarm() override;

    // A moment already past rings at once.
    void setFor(qint64 steadyNs);
    // No ring comes for the moment set, even one already on its way.
    void cancel();

signals:
    void rang();

private:
    void armTimer();
    void onTimeout();
    void ring();

    QTimer m_timer;
    qint64 m_dueNs = 0;
    bool m_armed = false;
#ifdef Q_OS_LINUX
    int m_descriptor = -1;
    QSocketNotifier *m_notifier = nullptr;
#endif
};

} // namespace velmaro
