/*
 * A clock moved by hand and an in-memory serial module for link tests. ManualClock keeps a list of
 * the ManualTimers it creates, and advance() and runUntil() jump from one due timer to the next
 * and fire it. ScriptedDevice sends paced characters through a pacer timer of that clock and
 * records every byte with the clock's time. It gathers the bytes into commands ended by CR and
 * asks its script for an answer, which it puts into its Port either at once or through another
 * clock timer. openLink() waits on the link's openFinished signal.
 */
#include "support/scripted_line.h"

#include "line/serial_link.h"

#include <QSignalSpy>

#include <algorithm>
#include <cstring>

namespace velmaro {

bool openLink(SerialLink &link, int portNumber)
{
    // The spy exists before open(), so an openFinished emitted inside open() is caught too.
    QSignalSpy finished(&link, &SerialLink::openFinished);
    link.open(portNumber);
    // A spy filled during open() skips the wait; otherwise twice the open deadline leaves room for
    // a port that takes its whole deadline.
    if (finished.isEmpty() && !finished.wait(2 * SerialLink::OpenDeadlineMs))
        return false;
    // The first argument of the first emission is whether the open succeeded.
    return finished.first().first().toBool();
}

// Only records when it is due; the ManualClock fires it.
class ManualTimer : public LinkTimer {
public:
    ManualTimer(ManualClock &clock, QObject *parent) : LinkTimer(parent), clock(&clock)
    {
        clock.m_timers.append(this);
    }
    ~ManualTimer() override
    {
        // A null clock means the clock went first and let go of its timers.
        if (clock)
            clock->m_timers.removeOne(this);
    }

    void start(int milliseconds) override
    {
        // Due from the clock's present time; starting it again replaces the earlier due time. At 5
        // ms, start(10) makes it due at 15,000,000 ns.
        dueNs = clock->m_nowNs + qint64(milliseconds) * ManualClock::NsPerMs;
        active = true;
    }
    void stop() override { active = false; }
    bool isActive() const override { return active; }

    void fire()
    {
        // Cleared before emitting, so a handler may start it again.
        active = false;
        emit expired();
    }

