#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmaro {

class Configuration;
class CommunicationLog;
class LinkClock;
class LinkDevice;
class SerialLink;
class UserInterface;
struct OperationReport;

// The module operations of one window or command, run one at a time over
// one serial link. Every operation is an event-driven state machine: a call
// starts it and returns at once; what the user must see along the way goes
// to the UserInterface. Only the session ends an operation: it closes the
// port and hands its OperationReport to whoever started it (by default the
// interface shows it), then emits finished().
class ModuleSession : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Confirmed,    // the module confirmed (settings written, read complete, clock shown)
        Incomplete,   // a settings read ended with record lines missing; the rest was taken
        Cancelled,    // password dialog cancelled: nothing sent
        InputRefused, // a password or PIN the module must not get (control character, PIN not 4-8 digits),
                      // or a command holding a line end: not sent
        PortFailure,  // the port could not be opened
        Refused,      // "NOK"
        ModuleError,  // "ERR" line
        NoAnswer,     // the watchdog gave up
        Unplugged,    // the port failed during the operation
        Busy,         // another operation was running; nothing was touched
        Abandoned,    // abandon() ended it
        OutOfStep,    // an answer did not fit its command (another answer's lines, no clock line, one that
                      // is no real date and time, no reading, a repeated record, more lines than an answer holds)
        LineBusy,     // the module kept talking: the line never went quiet for the next command
        Interrupted,  // interrupt() ended it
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
    // What to ask before the program ends during the running operation, in
    // its own words ("Trwa programowanie modułu. …"); empty when none runs
    // or it loses nothing (a signal poll).
    QString quitQuestion() const;
    CommunicationLog &log();
    // The transport, for observing the traffic (commandSent, lineReceived).
    SerialLink &link();

    // Takes the report of the operation it is given to instead of the interface.
    using ReportTaker = std::function<void(const OperationReport &)>;

    void readSettings();
    void readSettings(ReportTaker taker);
    // Reads the module's settings into target, leaving the configuration
    // alone; with a password given, nobody is asked for it.
    void readSettingsInto(Configuration &target, std::optional<QString> password, ReportTaker taker);
    // Sends the configuration as it is when called; edits made while it goes
    // out wait for the next programming.
    void programModule();
    void programModule(ReportTaker taker);
    // Where a programming's new module password comes from, as its messages
    // name it ("z pliku „a.ust”"); by default the window's field.
    void setNewPasswordOrigin(const QString &origin);
    // The access password given last, in memory only: a read-back needs it again.
    QString lastAccessPassword() const;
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
    // Ends a running operation without leaving half a command in the module:
    // no further command goes out, the one going out is finished at its pace
    // and its answer awaited briefly (an answer that ends the operation ends
    // it so). The message says what the module may now hold. Called again
    // while that runs, it ends at once, the rest of the command sent unpaced.
    void interrupt();
    bool isInterrupting() const;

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
