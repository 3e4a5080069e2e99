#pragma once

#include "port_catalog.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmaro {

class LinkClock;
class LinkDevice;

// What one port said to the clock read of a search.
struct PortSearchResult {
    enum class Verdict {
        Module,       // a clock line and "OK": a module
        NoAnswer,     // silence until the watchdog expired
        Echo,         // it sent the command back
        NotModule,    // it talked, but not as a module does
        Unavailable,  // busy, refusing, or failed while tried
        Blocked,      // its open did not end in time
    };

    int number = 0;
    Verdict verdict = Verdict::NoAnswer;
    QString detail;  // Module: the clock line; Unavailable: why, naming the port
};

// Finds the ports a module answers on: every port that opens gets the clock
// read ("U": no password, changes nothing), all ports at once, each paced
// and watched as every command is but sent once, so the search costs about
// what the slowest port does: the send and one watchdog interval, or the
// open's deadline for a port that blocks. Ports the catalogue knows as
// refusing are reported with the reason and never opened.
class ModuleFinder : public QObject {
    Q_OBJECT
public:
    // The line to try a port on; it stays the caller's.
    using LineForPort = std::function<LinkDevice &(int number)>;

    // Over the real serial ports and the steady clock.
    explicit ModuleFinder(QObject *parent = nullptr);
    // Over any lines and clock.
    ModuleFinder(LineForPort lineForPort, LinkClock &clock, QObject *parent = nullptr);
    ~ModuleFinder() override;

    void start(const QList<SerialPortEntry> &ports);
    // How long each port has to answer (by default the link's usual interval).
    void setAnswerTimeout(int milliseconds);
    // Ends the search now: commands going out are finished, the ports closed
    // and opens under way given up; finished() follows.
    void cancel();
    bool isRunning() const;
    bool wasCancelled() const;

    // In port order, whatever order the ports answered in.
    const QList<PortSearchResult> &results() const;
    QList<int> modulePorts() const;
    // The port to take: the one a module answered on; none when no module
    // or several did, since then the user must choose.
    std::optional<int> onlyModulePort() const;

signals:
    void probing(int number);
    // As each port is done; the ports end in any order.
    void portDone(const velmaro::PortSearchResult &result);
    void finished();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// One line for a result: "COM3 (/dev/pts/4): moduł, zegar 2026/12/13 08:00:00".
QString describeSearchResult(const PortSearchResult &result);
// What the search came to: one module, several, or none with the advice.
QString searchSummary(const QList<PortSearchResult> &results);

} // namespace velmaro
