#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

namespace velmaro {

class Configuration;
class CommunicationLog;
class LinkClock;
class LinkDevice;
class SerialLink;
class UserInterface;

// The module operations of one window or command, run one at a time over
// one serial link. Every operation is an event-driven state machine: a call
// starts it and returns at once; what the user must see goes to the
// UserInterface; finished() tells when it has ended, however it ended.
// Only the session ends an operation: it closes the port and tells the user.
class ModuleSession : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Confirmed,    // the module confirmed (settings written, read complete, clock shown)
        Incomplete,   // a settings read ended with record lines missing; the rest was taken
        Cancelled,    // password dialog cancelled: nothing sent
        PortFailure,  // the port could not be opened
        Refused,      // "NOK"
        ModuleError,  // "ERR" line
        NoAnswer,     // the watchdog gave up
        Unplugged,    // the port failed during the operation
        Busy,         // another operation was running; nothing was touched
        Abandoned,    // abandon() ended it
    };
    Q_ENUM(Outcome)

    // Over the real serial port and the steady clock.
    ModuleSession(Configuration &configuration, UserInterface &ui, QObject *parent = nullptr);
    // Over any device and clock (tests run whole operations without waiting).
    ModuleSession(Configuration &configuration, UserInterface &ui, LinkDevice &device, LinkClock &clock,
                  QObject *parent = nullptr);
    ~ModuleSession() override;

    int portNumber() const;
    void setPortNumber(int number);
    bool isBusy() const;
    CommunicationLog &log();
    // The transport, for observing the traffic (commandSent, lineReceived).
    SerialLink &link();

    void readSettings();
    void programModule();
    void setModuleClock();
    // Sets the module's clock to the PC time given, taken before the password.
    void setModuleClock(const QDateTime &pcTime);
    void readModuleClock();
    void sendPin();
    // One signal poll ("g"); signalPolled() follows when it ends, unless the
    // port could not be opened or another operation was running.
    void pollSignal();
    // Ends a running operation at once: watchdog stopped, port closed, red
    // indicator; no message. Used when the signal window closes.
    void abandon();

signals:
    void finished(velmaro::ModuleSession::Outcome outcome);
    // The five-character reply, or empty when the poll was abandoned.
    void signalPolled(const QString &reply);

private:
    void connectLink();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace velmaro
