/*
 * Turns port numbers into device paths, and keeps the ports folder of comN symbolic links that
 * give adapters beyond the fixed table a lasting number. Elsewhere than Windows, a link in the
 * folder wins over the table for the same number. rememberedPortNumber adds links,
 * forgetStaleAdapterLinks prunes them, and tablePortNumber maps a device back to its table number.
 */
#include "port_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

namespace velmaro {

namespace {

#ifndef Q_OS_WIN
// COM1..4 are the on-board ports, COM5..12 USB adapters, COM13..16 USB modems.
QString defaultDevicePath(int number)
{
    // Examples: 3 gives /dev/ttyS2, 7 gives /dev/ttyUSB2 and 14 gives /dev/ttyACM1; 17 and above,
    // or any number while system ports are off, give an empty path.
    if (number > LastTablePortNumber || !systemPortsUsed())
        return {};
    if (number <= 4)
        return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    if (number <= 12)
        return QStringLiteral("/dev/ttyUSB%1").arg(number - 5);
    return QStringLiteral("/dev/ttyACM%1").arg(number - 13);
}
#endif

} // namespace

bool systemPortsUsed()
{
    // Unset, or any value other than exactly "0", counts as used.
    return qEnvironmentVariable("VELMARO_SYSTEM_PORTS") != u"0";
}

QString portsFolder()
{
    const QString configured = qEnvironmentVariable("VELMARO_PORTS_DIR");
    if (!configured.isEmpty())
        return configured;
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/velmaro/ports");
}

QString portLinkPath(int number)
{
    return portsFolder() + QStringLiteral("/com%1").arg(number);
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
    const QFileInfo link(portLinkPath(number));
    // A plain file named comN is taken as the device too.
    if (link.isSymLink() || link.exists()) {
        const QString target = link.canonicalFilePath();
        return target.isEmpty() ? link.filePath() : target;
    }
    return defaultDevicePath(number);
#endif
}

#ifndef Q_OS_WIN
int rememberedPortNumber(const QString &stableName)
{
    int freeNumber = 0;
    // A number is free only with neither a link, dangling ones included, nor a file, so an
    // unplugged adapter's link keeps its number reserved.
    for (int number = LastTablePortNumber + 1; number <= LastPortNumber; ++number) {
        const QFileInfo link(portLinkPath(number));
        if (link.isSymLink() && link.symLinkTarget() == stableName)
            return number;
        if (!freeNumber && !link.isSymLink() && !link.exists())
            freeNumber = number;
    }
    // Example: com17 leads elsewhere and com18 is absent, so com18 is made and 18 returned.
    if (!freeNumber || !QDir().mkpath(portsFolder()) || !QFile::link(stableName, portLinkPath(freeNumber)))
        return 0;
    return freeNumber;
}

int tablePortNumber(const QString &device)
{
    for (int number = FirstPortNumber; number <= LastTablePortNumber; ++number) {
        if (defaultDevicePath(number) == device)
            return number;
    }
    return 0;
}

void forgetStaleAdapterLinks()
{
    for (int number = LastTablePortNumber + 1; number <= LastPortNumber; ++number) {
        const QFileInfo link(portLinkPath(number));
        if (!link.isSymLink())
            continue;
        const QString target = link.symLinkTarget();
        const bool kernelName = target.startsWith(u"/dev/tty");
        // exists() follows the link, so it is false once the target has gone.
        if (tablePortNumber(target) || (kernelName && !link.exists()))
            QFile::remove(link.filePath());
    }
}
#endif

} // namespace velmaro
