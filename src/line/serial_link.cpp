#include "serial_link.h"

#include "clock/link_clock.h"
#include "link_device.h"
#include "port_probe.h"

#include <QIODevice>
#include <utility>

namespace velmaro {

namespace {

constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';

} // namespace

void AnswerLines::append(char byte)
{
    if (m_partial.size() < MaximumLineBytes)
        m_partial.append(byte);
}

QByteArray AnswerLines::completeLine()
{
    QByteArray line;
    line.swap(m_partial);
    return line;
}

bool AnswerLines::keep(const QByteArray &line)
{
    if (closesAnswer(line) || m_lines.size() < SlotCount - 1) {
        m_lines.append(line);
        return true;
    }
    m_overflowed = true;
    return false;
}

void AnswerLines::clear()
{
    m_lines.clear();
    m_partial.clear();
    m_overflowed = false;
}

bool closesAnswer(const QByteArray &line)
{
    return line.startsWith("OK") || line.startsWith("NOK");
}

SerialLink::SerialLink(LinkDevice &device, LinkClock &clock, QObject *parent)
    : QObject(parent), m_device(device), m_clock(clock), m_pauseAfterCr(clock.createTimer(this)),
      m_watchdog(clock.createTimer(this)), m_silence(clock.createTimer(this)), m_quietBound(clock.createTimer(this)),
      m_openDeadline(clock.createTimer(this)), m_sendingDeadline(clock.createTimer(this))
{
    connect(m_pauseAfterCr, &LinkTimer::expired, this, &SerialLink::finishSending);
    connect(m_watchdog, &LinkTimer::expired, this, &SerialLink::timedOut);
    connect(m_silence, &LinkTimer::expired, this, [this] {
        stopQuietWait();
        emit lineQuiet();
    });
    connect(m_quietBound, &LinkTimer::expired, this, [this] {
        stopQuietWait();
        emit lineKeptTalking();
    });
    connect(&m_device.io(), &QIODevice::readyRead, this, &SerialLink::readDevice);
    connect(&m_device, &LinkDevice::characterHandedOver, this, &SerialLink::onCharacterHandedOver);
    connect(&m_device, &LinkDevice::failed, this, &SerialLink::onDeviceFailed);
    connect(&m_device, &LinkDevice::opened, this, &SerialLink::onDeviceOpened);
    connect(m_openDeadline, &LinkTimer::expired, this, &SerialLink::onOpenDeadline);
    connect(m_sendingDeadline, &LinkTimer::expired, this, &SerialLink::onDeviceFailed);
}

void SerialLink::open(int portNumber)
{
    close();
    m_afterCr = false;
    m_staleHandOvers = 0;
    m_openBlocked = false;
    m_openingPort = portNumber;
    m_openDeadline->start(OpenDeadlineMs);
    m_device.beginOpen(portNumber);
}

void SerialLink::onDeviceOpened(bool ok)
{
    if (!isOpening())
        return;
    const int port = std::exchange(m_openingPort, 0);
    m_openDeadline->stop();
    m_openBlocked = !ok && m_device.openBlocked();
    if (m_openBlocked)
        m_blockedProblem = portBlockedText(port);
    emit openFinished(ok);
}

// The device's open may never return; the device gives it up when closed.
void SerialLink::onOpenDeadline()
{
    if (!isOpening())
        return;
    const int port = std::exchange(m_openingPort, 0);
    m_device.close();
    m_openBlocked = true;
    m_blockedProblem = portBlockedText(port);
    emit openFinished(false);
}

QString SerialLink::openProblem() const
{
    return m_openBlocked ? m_blockedProblem : m_device.openProblem();
}

void SerialLink::close()
{
    m_openingPort = 0;
    m_openDeadline->stop();
    stopSending();
    stopQuietWait();
    m_device.close();
}

void SerialLink::stopSending()
{
    m_pauseAfterCr->stop();
    m_sendingDeadline->stop();
    if (!m_sending)
        return;
    const int dropped = m_device.dropWaitingCharacters();
    m_staleHandOvers += std::exchange(m_charactersInFlight, 0) - dropped;
    emit commandSent(m_outgoing.left(m_nextCharacter - dropped));
    m_sending = false;
}

bool SerialLink::isOpen() const
{
    return m_device.io().isOpen();
}

void SerialLink::discardInput()
{
    m_device.discardInput();
    m_answer.clear();
}

bool SerialLink::send(const QByteArray &command)
{
    if (command.contains(CarriageReturn) || command.contains('\n'))
        return false;
    if (!isOpen()) {
        if (!m_watchdog->isActive())
            m_watchdog->start(m_answerMs);
        return true;
    }
    // A new answer begins; what a silent or cut answer left behind is no part of it.
    m_answer.clear();
    m_outgoing = command + CarriageReturn;
    m_nextCharacter = 0;
    m_sending = true;
    // A hand-over lost on the way to the port's thread, or an alarm there
    // that never rings, would otherwise hold the operation for good.
    m_sendingDeadline->start(int(m_outgoing.size()) * m_characterPauseMs + SendingMarginMs);
    emit commandStarted();
    m_commandEnded = false;
    passNextCharacter();
    return true;
}

// One character at a time waits in the device for its pause, so that the
// device, not this thread, times it.
void SerialLink::passNextCharacter()
{
    ++m_charactersInFlight;
    m_device.writePaced(m_outgoing.at(m_nextCharacter++), m_characterPauseMs);
}

void SerialLink::onCharacterHandedOver()
{
    if (m_staleHandOvers > 0) {
        --m_staleHandOvers;  // of a command finished at once or cut short
        return;
    }
    if (!m_sending)
        return;
    --m_charactersInFlight;
    if (m_nextCharacter < m_outgoing.size()) {
        passNextCharacter();
        return;
    }
    // The CR is out: what came before it is no answer; what follows waits
    // in the port for the pause after it.
    if (!endInputBeforeCarriageReturn())
        return;
    m_commandEnded = true;
    m_pauseAfterCr->start(m_characterPauseMs);
}

void SerialLink::finishSendingAtOnce()
{
    if (!m_sending)
        return;
    m_pauseAfterCr->stop();
    m_sendingDeadline->stop();
    if (!m_commandEnded && !endInputBeforeCarriageReturn())
        return;
    m_staleHandOvers += std::exchange(m_charactersInFlight, 0);
    // The character waiting in the device goes first.
    m_device.io().write(m_outgoing.mid(m_nextCharacter));
    m_sending = false;
    emit commandSent(m_outgoing);
}

void SerialLink::finishSending()
{
    m_sending = false;
    m_sendingDeadline->stop();
    // Armed before the news, so that a listener may shorten it.
    m_watchdog->start(m_answerMs);
    emit commandSent(m_outgoing);
    // What arrived after the CR belongs to its answer.
    readDevice();
}

void SerialLink::readDevice()
{
    QIODevice &io = m_device.io();
    char byte = 0;
    // After the CR the answer waits in the port until the last pause ends.
    while (!(m_sending && m_commandEnded) && io.isOpen() && io.getChar(&byte))
        takeByte(byte);
}

void SerialLink::takeByte(char byte)
{
    if (byte == LineFeed && std::exchange(m_afterCr, false))
        return;
    m_afterCr = byte == CarriageReturn;
    if (m_quieting || m_sending) {
        drop(byte);
        return;
    }
    if (byte != CarriageReturn) {
        m_answer.append(byte);
        return;
    }
    const QByteArray line = m_answer.completeLine();
    const bool firstLoss = !m_answer.overflowed();
    const bool kept = m_answer.keep(line);
    emit lineReceived(line);
    if (!kept) {
        if (firstLoss)
            emit answerOverflowed();
        return;
    }
    if (!closesAnswer(line))
        return;
    const QList<QByteArray> lines = m_answer.lines();
    const bool whole = !m_answer.overflowed();
    m_answer.clear();
    if (whole)
        emit answerComplete(lines);
}

// What came before the command's CR cannot answer it.
bool SerialLink::endInputBeforeCarriageReturn()
{
    readDevice();
    flushDropped();
    return m_sending;  // false: whoever heard the dropped input closed the port
}

void SerialLink::drop(char byte)
{
    m_dropped.append(byte);
    if (byte == CarriageReturn || m_dropped.size() >= AnswerLines::MaximumLineBytes)
        flushDropped();
    if (m_quieting)
        m_silence->start(m_silenceMs);
}

void SerialLink::flushDropped()
{
    if (m_dropped.isEmpty())
        return;
    const QByteArray dropped = std::exchange(m_dropped, QByteArray());
    emit inputDropped(dropped);
}

void SerialLink::awaitQuiet(int silenceMs)
{
    m_watchdog->stop();
    m_answer.clear();
    m_silenceMs = silenceMs;
    m_quieting = true;
    m_silence->start(silenceMs);
    m_quietBound->start(QuietBoundMs);
    readDevice();
}

void SerialLink::stopQuietWait()
{
    if (!m_quieting)
        return;
    m_quieting = false;
    m_silence->stop();
    m_quietBound->stop();
    flushDropped();
}

void SerialLink::restartWatchdog()
{
    m_watchdog->start(m_answerMs);
}

void SerialLink::startWatchdog(int milliseconds)
{
    m_watchdog->start(milliseconds);
}

void SerialLink::stopWatchdog()
{
    m_watchdog->stop();
}

bool SerialLink::isWatchdogActive() const
{
    return m_watchdog->isActive();
}

void SerialLink::onDeviceFailed()
{
    stopSending();
    stopQuietWait();
    m_watchdog->stop();
    emit portFailed();
}

} // namespace velmaro
