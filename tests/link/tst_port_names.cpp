#include "link/port_catalog.h"
#include "link/port_names.h"
#include "link/port_probe.h"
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
};

void PortNamesTest::defaultTable_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("device");

    QTest::newRow("COM1") << 1 << "/dev/ttyS0";
    QTest::newRow("COM4") << 4 << "/dev/ttyS3";
    QTest::newRow("COM5") << 5 << "/dev/ttyUSB0";
    QTest::newRow("COM12") << 12 << "/dev/ttyUSB7";
    QTest::newRow("COM13") << 13 << "/dev/ttyACM0";
    QTest::newRow("COM16") << 16 << "/dev/ttyACM3";
    QTest::newRow("0 is no port") << 0 << "";
    QTest::newRow("17 without a link") << 17 << "";
    QTest::newRow("256 is no port") << 256 << "";
}

void PortNamesTest::defaultTable()
{
    QFETCH(int, number);
    QFETCH(QString, device);

    PortsFolder emptyFolder;
    QCOMPARE(portDevicePath(number), device);
}

void PortNamesTest::linkLeadsToItsRealDevice()
{
    PortsFolder ports;
    QTemporaryDir devices;
    QFile device(devices.filePath("ttyFAKE"));
    QVERIFY(device.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(devices.filePath("ttyFAKE"), ports.linkPath(7)));

    QCOMPARE(portDevicePath(7), QFileInfo(device.fileName()).canonicalFilePath());
    QCOMPARE(portDevicePath(8), QStringLiteral("/dev/ttyUSB3"));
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

QTEST_GUILESS_MAIN(PortNamesTest)
#include "tst_port_names.moc"
