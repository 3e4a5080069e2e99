#pragma once

#include <QString>

class QSerialPortInfo;

namespace velmaro {

// Whether this user may use a serial device, found without opening it, so
// the user learns why a port cannot be opened.
struct DeviceAccess {
    bool present = false;       // the device file exists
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

// What a program opening the port now would meet.
enum class PortState {
    Present,  // opens as a terminal
    Busy,     // another program holds it
    Denied,   // this user may not open it
    Missing,  // no such device, or not a terminal
};

// Opens the port's device and lets it go at once; nothing is sent.
PortState probePortState(int number);
// Whether the port can be opened right now; nothing is shown.
bool portExists(int number);

// "COM3 (/dev/ttyUSB0)", or "COM3" where the number is the device's name.
QString portTitle(int number);
// One word or two for a state, as the port list shows it.
QString portStateWord(PortState state);
// The advice for a device this user may not open: join its group.
QString accessAdvice(const QString &group);
// Why the port cannot be opened, naming it: busy, missing, no permission
// (with the advice), else the system's own words.
QString portProblemText(int number, PortState state, const QString &systemError);
// The same for the state the port is in now.
QString portProblem(int number, const QString &systemError);

} // namespace velmaro