    ManualClock *clock;
    qint64 dueNs = 0;
    bool active = false;
};

ManualClock::~ManualClock()
{
    for (ManualTimer *timer : m_timers)
        timer->clock = nullptr;
}

LinkTimer *ManualClock::createTimer(QObject *parent)
{
    return new ManualTimer(*this, parent);
}

// With equal due times the earlier one in the list wins, because the comparison is strict.
ManualTimer *ManualClock::nextDue(qint64 limitNs) const
{
    ManualTimer *next = nullptr;
    for (ManualTimer *timer : m_timers) {
        if (timer->active && timer->dueNs <= limitNs && (!next || timer->dueNs < next->dueNs))
            next = timer;
    }
    return next;
}

void ManualClock::advance(int milliseconds)
{
    // Timers started by handlers during the move, and due before the target, still fire within
    // this call.
    const qint64 targetNs = m_nowNs + qint64(milliseconds) * NsPerMs;
    while (ManualTimer *timer = nextDue(targetNs)) {
        m_nowNs = std::max(m_nowNs, timer->dueNs);
        timer->fire();
    }
    // At 0 ms, advance(100) with a timer due at 40 sets the clock to 40, fires the timer, then
    // sets the clock to 100.
    m_nowNs = targetNs;
}

bool ManualClock::runUntil(const std::function<bool()> &done, int limitMs)
{
    // The limit is fixed from the start. On false the clock stays at the last expiry, not at the
    // limit.
    const qint64 limitNs = m_nowNs + qint64(limitMs) * NsPerMs;
    while (!done()) {
        ManualTimer *timer = nextDue(limitNs);
        if (!timer)
            return false;
        m_nowNs = std::max(m_nowNs, timer->dueNs);
        timer->fire();
    }
    return true;
}

ScriptedDevice::ScriptedDevice(ManualClock &clock, Script script)
    : m_clock(clock), m_pacer(clock.createTimer(this)), m_script(std::move(script))
{
    connect(m_pacer, &LinkTimer::expired, this, &ScriptedDevice::writeDueCharacters);
}

void ScriptedDevice::writePaced(char character, int pauseMs)
{
    // After stopHandingOver() paced characters are dropped rather than queued.
    if (!m_handingOver)
        return;
    m_waiting.append({character, pauseMs * ManualClock::NsPerMs});
    writeDueCharacters();
}

void ScriptedDevice::writeDueCharacters()
{
    while (!m_waiting.isEmpty()) {
        // Each pause counts from the last byte sent, paced or not. With the last byte at 10 ms, a
        // 5 ms pause and the clock at 12 ms, the wait is 3 ms.
        const qint64 waitNs = m_lastSentNs + m_waiting.first().pauseNs - m_clock.nowNs();
        if (waitNs > 0) {
            // Rounded up to whole milliseconds so that the pacer never fires early: 2.5 ms becomes
            // 3 ms.
            m_pacer->start(int((waitNs + ManualClock::NsPerMs - 1) / ManualClock::NsPerMs));
            return;
        }
        take(m_waiting.takeFirst().value, true);
    }
}

// Used before direct writes, so queued paced characters stay ahead of them on the line.
void ScriptedDevice::writeWaitingAtOnce()
{
    m_pacer->stop();
    while (!m_waiting.isEmpty())
        take(m_waiting.takeFirst().value, true);
}

int ScriptedDevice::dropWaitingCharacters()
{
    m_pacer->stop();
    return int(std::exchange(m_waiting, {}).size());
}

void ScriptedDevice::beginOpen(int portNumber)
{
    // Counted before the hanging check; opens() leaves hanging ones out.
    ++m_openAttempts;
    if (m_hanging)
        return;
    if (m_missing) {
        emit opened(false);
        return;
    }
    ++m_opens;
    m_openedPort = portNumber;
    // A fresh open drops leftover input and any half-received command.
    m_port.incoming.clear();
    m_command.clear();
    emit opened(m_port.open(QIODevice::ReadWrite));
}

void ScriptedDevice::close()
{
    dropWaitingCharacters();
    m_port.close();
}

void ScriptedDevice::deliver(const QByteArray &bytes)
{
    // Bytes for a closed port are lost, delayed answers included.
    if (!m_port.isOpen())
        return;
    m_port.incoming += bytes;
    emit m_port.readyRead();
}

// Bytes after the last CR belong to no command yet and are left out.
QList<QByteArray> ScriptedDevice::commands() const
{
    QList<QByteArray> commands;
    QByteArray command;
    for (const SentByte &byte : m_sent) {
        if (byte.value == '\r') {
            commands << command;
            command.clear();
        } else {
            command += byte.value;
        }
    }
    return commands;
}

void ScriptedDevice::take(char byte, bool paced)
{
    // This time is also where the next paced character's pause starts.
    m_lastSentNs = m_clock.nowNs();
    m_sent.append({byte, m_lastSentNs});
    const bool commandEnds = byte == '\r';
    if (!commandEnds)
        m_command += byte;
    const QByteArray command = commandEnds ? std::exchange(m_command, QByteArray()) : QByteArray();
    // The link hears the byte is out before the module answers it.
    if (paced)
        emit characterHandedOver();
    if (!commandEnds)
        return;
    // Commands are numbered from 1 across opens, since beginOpen() does not reset the count.
    const std::optional<Answer> answer = m_script ? m_script(command, ++m_commandCount) : std::nullopt;
    if (answer)
        deliverAfter(answer->bytes, answer->afterMs);
}

void ScriptedDevice::deliverAfter(const QByteArray &bytes, int afterMs)
{
    // With no delay the answer arrives inside take(), before the write that sent the CR returns.
    if (afterMs == 0) {
        deliver(bytes);
        return;
    }
    // One timer for each delayed answer, deleted once it has delivered.
    LinkTimer *delay = m_clock.createTimer(this);
    connect(delay, &LinkTimer::expired, this, [this, delay, bytes] {
        deliver(bytes);
        delay->deleteLater();
    });
    delay->start(afterMs);
}

qint64 ScriptedDevice::Port::readData(char *data, qint64 maxSize)
{
    const qint64 count = std::min<qint64>(maxSize, incoming.size());
    std::memcpy(data, incoming.constData(), size_t(count));
    incoming.remove(0, count);
    return count;
}

qint64 ScriptedDevice::Port::writeData(const char *data, qint64 size)
{
    // Sends the queued paced characters first, so the line keeps the order in which they were
    // written.
    device.writeWaitingAtOnce();
    for (qint64 n = 0; n < size; ++n)
        device.take(data[n], false);
    return size;
}

} // namespace velmaro
