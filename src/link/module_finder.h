#pragma once

#include "port_catalog.h"

#include <QList>
#include <QObject>
#include <QString>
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
    };

    int number = 0;
    Verdict verdict = Verdict::NoAnswer;
    QString detail;  // Module: the clock line; Unavailable: why, naming the port
};

// Finds the ports a module answers on: each port that opens gets the clock
// read ("U": no password, changes nothing), one port after another, paced
// and watched as every command is but sent once, so a port costs at most
// the send and one watchdog interval. Ports that are busy or refuse are
// reported with the reason and never opened.
class ModuleFinder : public QObject {
    Q_OBJECT
public:
    // Over the real serial port and the steady clock.
    explicit ModuleFinder(QObject *parent = nullptr);
    // Over any device and clock.
    ModuleFinder(LinkDevice &device, LinkClock &clock, QObject *parent = nullptr);
    ~ModuleFinder() override;

    void start(const QList<SerialPortEntry> &ports);
    // How long each port has to answer (by default the link's usual interval).
    void setAnswerTimeout(int milliseconds);
    // Ends the search now: the command going out is finished, the port closed,
    // the ports not yet tried are left out; finished() follows.
    void cancel();
    bool isRunning() const;
    bool wasCancelled() const;

    const QList<PortSearchResult> &results() const;
    QList<int> modulePorts() const;
    // The port to take: the one a module answered on; none when no module
    // or several did, since then the user must choose.
    std::optional<int> onlyModulePort() const;

signals:
    void probing(int number);
    void portDone(const velmaro::PortSearchResult &result);
    void finished();

private:
    void connectLink();

    struct Private;
    std::unique_ptr<Private> d;
};

// One line for a result: "COM3 (/dev/pts/4): moduł, zegar 2026/12/13 08:00:00".
QString describeSearchResult(const PortSearchResult &result);
// What the search came to: one module, several, or none with the advice.
QString searchSummary(const QList<PortSearchResult> &results);

} // namespace velmaro
