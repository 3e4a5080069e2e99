#pragma once

#include <QString>

namespace velmaro {

// Whether this user may use a serial device, found without opening it, so
// the user learns why a port cannot be opened.
struct DeviceAccess {
    bool present = false;       // the device file exists
    bool denied = false;        // present, but this user may not read and write it
    QString ownerGroup;         // the group owning the device, when known
};

DeviceAccess checkDeviceAccess(const QString &path);

// The adapter behind a device as the system names it ("FT232R USB UART,
// FTDI"); empty when the system does not know it, as for a pseudo-terminal.
QString adapterDescription(const QString &path);

} // namespace velmaro
