#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

namespace velmaro {

// A single-shot timer that never expires before its interval has passed.
// QTimer may fire a little early (coarse timers by up to 5 %, any timer by
// the rounding of its clock); a tick that comes early is re-armed for the
// remainder, so the intervals the module relies on are minimums.
class MinimumTimer : public QObject {
    Q_OBJECT
public:
    explicit MinimumTimer(QObject *parent = nullptr);

    void setInterval(int milliseconds) { m_interval = milliseconds; }
    int interval() const { return m_interval; }
    void start();
    void start(int milliseconds);
    void stop() { m_timer.stop(); }
    bool isActive() const { return m_timer.isActive(); }

signals:
    void timeout();

private:
    void onTick();

    QTimer m_timer;
    QDeadlineTimer m_deadline;
    int m_interval = 0;
};

} // namespace velmaro
