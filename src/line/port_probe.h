#pragma once

#include <QString>

class QSerialPortInfo;

namespace velmaro {

// Whether this user may use a serial device, found without opening it, so
// the user learns why a port cannot be opened.
struct DeviceAccess {
    bool present = false;       // the device file exists
    bool serial = false;        // present and a device a terminal can be (not a plain file)
    bool denied = false;        // present, but this user may not read and write it
    QString ownerGroup;         // the group owning the device, when known
};

DeviceAccess checkDeviceAccess(const QString &path);

// The adapter as the system names it ("FT232R USB UART, FTDI"; on Windows
// with its USB id, "(USB 0403:6001)").
QString adapterName(const QSerialPortInfo &port);
// The adapter behind a device; empty when the system does not know it, as
// for a pseudo-terminal.
QString adapterDescription(const QString &path);

// What a program opening the port meets, or, in the list of ports, what the
// system's catalogue tells without opening anything.
enum class PortState {
    Present,  // a serial device is there
    Busy,     // another program holds it
    Denied,   // this user may not open it
    Missing,  // no such device, or not a terminal
};

// "COM3 (/dev/ttyUSB0)", or "COM3" where the number is the device's name.
QString portTitle(int number);
// One word or two for a state, as the port list shows it.
QString portStateWord(PortState state);
// The advice for a device this user may not open: join its group.
QString accessAdvice(const QString &group);
// Why the port cannot be opened, naming it: busy, missing, no permission
// (with the advice), else the system's own words.
QString portProblemText(int number, PortState state, const QString &systemError);
// A port whose open did not end within its deadline, naming it.
QString portBlockedText(int number);

} // namespace velmaro
