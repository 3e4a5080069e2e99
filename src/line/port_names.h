#pragma once

#include <QString>

namespace velmaro {

// Port numbers: setup.txt keeps one byte, so 1..255. COM1..16 are the ports
// every copy of the program knows; elsewhere than Windows they have a fixed
// device table, higher numbers are links in the ports folder.
inline constexpr int FirstPortNumber = 1;
inline constexpr int LastPortNumber = 255;
inline constexpr int LastTablePortNumber = 16;

constexpr bool isPortNumber(int number)
{
    return number >= FirstPortNumber && number <= LastPortNumber;
}

// False when $VELMARO_SYSTEM_PORTS is "0": the machine's own serial ports
// (the system's list and the fixed table) are neither listed, opened nor
// probed, so tests and trials with the emulator keep away from them; only the
// ports folder counts.
bool systemPortsUsed();

// Where comN links to serial devices live: $VELMARO_PORTS_DIR, else
// $XDG_CONFIG_HOME/velmaro/ports, else ~/.config/velmaro/ports.
QString portsFolder();
// The comN link of a port number in the ports folder.
QString portLinkPath(int number);

// The device behind a port number: "COMn" on Windows; elsewhere the target of
// the comN link in the ports folder, or for COM1..16 the fixed table of serial
// devices (none while !systemPortsUsed()). Empty for a number that names no
// device.
QString portDevicePath(int number);

#ifndef Q_OS_WIN
// The number a device outside the fixed table keeps on this machine: the comN
// link (N above 16) that already leads to stableName, else a new link at the
// lowest free number. stableName is the device's /dev/serial/by-id name where
// it has one, so an adapter keeps its number whatever the kernel calls it next
// time. 0 when every number is taken or the link cannot be made.
int rememberedPortNumber(const QString &stableName);
// The number a device has in the fixed table; 0 for one outside it.
int tablePortNumber(const QString &device);
// Removes the links above the table that no longer stand for an adapter: one
// to a device of the fixed table (it has its number there; such a link is
// made only while something else holds that number), one to a kernel name
// ("/dev/ttyUSB8") that is gone, as the next adapter plugged in gets that name.
// Links to by-id names stay: the adapter keeps its number when it is back.
void forgetStaleAdapterLinks();
#endif

} // namespace velmaro
