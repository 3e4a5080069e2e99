#include "ports/port_catalog.h"
#include "line/port_names.h"
#include "line/port_probe.h"
#include "support/ports_folder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace velmaro;

class PortNamesTest : public QObject {
    Q_OBJECT

private slots:
    void defaultTable_data();
    void defaultTable();
    void linkLeadsToItsRealDevice();
    void danglingLinkDoesNotFallBackToTheTable();
    void listHoldsTerminalsNotPlainFiles();
    void portsFolderFollowsTheEnvironment();
    void adapterKeepsTheNumberItWasGiven();
    void listShowsEachReachableDeviceOnce();
    void numbersStayPutWhileALinkHoldsATableNumber();
};

void PortNamesTest::defaultTable_data()
{
    QTest::addColumn<QByteArray>("systemPorts");  // $VELMARO_SYSTEM_PORTS
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("device");

    QTest::newRow("COM1") << QByteArray() << 1 << "/dev/ttyS0";
    QTest::newRow("COM4") << QByteArray("1") << 4 << "/dev/ttyS3";
    QTest::newRow("COM5") << QByteArray() << 5 << "/dev/ttyUSB0";
    QTest::newRow("COM12") << QByteArray() << 12 << "/dev/ttyUSB7";
    QTest::newRow("COM13") << QByteArray() << 13 << "/dev/ttyACM0";
    QTest::newRow("COM16") << QByteArray() << 16 << "/dev/ttyACM3";
    QTest::newRow("0 is no port") << QByteArray() << 0 << "";
    QTest::newRow("17 without a link") << QByteArray() << 17 << "";
    QTest::newRow("256 is no port") << QByteArray() << 256 << "";
    // The machine's own ports left out: the table names nothing.
    QTest::newRow("COM1 without system ports") << QByteArray("0") << 1 << "";
    QTest::newRow("COM5 without system ports") << QByteArray("0") << 5 << "";
    QTest::newRow("COM16 without system ports") << QByteArray("0") << 16 << "";
}

// Names only: nothing here opens or probes a device.
void PortNamesTest::defaultTable()
{
    QFETCH(QByteArray, systemPorts);
    QFETCH(int, number);
    QFETCH(QString, device);

    PortsFolder emptyFolder;
    const QByteArray suites = qgetenv("VELMARO_SYSTEM_PORTS");
    qputenv("VELMARO_SYSTEM_PORTS", systemPorts);
    const QString found = portDevicePath(number);
    qputenv("VELMARO_SYSTEM_PORTS", suites);
    QCOMPARE(found, device);
}

void PortNamesTest::linkLeadsToItsRealDevice()
{
    PortsFolder ports;
    QTemporaryDir devices;
    QFile device(devices.filePath("ttyFAKE"));
    QVERIFY(device.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(devices.filePath("ttyFAKE"), ports.linkPath(7)));

    QCOMPARE(portDevicePath(7), QFileInfo(device.fileName()).canonicalFilePath());
    // Not the table's: the suites leave the machine's own ports out.
    QCOMPARE(portDevicePath(8), QString());
}

void PortNamesTest::danglingLinkDoesNotFallBackToTheTable()
{
    PortsFolder ports;
    QVERIFY(QFile::link(QStringLiteral("/nonexistent/ttyGONE"), ports.linkPath(2)));

    QCOMPARE(portDevicePath(2), ports.linkPath(2));
    QVERIFY(listSerialPorts({}).isEmpty());
}

