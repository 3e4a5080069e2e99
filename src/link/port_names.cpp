/*
 * Maps a port number to a serial device path and checks whether that device opens as a terminal.
 * portExists goes through portDevicePath, so a number outside FirstPortNumber..LastPortNumber
 * gives an empty path and false. On Windows the number becomes a COM name. Elsewhere a comN entry
 * in the ports folder wins over the fixed tty table.
 */
#include "port_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velmaro {

namespace {

bool isPortNumber(int number)
{
    return number >= FirstPortNumber && number <= LastPortNumber;
}

#ifndef Q_OS_WIN
// COM1..4 are the on-board ports, COM5..12 USB adapters, COM13..16 USB modems.
QString defaultDevicePath(int number)
{
    // Callers pass only numbers already checked by isPortNumber, so the last branch covers 13..16.
    // For example, 3 gives /dev/ttyS2, 7 gives /dev/ttyUSB2 and 14 gives /dev/ttyACM1.
    if (number <= 4)
        return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    if (number <= 12)
        return QStringLiteral("/dev/ttyUSB%1").arg(number - 5);
    return QStringLiteral("/dev/ttyACM%1").arg(number - 13);
}
#endif

} // namespace

QString portsFolder()
{
    // A set but empty variable counts as unset and falls through to the XDG rule.
    const QString configured = qEnvironmentVariable("VELMARO_PORTS_DIR");
    if (!configured.isEmpty())
        return configured;
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/velmaro/ports");
}

QString portDevicePath(int number)
{
    if (!isPortNumber(number))
        return {};
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    // The link's real target, so that lock files name the real device. A
    // dangling link stays the port's path: it must not fall back to the table.
    const QFileInfo link(portsFolder() + QStringLiteral("/com%1").arg(number));
    // isSymLink catches a dangling link, for which exists() is false and canonicalFilePath() is
    // empty, so the link's own path is returned.
    if (link.isSymLink() || link.exists()) {
        const QString target = link.canonicalFilePath();
        return target.isEmpty() ? link.filePath() : target;
    }
    return defaultDevicePath(number);
#endif
}

bool portExists(int number)
{
    const QString device = portDevicePath(number);
    if (device.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const QString path = QStringLiteral("\\\\.\\") + device;
    const HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
#else
    // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK keeps open from
    // waiting on modem lines. isatty then rejects a path that opens but is not a terminal.
    const int descriptor = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    const bool terminal = ::isatty(descriptor) == 1;
    ::close(descriptor);
    return terminal;
#endif
}

} // namespace velmaro
