/*
 * Finds out, without opening a serial device, whether it exists and whether this user may read and
 * write it, and names the adapter behind it from Qt's list of serial ports. On Unix this uses
 * stat, getgrgid and access; elsewhere only presence is known.
 */
#include "port_probe.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmaro {

namespace {

QString adapterName(const QSerialPortInfo &port)
{
    QString name = port.description();
    const QString maker = port.manufacturer();
    // The maker is added only when the description does not already contain it. Description "A"
    // with maker "B" gives "A, B"; an empty description gives "B".
    if (!maker.isEmpty() && !name.contains(maker))
        name += (name.isEmpty() ? QString() : QStringLiteral(", ")) + maker;
    return name;
}

} // namespace

DeviceAccess checkDeviceAccess(const QString &path)
{
    DeviceAccess access;
#ifdef Q_OS_UNIX
    const QByteArray file = QFile::encodeName(path);
    struct stat status {};
    access.present = !path.isEmpty() && ::stat(file.constData(), &status) == 0;
    if (!access.present)
        return access;
    const group *owner = ::getgrgid(status.st_gid);
    access.ownerGroup = owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(status.st_gid);
    // Only EACCES counts as denied, so any other access failure leaves denied false while present
    // stays true.
    access.denied = ::access(file.constData(), R_OK | W_OK) != 0 && errno == EACCES;
#else
    access.present = !QSerialPortInfo(path).isNull();
#endif
    return access;
}

QString adapterDescription(const QString &path)
{
    // Resolving the path lets a comN link match the adapter's system location. The portName
    // comparison covers a bare name such as "COM3". The first matching port wins.
    const QString location = QFileInfo(path).canonicalFilePath();
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        if (port.systemLocation() == location || port.portName() == path)
            return adapterName(port);
    }
    return {};
}

} // namespace velmaro
