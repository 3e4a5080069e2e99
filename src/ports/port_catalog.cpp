#include "port_catalog.h"

#include "line/port_names.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSerialPortInfo>

namespace velmaro {

namespace {

using Entries = QMap<int, SerialPortEntry>;

// What the system tells of a device without opening it: an open may hang
// (a Bluetooth port, a port a virtual machine maps), so only the search opens.
PortState catalogueState(const QString &device)
{
    const DeviceAccess access = checkDeviceAccess(device);
    if (access.denied)
        return PortState::Denied;
    return access.serial ? PortState::Present : PortState::Missing;
}

void addPort(Entries &entries, int number, const QString &description)
{
    SerialPortEntry entry;
    entry.number = number;
    entry.device = portDevicePath(number);
    entry.description = description;
    entry.state = entry.device.isEmpty() ? PortState::Missing : catalogueState(entry.device);
    if (entry.state != PortState::Missing)
        entries.insert(number, entry);
}

#ifdef Q_OS_WIN
int numberOf(const SystemPort &port)
{
    const QString &name = port.name;
    if (!name.startsWith(u"COM", Qt::CaseInsensitive))
        return 0;
    const int number = name.mid(3).toInt();
    return isPortNumber(number) ? number : 0;
}

Entries windowsPorts(const QList<SystemPort> &system)
{
    Entries entries;
    for (const SystemPort &port : system) {
        if (const int number = numberOf(port))
            addPort(entries, number, port.description);
    }
    return entries;
}
#else
// The by-id name of a device, which stays the same for the same adapter.
QString stableName(const QString &device)
{
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    const QFileInfoList links = byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &link : links) {
        if (link.canonicalFilePath() == device)
            return link.absoluteFilePath();
    }
    return device;
}

Entries unixPorts(const QList<SystemPort> &system)
{
    QMap<QString, QString> descriptions;  // by device
    for (const SystemPort &port : system)
        descriptions.insert(port.location, port.description);

    forgetStaleAdapterLinks();
    Entries entries;
    QStringList reached;
    for (int number = FirstPortNumber; number <= LastPortNumber; ++number) {
        const QFileInfo link(portLinkPath(number));
        const bool linked = link.isSymLink() || link.exists();
        if (number > LastTablePortNumber && !linked)
            continue;
        const QString device = portDevicePath(number);
        // A device reached through a link is not listed again under its table
        // number; a table device counts when the system reports it (ttyS0..3
        // are there on every machine, with a serial port or without).
        if (reached.contains(device) || (!linked && !descriptions.contains(device)))
            continue;
        addPort(entries, number, descriptions.value(device));
        if (entries.contains(number))
            reached.append(device);
    }
    for (auto port = descriptions.cbegin(); port != descriptions.cend(); ++port) {
        // A table device whose number a link holds for now (an emulator on
        // COM1) waits for its number, rather than being given another for good.
        if (reached.contains(port.key()) || tablePortNumber(port.key()))
            continue;
        if (const int number = rememberedPortNumber(stableName(port.key()))) {
            addPort(entries, number, port.value());
            reached.append(port.key());
        }
    }
    return entries;
}
#endif

} // namespace

QList<QSerialPortInfo> systemSerialPorts()
{
    if (!systemPortsUsed())
        return {};
    return QSerialPortInfo::availablePorts();
}

QList<SerialPortEntry> listSerialPorts()
{
    QList<SystemPort> system;
    for (const QSerialPortInfo &port : systemSerialPorts())
        system.append({port.portName(), port.systemLocation(), adapterName(port)});
    return listSerialPorts(system);
}

QList<SerialPortEntry> listSerialPorts(const QList<SystemPort> &system)
{
#ifdef Q_OS_WIN
    return windowsPorts(system).values();
#else
    return unixPorts(system).values();
#endif
}

QStringList pluggedDevices()
{
    QStringList devices;
    for (const QSerialPortInfo &port : systemSerialPorts())
        devices.append(port.systemLocation());
#ifndef Q_OS_WIN
    // Links and table devices come and go as files do; stat only.
    for (int number = FirstPortNumber; number <= LastPortNumber; ++number) {
        const QString device = portDevicePath(number);
        if (!device.isEmpty() && QFileInfo::exists(device))
            devices.append(QString::number(number) + u'=' + device);
    }
#endif
    return devices;
}

QString portLabel(const SerialPortEntry &port)
{
    const QString name = QStringLiteral("COM%1").arg(port.number);
#ifdef Q_OS_WIN
    return port.description.isEmpty() ? name : QStringLiteral("%1 — %2").arg(name, port.description);
#else
    QString label = QStringLiteral("%1 — %2").arg(name, port.device);
    if (!port.description.isEmpty())
        label += QStringLiteral(", ") + port.description;
    return label;
#endif
}

} // namespace velmaro
