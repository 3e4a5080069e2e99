#pragma once

#include "line/port_probe.h"

#include <QList>
#include <QSerialPortInfo>
#include <QString>
#include <QStringList>

namespace velmaro {

// One serial port the program can reach by number.
struct SerialPortEntry {
    int number = 0;
    QString device;       // "COM20", "/dev/ttyUSB0", "/dev/pts/3"
    QString description;  // the adapter as the system names it; may be empty
    PortState state = PortState::Missing;

    bool operator==(const SerialPortEntry &) const = default;
};

// A serial port as the system reports it.
struct SystemPort {
    QString name;         // "COM20", "ttyUSB0"
    QString location;     // "/dev/ttyUSB0"; on Windows the device path of COMn
    QString description;  // the adapter as the system names it; may be empty
};

// The serial ports the system reports; none while !systemPortsUsed().
QList<QSerialPortInfo> systemSerialPorts();

// Every port the system reports, in ascending number. Elsewhere than Windows
// the comN links of the ports folder count too, and an adapter outside the
// fixed table gets its remembered number. Nothing is opened: the state is
// what the system tells (a device there, this user's permission); missing
// ones are left out.
QList<SerialPortEntry> listSerialPorts();
// The same over the system's list given.
QList<SerialPortEntry> listSerialPorts(const QList<SystemPort> &system);

// What is plugged in now, found without opening anything: changes when an
// adapter comes or goes.
QStringList pluggedDevices();

// "COM5 — /dev/ttyUSB0, FT232R USB UART" or, on Windows,
// "COM5 — USB Serial Port (USB 0403:6001)".
QString portLabel(const SerialPortEntry &port);

} // namespace velmaro
