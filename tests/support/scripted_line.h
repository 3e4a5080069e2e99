#pragma once

#include "clock/link_clock.h"
#include "line/link_device.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <functional>
#include <limits>
#include <optional>

namespace velmaro {

class ManualTimer;
class SerialLink;

// Opens the link and waits for how it went: at once on an in-memory line,
// within the open's deadline on a serial port.
bool openLink(SerialLink &link, int portNumber);

// A clock the test moves by hand: timers expire only when it is advanced to
// them, in the order they are due, so an exchange of seconds runs at once.
class ManualClock : public LinkClock {
public:
    static constexpr qint64 NsPerMs = 1000000;

    ~ManualClock() override;

    qint64 nowNs() const override { return m_nowNs; }
    qint64 nowMs() const { return m_nowNs / NsPerMs; }
    LinkTimer *createTimer(QObject *parent) override;

    // Moves on by the time given, firing every expiry on the way in order.
    void advance(int milliseconds);
    // Moves from expiry to expiry until done() holds or limitMs have passed;
    // whether done() came.
    bool runUntil(const std::function<bool()> &done, int limitMs = 60000);

private:
    friend class ManualTimer;
    ManualTimer *nextDue(qint64 limitNs) const;

    QList<ManualTimer *> m_timers;
    qint64 m_nowNs = 0;
};

// The module's end of an in-memory line. What the link writes is collected
// with the time of each byte; a script answers each command (its CR
// received) with the bytes the module sends, at once or after a delay.
// Paced characters wait for the clock to reach their pause after the byte
// before.
class ScriptedDevice : public LinkDevice {
    Q_OBJECT
public:
    struct Answer {
        QByteArray bytes;  // as on the wire, CRs included
        int afterMs = 0;
    };
    // The command without its CR and its number from 1; nullopt: no answer.
    using Script = std::function<std::optional<Answer>(const QByteArray &command, int number)>;

    struct SentByte {
        char value;
        qint64 atNs;
    };

    explicit ScriptedDevice(ManualClock &clock, Script script = {});

    void setScript(Script script) { m_script = std::move(script); }
    // Port numbers whose device cannot be opened.
    void setMissing(bool missing) { m_missing = missing; }
    // An open that never ends, as on a port that blocks.
    void setHanging(bool hanging) { m_hanging = hanging; }
    // Paced characters from now on never go out, as when a hand-over to
    // the port's thread is lost or its alarm never rings.
    void stopHandingOver() { m_handingOver = false; }

    QIODevice &io() override { return m_port; }
    // Tells opened() before it returns, unless the device hangs.
    void beginOpen(int portNumber) override;
    void close() override;
    void writePaced(char character, int pauseMs) override;
    int dropWaitingCharacters() override;
    void discardInput() override { m_port.incoming.clear(); }

    // The module sends these bytes now, or once the clock has moved on by
    // afterMs (to a port that is open then).
    void deliver(const QByteArray &bytes);
    void deliverAfter(const QByteArray &bytes, int afterMs);
    // The cable is pulled.
    void pull() { emit failed(); }

    QList<QByteArray> commands() const;
    const QList<SentByte> &sent() const { return m_sent; }
    int opens() const { return m_opens; }
    // Opens begun, hanging ones included.
    int openAttempts() const { return m_openAttempts; }
    // The port number of the last open.
    int openedPort() const { return m_openedPort; }

private:
    class Port : public QIODevice {
    public:
        explicit Port(ScriptedDevice &device) : device(device) {}
        bool isSequential() const override { return true; }
        qint64 bytesAvailable() const override { return incoming.size() + QIODevice::bytesAvailable(); }
        QByteArray incoming;

    protected:
        qint64 readData(char *data, qint64 maxSize) override;
        qint64 writeData(const char *data, qint64 size) override;

    private:
        ScriptedDevice &device;
    };

    struct WaitingCharacter {
        char value;
        qint64 pauseNs;
    };

    void writeDueCharacters();
    void writeWaitingAtOnce();
    void take(char byte, bool paced);

    ManualClock &m_clock;
    LinkTimer *m_pacer;
    Script m_script;
    QList<WaitingCharacter> m_waiting;
    qint64 m_lastSentNs = std::numeric_limits<qint64>::min() / 2;  // long ago
    Port m_port{*this};
    QList<SentByte> m_sent;
    QByteArray m_command;
    int m_commandCount = 0;
    int m_opens = 0;
    int m_openedPort = 0;
    bool m_missing = false;
    bool m_hanging = false;
    bool m_handingOver = true;
    int m_openAttempts = 0;
};

} // namespace velmaro
