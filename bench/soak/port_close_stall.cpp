// How long the thread that closes serial ports stands still while it closes
// ten of them port after port, as the end of a port search does: each port
// open on a pseudo-terminal, the rest of a command written to it just
// before, as a search cut short leaves it. Prints the longest single close,
// and the median and longest time the ten closes took together, over the
// rounds:
//   port_close_stall [--rounds 50]
#include "line/link_device.h"
#include "line/port_names.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace velmaro;

namespace {

constexpr int PortCount = 10;

// A pseudo-terminal linked as the port number's device; its far end stays
// open for the life of the program and is never read.
bool linkPseudoTerminal(int portNumber)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return false;
    return QFile::link(QString::fromLocal8Bit(::ptsname(master)), portLinkPath(portNumber));
}

// Opens every device and waits (in the event loop) until all have opened.
bool openAll(const std::vector<std::unique_ptr<SerialPortDevice>> &devices)
{
    int pending = int(devices.size());
    bool allOpened = true;
    QEventLoop loop;
    for (size_t i = 0; i < devices.size(); ++i) {
        QObject::connect(devices[i].get(), &LinkDevice::opened, &loop, [&](bool ok) {
            allOpened = allOpened && ok;
            if (--pending == 0)
                loop.quit();
        }, Qt::SingleShotConnection);
        devices[i]->beginOpen(int(i) + 1);
    }
    if (pending > 0)
        loop.exec();
    return allOpened;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Rounds of ten closes."), QStringLiteral("N"), "50"});
    parser.process(app);
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());

    QTemporaryDir ports;
    qputenv("VELMARO_PORTS_DIR", QFile::encodeName(ports.path()));
    for (int port = 1; port <= PortCount; ++port) {
        if (!linkPseudoTerminal(port)) {
            std::fprintf(stderr, "no pseudo-terminal for port %d\n", port);
            return 1;
        }
    }

    std::vector<double> longestCloseMs;
    std::vector<double> allClosesMs;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<SerialPortDevice>> devices;
        for (int port = 1; port <= PortCount; ++port)
            devices.push_back(std::make_unique<SerialPortDevice>());
        if (!openAll(devices)) {
            for (const std::unique_ptr<SerialPortDevice> &device : devices)
                std::fprintf(stderr, "%s\n", qPrintable(device->openProblem()));
            return 1;
        }
        QElapsedTimer all;
        all.start();
        double longest = 0;
        for (const std::unique_ptr<SerialPortDevice> &device : devices) {
            QElapsedTimer one;
            one.start();
            device->io().write("AT\r");
            device->close();
            longest = std::max(longest, one.nsecsElapsed() / 1e6);
        }
        allClosesMs.push_back(all.nsecsElapsed() / 1e6);
        longestCloseMs.push_back(longest);
    }
    std::printf("rounds=%d\nlongest_close_ms=%.3f\nten_closes_median_ms=%.3f\nten_closes_longest_ms=%.3f\n", rounds,
                *std::max_element(longestCloseMs.begin(), longestCloseMs.end()), median(allClosesMs),
                *std::max_element(allClosesMs.begin(), allClosesMs.end()));
    return 0;
}
