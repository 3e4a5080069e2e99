#pragma once

#include <QObject>

class QTimer;

namespace velmaro {

// Notices the chosen port's device disappearing and coming back (a USB
// adapter pulled out, plugged in) by looking for it once a second, without
// opening it: an open would toggle the modem lines of a module's cable.
class PortWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int CheckMs = 1000;

    explicit PortWatcher(QObject *parent = nullptr);

    // Starts watching the port as it is now; nothing is told for it, nor
    // for its first appearance: only a port that went away comes back.
    void watch(int number);
    bool isPresent() const { return m_present; }

signals:
    void presenceChanged(int number, bool present);

private:
    void check();

    QTimer *m_timer;
    int m_number = 0;
    bool m_present = false;
    bool m_wasPresent = false;
};

// Whether the port's device is there now, found without opening it.
bool portDevicePresent(int number);

} // namespace velmaro
