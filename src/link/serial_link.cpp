/*
 * Sends one command at a time: one character per pacer expiry, then CR, then it gathers the reply
 * bytes into CR-ended lines until one beginning "OK" or "NOK" closes the answer. m_sending gates
 * reading, so bytes that arrive mid-command wait in the device until finishSending reads them. The
 * watchdog is armed once the command is out, or at once on a closed port, and its expiry goes to
 * timedOut. A device failure stops sending and the watchdog before portFailed.
 */
#include "serial_link.h"

#include "link_clock.h"
#include "link_device.h"

#include <QIODevice>

namespace velmaro {

namespace {

constexpr char CarriageReturn = '\r';

} // namespace

void AnswerLines::append(char byte)
{
    // Bytes past MaximumLineBytes are dropped, but the line still ends at the next CR.
    if (m_partial.size() < MaximumLineBytes)
        m_partial.append(byte);
}

QByteArray AnswerLines::completeLine()
{
    QByteArray line;
    line.swap(m_partial);
    return line;
}

void AnswerLines::keep(const QByteArray &line)
{
    // Ordinary lines fill at most SlotCount - 1 places. A closing line is always kept, so a
    // flooded answer still ends and is then reported as overflowed.
    if (closesAnswer(line) || m_lines.size() < SlotCount - 1)
        m_lines.append(line);
    else
        m_overflowed = true;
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
    : QObject(parent), m_device(device), m_clock(clock), m_pacer(clock.createTimer(this)),
      m_watchdog(clock.createTimer(this))
{
    connect(m_pacer, &LinkTimer::expired, this, &SerialLink::sendNextCharacter);
    connect(m_watchdog, &LinkTimer::expired, this, &SerialLink::timedOut);
    connect(&m_device.io(), &QIODevice::readyRead, this, &SerialLink::readDevice);
    connect(&m_device, &LinkDevice::failed, this, &SerialLink::onDeviceFailed);
}

bool SerialLink::open(int portNumber)
{
    // Closing first ends any command in progress, emitting commandSent for the part already out.
    close();
    return m_device.open(portNumber);
}

QString SerialLink::openProblem() const
{
    return m_device.openProblem();
}

void SerialLink::close()
{
    stopSending();
    m_device.close();
}

void SerialLink::stopSending()
{
    m_pacer->stop();
    // Only the characters already written are reported.
    if (m_sending)
        emit commandSent(m_outgoing.left(m_nextCharacter));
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

void SerialLink::send(const QByteArray &command)
{
    if (!isOpen()) {
        // On a closed port only the watchdog is armed, so the caller still gets a timeout. A
        // running watchdog keeps its interval.
        if (!m_watchdog->isActive())
            m_watchdog->start(m_answerMs);
        return;
    }
    // A new answer begins; what a silent or cut answer left behind is no part of it.
    m_answer.clear();
    m_outgoing = command + CarriageReturn;
    m_nextCharacter = 0;
    m_sending = true;
    emit commandStarted();
    // For "AB", "AB\r" goes out in three characters. The pacer's fourth expiry finds the index at
    // the end and finishes, so a pause also follows the CR.
    sendNextCharacter();
}

void SerialLink::sendNextCharacter()
{
    if (m_nextCharacter == m_outgoing.size()) {
        finishSending();
        return;
    }
    QIODevice &io = m_device.io();
    io.putChar(m_outgoing.at(m_nextCharacter++));
    // The pause runs from the moment the port has the character, after the flush.
    m_device.flush();
    if (!m_sending)
        return;  // the device failed or was closed meanwhile
    m_pacer->start(m_characterPauseMs);
}

void SerialLink::finishSendingAtOnce()
{
    if (!m_sending)
        return;
    m_pacer->stop();
    // Unlike finishSending, the watchdog is not started here and pending input is not read.
    m_device.io().write(m_outgoing.mid(m_nextCharacter));
    m_device.flush();
    m_sending = false;
    emit commandSent(m_outgoing);
}

void SerialLink::finishSending()
{
    m_sending = false;
    emit commandSent(m_outgoing);
    m_watchdog->start(m_answerMs);
    // What arrived while the command went out belongs to its answer.
    readDevice();
}

void SerialLink::readDevice()
{
    QIODevice &io = m_device.io();
    char byte = 0;
    // Bytes stay in the device while a command goes out. The isOpen check stops the loop if a
    // handler closes the device.
    while (!m_sending && io.isOpen() && io.getChar(&byte))
        takeByte(byte);
}

void SerialLink::takeByte(char byte)
{
    if (byte != CarriageReturn) {
        m_answer.append(byte);
        return;
    }
    const QByteArray line = m_answer.completeLine();
    m_answer.keep(line);
    // Every completed line is emitted, even one that keep dropped for want of a slot.
    emit lineReceived(line);
    if (!closesAnswer(line))
        return;
    const QList<QByteArray> lines = m_answer.lines();
    // An overflowed answer is cleared without answerComplete, so the watchdog decides what
    // follows.
    const bool whole = !m_answer.overflowed();
    m_answer.clear();
    if (whole)
        emit answerComplete(lines);
}

void SerialLink::restartWatchdog()
{
    m_watchdog->start(m_answerMs);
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
    // stopSending reports any half-sent command before portFailed is emitted.
    stopSending();
    m_watchdog->stop();
    emit portFailed();
}

} // namespace velmaro
