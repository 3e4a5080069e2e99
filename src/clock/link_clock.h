#pragma once

#include <QObject>

namespace velmaro {

// A one-shot timer of the link: expired() once per start, never before the
// interval has passed.
class LinkTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(int milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void expired();
};

// Where the link's time comes from: the steady clock in the program, a
// clock that tests move by hand so an exchange runs without waiting.
class LinkClock {
public:
    virtual ~LinkClock() = default;

    // Monotonic time in nanoseconds from an arbitrary start.
    virtual qint64 nowNs() const = 0;
    virtual LinkTimer *createTimer(QObject *parent) = 0;
};

} // namespace velmaro
