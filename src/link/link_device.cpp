/*
 * Opens the serial port by number at the module's fixed line settings and reports trouble. A
 * failed open keeps a problem text naming the port, and errors while the port is open become the
 * failed() signal.
 */
#include "link_device.h"

#include "port_names.h"
#include "port_probe.h"

namespace velmaro {

namespace {

constexpr int ModuleBaudRate = 2400;

} // namespace

bool openAtModuleLineSettings(QSerialPort &port, int portNumber)
{
    port.setPortName(portDevicePath(portNumber));
    // The chain stops at the first step that fails, so the port opens only after every line
    // setting took; an empty device path means no device.
    return !port.portName().isEmpty()
        && port.setBaudRate(ModuleBaudRate)
        && port.setDataBits(QSerialPort::Data8)
        && port.setParity(QSerialPort::NoParity)
        && port.setStopBits(QSerialPort::OneStop)
        && port.open(QIODevice::ReadWrite);
}

SerialPortDevice::SerialPortDevice(QObject *parent) : LinkDevice(parent)
{
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPortDevice::onError);
}

bool SerialPortDevice::open(int portNumber)
{
    m_openProblem.clear();
    if (!openAtModuleLineSettings(m_port, portNumber)) {
        m_openProblem = portProblem(portNumber, m_port.errorString());
        return false;
    }
    m_port.clear(QSerialPort::Input);
    return true;
}

void SerialPortDevice::close()
{
    if (m_port.isOpen())
        m_port.close();
}

void SerialPortDevice::discardInput()
{
    if (!m_port.isOpen())
        return;
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
}

void SerialPortDevice::onError(QSerialPort::SerialPortError error)
{
    // NoError and timeouts are no failure; errors while closed, such as a failed open, reach the
    // caller through openProblem instead.
    if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError && m_port.isOpen())
        emit failed();
}

} // namespace velmaro
