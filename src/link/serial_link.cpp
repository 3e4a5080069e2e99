#include "serial_link.h"

#include "communication_log.h"
#include "port_names.h"
#include "records.h"
#include "user_interface.h"

#include <algorithm>

namespace velmaro {

namespace {

constexpr char CarriageReturn = '\r';

} // namespace

QString ReceiveBuffer::line(int slot) const
{
    return decodeWireText(m_slots.at(slot));
}

bool ReceiveBuffer::closesAnswer() const
{
    const QByteArray &line = m_slots[m_writeCursor];
    return line.startsWith("OK") || line.startsWith("NOK");
}

void ReceiveBuffer::append(char byte)
{
    QByteArray &line = m_slots[m_writeCursor];
    if (line.size() < MaximumLineBytes)
        line.append(byte);
}

void ReceiveBuffer::advance()
{
    if (m_writeCursor < SlotCount - 1) {
        ++m_writeCursor;
        return;
    }
    m_slots[m_writeCursor].clear();
    m_overflowed = true;
}

void ReceiveBuffer::emptySlot(int slot)
{
    m_slots.at(slot).clear();
}

void ReceiveBuffer::startAnswer(bool emptyEarlierAnswer)
{
    if (emptyEarlierAnswer) {
        for (int slot = 0; slot <= m_writeCursor; ++slot)
            m_slots[slot].clear();
    }
    m_writeCursor = 0;
    m_overflowed = false;
}

void ReceiveBuffer::clear()
{
    for (QByteArray &slot : m_slots)
        slot.clear();
    m_writeCursor = 0;
    m_overflowed = false;
}

bool openAtModuleLineSettings(QSerialPort &port, int portNumber)
{
    port.setPortName(portDevicePath(portNumber));
    return !port.portName().isEmpty()
        && port.setBaudRate(SerialLink::BaudRate)
        && port.setDataBits(QSerialPort::Data8)
        && port.setParity(QSerialPort::NoParity)
        && port.setStopBits(QSerialPort::OneStop)
        && port.open(QIODevice::ReadWrite);
}

SerialLink::SerialLink(CommunicationLog &log, UserInterface &ui, QObject *parent)
    : QObject(parent), m_log(log), m_ui(ui)
{
    m_pacer.setInterval(CharacterPauseMs);
    connect(&m_pacer, &MinimumTimer::timeout, this, &SerialLink::sendNextCharacter);

    m_watchdog.setInterval(DefaultWatchdogMs);
    connect(&m_watchdog, &MinimumTimer::timeout, this, &SerialLink::onWatchdog);

    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::readPort);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onPortError);
}

bool SerialLink::openPort()
{
    closePort();
    if (!openAtModuleLineSettings(m_port, m_portNumber)) {
        m_ui.setPortIndicator(false);
        stopWatchdog();
        m_ui.showMessage(MessageIcon::Error, QStringLiteral("VELMARO"), QStringLiteral("Błąd otwarcia portu!"));
        return false;
    }
    m_port.clear(QSerialPort::Input);
    m_ui.setPortIndicator(true);
    return true;
}

void SerialLink::closePort()
{
    m_pacer.stop();
    // The trace shows the part of a command that went out before the close.
    if (m_sending)
        m_log.appendSent(decodeWireText(m_outgoing.left(m_nextCharacter)));
    m_sending = false;
    if (m_port.isOpen())
        m_port.close();
}

void SerialLink::clearReceiveBuffer()
{
    if (m_port.isOpen()) {
        m_port.clear(QSerialPort::Input);
        m_port.readAll();
    }
    m_buffer.clear();
}

void SerialLink::sendCommand(const QString &command)
{
    if (!m_port.isOpen()) {
        startWatchdog();
        return;
    }
    m_outgoing = encodeWireText(command) + CarriageReturn;
    m_nextCharacter = 0;
    m_sending = true;
    sendNextCharacter();
}

void SerialLink::sendNextCharacter()
{
    if (m_nextCharacter == m_outgoing.size()) {
        finishSending();
        return;
    }
    // The pause runs from the moment the character is handed over.
    m_port.putChar(m_outgoing.at(m_nextCharacter++));
    m_pacer.start();
    m_port.flush();
}

void SerialLink::finishSendingAtOnce()
{
    if (!m_sending)
        return;
    m_pacer.stop();
    m_port.write(m_outgoing.mid(m_nextCharacter));
    m_port.flush();
    m_sending = false;
    m_log.appendSent(decodeWireText(m_outgoing));
}

void SerialLink::finishSending()
{
    m_sending = false;
    m_log.appendSent(decodeWireText(m_outgoing));
    m_state.exchangeState = ExchangeState::Awaiting;
    startWatchdog();
    // What arrived while the command went out belongs to its answer.
    readPort();
}

void SerialLink::readPort()
{
    char byte = 0;
    while (!m_sending && m_port.isOpen() && m_port.getChar(&byte))
        takeByte(byte);
}

void SerialLink::receive(const QByteArray &bytes)
{
    for (const char byte : bytes)
        takeByte(byte);
}

void SerialLink::takeByte(char byte)
{
    if (byte == CarriageReturn)
        completeLine();
    else
        m_buffer.append(byte);
}

void SerialLink::completeLine()
{
    m_log.append(m_buffer.line(m_buffer.writeCursor()));
    if (m_buffer.closesAnswer()) {
        // An answer that lost lines, perhaps an "ERR" among them, is not
        // taken: the watchdog asks for it again.
        if (!m_buffer.overflowed())
            emit answerComplete();
        return;
    }
    m_buffer.advance();
    if (m_state.operationKind == OperationKind::Read) {
        m_ui.setProgressValue(std::min(m_buffer.writeCursor(), SettingsRecordCount));
        restartWatchdog();
    }
}

void SerialLink::startWatchdog()
{
    if (!m_watchdog.isActive())
        m_watchdog.start();
}

void SerialLink::restartWatchdog()
{
    m_watchdog.start();
}

void SerialLink::stopWatchdog()
{
    m_watchdog.stop();
}

void SerialLink::onWatchdog()
{
    stopWatchdog();
    ++m_state.timeoutCount;
    if (m_state.timeoutCount < TimeoutLimit) {
        m_state.exchangeState = ExchangeState::Send;
        emit resendDue();
        return;
    }
    m_ui.setProgressValue(0);
    m_ui.setProgressVisible(false);
    m_ui.setPortIndicator(false);
    closePort();
    m_ui.setStatus(QStringLiteral("Minął czas odpowiedzi z modułu!"));
    m_ui.showMessage(MessageIcon::Warning, QStringLiteral("Velmaro"), QStringLiteral("Brak odpowiedzi z modułu!"));
    emit gaveUp();
}

void SerialLink::onPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !m_port.isOpen())
        return;
    stopWatchdog();
    closePort();
    emit portFailed();
}

} // namespace velmaro
