#pragma once

#include <QString>

namespace velmaro {

// Port numbers the user may pick.
inline constexpr int FirstPortNumber = 1;
inline constexpr int LastPortNumber = 16;

// Where comN links to serial devices live: $VELMARO_PORTS_DIR, else
// $XDG_CONFIG_HOME/velmaro/ports, else ~/.config/velmaro/ports.
QString portsFolder();

// The device behind a port number: "COMn" on Windows; elsewhere the target of
// the comN link in the ports folder, or the fixed table of serial devices.
// Empty for a number outside 1..16.
QString portDevicePath(int number);

// Whether the device of the port can be opened as a terminal right now. The
// device is released at once; nothing is shown.
bool portExists(int number);

} // namespace velmaro
