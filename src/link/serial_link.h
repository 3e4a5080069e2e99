#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <array>

#include "minimum_timer.h"

namespace velmaro {

class CommunicationLog;
class UserInterface;

// How answers to the current command are treated.
enum class OperationKind {
    Plain,   // "OK" only completes the exchange
    Write,   // "OK" confirms the settings and ends the operation
    Read,    // lines are counted and routed by tag; "OK" ends the read
    Signal,  // a five-character line is the signal reading
};

enum class ExchangeState {
    Send,      // the command must go out (again) now
    Done,      // the answer is complete
    Awaiting,  // the command went out; the answer is awaited
};

// What the step waiting for an answer asked for: a line of this kind is its
// answer; the same text in answer to another step is an ordinary line.
enum class ExpectedAnswer {
    Acknowledgement,  // "OK" alone
    Records,          // the settings' record lines, then "OK"
    ClockLine,        // the clock line beginning "20", then "OK"
    SignalReading,    // a five-character reading, then "OK"
};

// One received line per slot, as raw bytes. Lines and slots are capped so
// that no answer, however long, can outgrow them; the last slot is kept for
// the closing line, so "OK"/"NOK" is still recognised after a flood. Lines
// beyond the last slot are lost, and the buffer remembers that.
class ReceiveBuffer {
public:
    static constexpr int SlotCount = 1002;
    static constexpr int MaximumLineBytes = 1024;

    int writeCursor() const { return m_writeCursor; }
    // The line in a slot, decoded from the wire's code page.
    QString line(int slot) const;
    // Whether the line at the write cursor begins "OK" or "NOK".
    bool closesAnswer() const;
    // Whether lines of the answer were dropped for want of a slot.
    bool overflowed() const { return m_overflowed; }

    // A received byte other than CR joins the line at the write cursor.
    void append(char byte);
    // The line at the write cursor is complete and not a closing line: the
    // cursor moves on, or, in the last slot, the line is dropped.
    void advance();
    void emptySlot(int slot);
    // A new answer is assembled from slot 0 on; the slots a partial earlier
    // answer filled are emptied when asked, so they do not prefix the new one.
    void startAnswer(bool emptyEarlierAnswer);
    void clear();

private:
    std::array<QByteArray, SlotCount> m_slots;
    int m_writeCursor = 0;
    bool m_overflowed = false;
};

// The state every module operation and the dispatcher share.
struct CommunicationState {
    ExchangeState exchangeState = ExchangeState::Send;
    int timeoutCount = 0;  // TimeoutLimit means the exchange is abandoned
    OperationKind operationKind = OperationKind::Plain;
    ExpectedAnswer expectedAnswer = ExpectedAnswer::Acknowledgement;
    QString signalReply;   // the last five-character reply to a signal poll
};

// Opens port number's device at the module's line settings, 2400 baud 8N1;
// flow control and the modem lines are left as the port has them.
bool openAtModuleLineSettings(QSerialPort &port, int portNumber);

// The serial line to the module: opens the port at 2400,8,N,1, sends one
// command at a time paced character by character, assembles the answer into
// lines, logs them and reports a complete answer. Its watchdog resends a
// command whose answer does not come and gives up at the third expiry.
class SerialLink : public QObject {
    Q_OBJECT
public:
    static constexpr int BaudRate = 2400;
    static constexpr int CharacterPauseMs = 10;
    static constexpr int DefaultWatchdogMs = 2000;
    static constexpr int TimeoutLimit = 3;

    SerialLink(CommunicationLog &log, UserInterface &ui, QObject *parent = nullptr);

    int portNumber() const { return m_portNumber; }
    void setPortNumber(int number) { m_portNumber = number; }

    // Opens the port afresh, discarding pending input; green indicator on
    // success, the open failure reported otherwise.
    bool openPort();
    void closePort();
    bool isOpen() const { return m_port.isOpen(); }
    // Discards pending input and empties every slot.
    void clearReceiveBuffer();

    // Sends the command and CR one character per pause, then awaits the
    // answer and arms the watchdog. On a closed port nothing goes out and
    // only the watchdog is armed, so the step still times out.
    void sendCommand(const QString &command);
    bool isSending() const { return m_sending; }
    // Puts the rest of the command being sent on the line without pauses, so
    // that closing the port now leaves no half command for the module to
    // take as the start of the next one.
    void finishSendingAtOnce();

    // Enabling a running watchdog does not restart its interval.
    void startWatchdog();
    void restartWatchdog();
    void stopWatchdog();
    void setWatchdogInterval(int milliseconds) { m_watchdog.setInterval(milliseconds); }
    int watchdogInterval() const { return m_watchdog.interval(); }
    bool isWatchdogActive() const { return m_watchdog.isActive(); }

    // Line assembly: received bytes in arrival order.
    void receive(const QByteArray &bytes);

    CommunicationState &state() { return m_state; }
    ReceiveBuffer &receiveBuffer() { return m_buffer; }

signals:
    // A line beginning "OK" or "NOK" completed the answer: dispatch it now.
    void answerComplete();
    // The watchdog expired below the limit: the command must go out again.
    void resendDue();
    // The third expiry: the exchange was given up and reported, port closed.
    void gaveUp();
    // The open port failed (adapter unplugged...); it has been closed.
    void portFailed();

private:
    void sendNextCharacter();
    void finishSending();
    void readPort();
    void takeByte(char byte);
    void completeLine();
    void onWatchdog();
    void onPortError(QSerialPort::SerialPortError error);

    CommunicationLog &m_log;
    UserInterface &m_ui;
    QSerialPort m_port;
    MinimumTimer m_pacer;
    MinimumTimer m_watchdog;
    int m_portNumber = 0;
    CommunicationState m_state;
    ReceiveBuffer m_buffer;
    QByteArray m_outgoing;
    qsizetype m_nextCharacter = 0;
    bool m_sending = false;
};

} // namespace velmaro
