/*
 * Polls the chosen port's device every CheckMs through the timer, without opening it: on Windows
 * by looking for the device name in the system's port list, elsewhere by the device path existing.
 * check compares each result with m_present and emits only changes. m_wasPresent records whether
 * the device has been seen since watch, so an absent port that first turns up is passed over,
 * while one that was seen, went away and came back is told both ways.
 */
#include "port_watcher.h"

#include "line/port_names.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace velmaro {

bool portDevicePresent(int number)
{
    const QString device = portDevicePath(number);
    if (device.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const auto ports = QSerialPortInfo::availablePorts();
    return std::any_of(ports.begin(), ports.end(),
                       [&device](const QSerialPortInfo &port) { return port.portName() == device; });
#else
    return QFileInfo::exists(device);
#endif
}

PortWatcher::PortWatcher(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(CheckMs);
    connect(m_timer, &QTimer::timeout, this, &PortWatcher::check);
}

void PortWatcher::watch(int number)
{
    m_number = number;
    m_present = portDevicePresent(number);
    m_wasPresent = m_present;
    // Port number 0 stands for no port: the timer stops and check is not called again until a
    // nonzero number is watched.
    if (number)
        m_timer->start();
    else
        m_timer->stop();
}

void PortWatcher::check()
{
    const bool present = portDevicePresent(m_number);
    if (present == m_present)
        return;
    m_present = present;
    // A port that turns up for the first time was never away: nothing to tell.
    if (present && !std::exchange(m_wasPresent, true))
        return;
    emit presenceChanged(m_number, present);
}

} // namespace velmaro