// Told from the device's kind, without opening it.
void PortNamesTest::listHoldsTerminalsNotPlainFiles()
{
    PortsFolder ports;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    QVERIFY(QFile::link(QString::fromLocal8Bit(::ptsname(master)), ports.linkPath(3)));
    QTemporaryDir files;
    QFile plain(files.filePath("not-a-terminal"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(plain.fileName(), ports.linkPath(4)));

    const int second = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(second >= 0 && ::grantpt(second) == 0 && ::unlockpt(second) == 0);
    QVERIFY(QFile::link(QString::fromLocal8Bit(::ptsname(second)), ports.linkPath(200)));

    QList<int> listed;
    for (const SerialPortEntry &port : listSerialPorts({}))
        listed.append(port.number);
    QCOMPARE(listed, (QList<int>{3, 200}));
    ::close(master);
    ::close(second);
}

void PortNamesTest::portsFolderFollowsTheEnvironment()
{
    PortsFolder ports;
    QCOMPARE(portsFolder(), ports.path());

    const QByteArray saved = qgetenv("VELMARO_PORTS_DIR");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("VELMARO_PORTS_DIR");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    QCOMPARE(portsFolder(), QStringLiteral("/somewhere/config/velmaro/ports"));
    qputenv("VELMARO_PORTS_DIR", saved);
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
}

// An adapter outside the fixed table: the same by-id name finds the same
// number, a new one the lowest number nobody holds.
void PortNamesTest::adapterKeepsTheNumberItWasGiven()
{
    PortsFolder ports;
    QVERIFY(QFile::link(QStringLiteral("/dev/someone-elses"), ports.linkPath(18)));
    const QString first = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    const QString second = QStringLiteral("/dev/serial/by-id/usb-Prolific_PL2303-if00-port0");

    QCOMPARE(rememberedPortNumber(first), 17);
    QCOMPARE(rememberedPortNumber(second), 19);
    QCOMPARE(rememberedPortNumber(first), 17);
    QCOMPARE(QFileInfo(ports.linkPath(19)).symLinkTarget(), second);
    // The number leads to the device as long as the name does.
    QCOMPARE(portDevicePath(17), ports.linkPath(17));
}

void PortNamesTest::listShowsEachReachableDeviceOnce()
{
    PortsFolder ports;
    QTemporaryDir devices;
    for (int number = FirstPortNumber; number <= LastTablePortNumber; ++number)
        QVERIFY(QFile::link(devices.filePath("gone"), ports.linkPath(number)));
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString terminal = QString::fromLocal8Bit(::ptsname(master));
    QFile::remove(ports.linkPath(2));
    QVERIFY(QFile::link(terminal, ports.linkPath(2)));
    QVERIFY(QFile::link(terminal, ports.linkPath(33)));  // the same device again
    QFile plain(devices.filePath("not-a-terminal"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(plain.fileName(), ports.linkPath(40)));

    const QList<SerialPortEntry> listed = listSerialPorts({});
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().number, 2);
    QCOMPARE(listed.first().state, PortState::Present);
    QCOMPARE(portLabel(listed.first()), QStringLiteral("COM2 — ") + terminal);
    ::close(master);
}

// An emulator holds COM1 while the system reports /dev/ttyS0: the device waits
// for its number instead of taking one above the table for good, and links
// that no longer stand for an adapter of their own go.
void PortNamesTest::numbersStayPutWhileALinkHoldsATableNumber()
{
    PortsFolder ports;
    QTemporaryDir devices;
    for (int number = 2; number <= LastTablePortNumber; ++number)
        QVERIFY(QFile::link(devices.filePath("gone"), ports.linkPath(number)));
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    QVERIFY(QFile::link(QString::fromLocal8Bit(::ptsname(master)), ports.linkPath(1)));
    const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_unplugged-if00-port0");
    QVERIFY(QFile::link(QStringLiteral("/dev/ttyS0"), ports.linkPath(17)));    // given while COM1 was held
    QVERIFY(QFile::link(QStringLiteral("/dev/ttyUSB99"), ports.linkPath(18)));  // its kernel name is gone
    QVERIFY(QFile::link(byId, ports.linkPath(19)));                             // unplugged, may come back

    // The system's own port is given here, so the fixed table applies as on
    // an installer's machine; every number of it is held by a link above.
    const QByteArray suites = qgetenv("VELMARO_SYSTEM_PORTS");
    qputenv("VELMARO_SYSTEM_PORTS", "1");
    const QList<SerialPortEntry> listed =
        listSerialPorts({{QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyS0"), QStringLiteral("16550A")}});
    qputenv("VELMARO_SYSTEM_PORTS", suites);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().number, 1);
    QCOMPARE(listed.first().device, QString::fromLocal8Bit(::ptsname(master)));
    QVERIFY(!QFileInfo(ports.linkPath(17)).isSymLink());
    QVERIFY(!QFileInfo(ports.linkPath(18)).isSymLink());
    QCOMPARE(QFileInfo(ports.linkPath(19)).symLinkTarget(), byId);
    QVERIFY(!QFileInfo(ports.linkPath(20)).isSymLink());
    ::close(master);
}

QTEST_GUILESS_MAIN(PortNamesTest)
#include "tst_port_names.moc"
