/*
 * Tells the user, without opening a port, what stands in its way. checkDeviceAccess inspects the
 * device file, and adapterName and adapterDescription name the hardware from the system's port
 * list. The text functions build the port's title, its state word and its problem messages, with
 * advice to join the owning group for a denied device.
 */
#include "port_probe.h"

#include "port_names.h"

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

QString deviceGroup(int number)
{
    // The owner group is empty when the device is absent (and always off Unix); the advice then
    // names dialout.
    const QString group = checkDeviceAccess(portDevicePath(number)).ownerGroup;
    return group.isEmpty() ? QStringLiteral("dialout") : group;
}

} // namespace

QString adapterName(const QSerialPortInfo &port)
{
    QString name = port.description();
    const QString maker = port.manufacturer();
    // The manufacturer is added only when the description does not already hold it, and the comma
    // only when a description comes before it.
    if (!maker.isEmpty() && !name.contains(maker))
        name += (name.isEmpty() ? QString() : QStringLiteral(", ")) + maker;
#ifdef Q_OS_WIN
    if (port.hasVendorIdentifier() && port.hasProductIdentifier())
        name += QStringLiteral(" (USB %1:%2)")
                    .arg(port.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                    .arg(port.productIdentifier(), 4, 16, QLatin1Char('0'));
#endif
    // trimmed() drops the leading space left when only the USB id was found.
    return name.trimmed();
}

DeviceAccess checkDeviceAccess(const QString &path)
{
    DeviceAccess access;
#ifdef Q_OS_UNIX
    const QByteArray file = QFile::encodeName(path);
    struct stat status {};
    // An empty path is never passed to stat and counts as absent.
    access.present = !path.isEmpty() && ::stat(file.constData(), &status) == 0;
    if (!access.present)
        return access;
    access.serial = S_ISCHR(status.st_mode);
    const group *owner = ::getgrgid(status.st_gid);
    // A gid with no group entry is shown as its number.
    access.ownerGroup = owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(status.st_gid);
    // denied is set only for EACCES; any other failure of access() leaves it false. Because of the
    // short-circuit, errno is read only after access() has failed.
    access.denied = ::access(file.constData(), R_OK | W_OK) != 0 && errno == EACCES;
#else
    access.present = !QSerialPortInfo(path).isNull();
    access.serial = access.present;
#endif
    return access;
}

QString adapterDescription(const QString &path)
{
    if (!systemPortsUsed())
        return {};
    const QString location = QFileInfo(path).canonicalFilePath();
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        // Comparing canonical paths lets a comN link or a by-id name find the kernel device the
        // list reports; portName catches names such as "COM3" given as they are.
        if (port.systemLocation() == location || port.portName() == path)
            return adapterName(port);
    }
    return {};
}

QString portTitle(int number)
{
    const QString name = QStringLiteral("COM%1").arg(number);
    const QString device = portDevicePath(number);
    // On Windows the device is "COMn" itself, so the title is the bare name.
    return device.isEmpty() || device == name ? name : QStringLiteral("%1 (%2)").arg(name, device);
}

QString portStateWord(PortState state)
{
    switch (state) {
    case PortState::Present:
        return QStringLiteral("dostępny");
    case PortState::Busy:
        return QStringLiteral("zajęty");
    case PortState::Denied:
        return QStringLiteral("brak uprawnień");
    case PortState::Missing:
        break;
    }
    // Missing, and any value outside the enum, falls through to this word.
    return QStringLiteral("nie występuje");
}

QString accessAdvice(const QString &group)
{
    return QStringLiteral("Dodaj użytkownika do grupy „%1”\ni zaloguj się ponownie.").arg(group);
}

QString portProblemText(int number, PortState state, const QString &systemError)
{
    const QString title = portTitle(number);
    switch (state) {
    case PortState::Busy:
        return QStringLiteral("%1: port zajęty - używa go inny program.").arg(title);
    case PortState::Denied:
        // The group is read from the device file, so the advice names the group that owns it.
        return QStringLiteral("%1: brak uprawnień do portu.\n").arg(title) + accessAdvice(deviceGroup(number));
    case PortState::Missing:
        return QStringLiteral("%1: port nie występuje w systemie.").arg(title);
    case PortState::Present:
        break;
    }
    // It opens now: a moment's trouble, or a lock only the serial library sees.
    return QStringLiteral("%1: %2").arg(title, systemError);
}

QString portBlockedText(int number)
{
    return QStringLiteral("%1: nie odpowiada w czasie (port zablokowany?)").arg(portTitle(number));
}

} // namespace velmaro
