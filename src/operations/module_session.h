#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "operation_report.h"

namespace velmaro {

class CommunicationLog;
class LinkClock;
class LinkDevice;
class SerialLink;
class UserInterface;
struct OperationScript;

// The module operations of one window or command, run one at a time over
// one serial link. Each operation is a script of steps (operation_scripts.h)
// that the session runs one by one, each step's command through the exchange
// rules (command_exchange.h), each answer judged for its step: a call starts it and
// returns at once; what the user must see along the way goes to the
// UserInterface. It touches no settings: what a read brought goes out in the
// report, for the workflow to apply. Only the session ends an operation: it
// closes the port and hands its OperationReport to whoever started it (by
// default the interface shows it), then emits finished() with it. An operation refused because
// another runs gets its report (Busy) but never started, so no finished().
class ModuleSession : public QObject {
    Q_OBJECT
public:
    using Outcome = velmaro::Outcome;

    // Over the real serial port and the steady clock.
    explicit ModuleSession(UserInterface &ui, QObject *parent = nullptr);
    // Over any device and clock (tests run whole operations without waiting).
    ModuleSession(UserInterface &ui, LinkDevice &device, LinkClock &clock, QObject *parent = nullptr);
    ~ModuleSession() override;

    int portNumber() const;
    void setPortNumber(int number);
    bool isBusy() const;
    // What the running operation does; nullopt when none runs.
    std::optional<OperationKind> runningOperation() const;
    CommunicationLog &log();
    // The transport, for observing the traffic (commandSent, lineReceived).
    SerialLink &link();

    // Takes the report of the operation it is given to instead of the interface.
    using ReportTaker = std::function<void(const OperationReport &)>;

    // Runs the operation the script describes; with a password given,
    // nobody is asked for it.
    void run(const OperationScript &script, ReportTaker taker = {}, std::optional<QString> password = {});
    // The access password given last, in memory only: a read-back needs it again.
    QString lastAccessPassword() const;
    // While held, an operation the module confirmed leaves the port open and
    // the next one goes on in the same port session: no reopening, and no
    // second "pass" once the module took one. So what is meant for one
    // module never reaches one plugged in after it: that one was never given
    // the password. A failure still closes the port; releasing closes it.
    void holdPort();
    void releasePort();
    // Ends a running operation at once: watchdog stopped, port closed, red
    // indicator; no message. Used when the signal window closes.
    void abandon();
    // Ends a running operation without leaving half a command in the module:
    // no further command goes out, the one going out is finished at its pace
    // and its answer awaited briefly (an answer that ends the operation ends
    // it so). The message says what the module may now hold. Called again
    // while that runs, it ends at once, the rest of the command sent unpaced.
    void interrupt();
    bool isInterrupting() const;

signals:
    void finished(const velmaro::OperationReport &report);

private:
    void connectLink();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmaro
