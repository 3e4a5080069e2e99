#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

namespace velmaro {

class LinkClock;
class LinkDevice;
class LinkTimer;

// The lines of one answer as they arrive, bounded so that no answer,
// however long, can outgrow them: a line keeps its first MaximumLineBytes
// bytes, and beyond SlotCount - 1 lines the rest are dropped (the closing
// line always finds its slot) and the answer remembers it lost some.
class AnswerLines {
public:
    static constexpr int SlotCount = 1002;
    static constexpr int MaximumLineBytes = 1024;

    void append(char byte);
    // Ends the line being assembled and returns it.
    QByteArray completeLine();
    // False when the line found no slot: the answer has lost lines.
    bool keep(const QByteArray &line);
    const QList<QByteArray> &lines() const { return m_lines; }
    bool overflowed() const { return m_overflowed; }
    void clear();

private:
    QList<QByteArray> m_lines;
    QByteArray m_partial;
    bool m_overflowed = false;
};

// Whether a received line closes an answer: it begins "OK" or "NOK".
bool closesAnswer(const QByteArray &line);

// The transport to the module: opens the device, sends one command at a
// time paced character by character with CR after it, assembles CR-ended
// lines (an LF right after a CR is part of that line end) and tells when an
// answer is complete, when none came in time and when the port failed. What
// arrives before a command's CR has gone out cannot answer it and is
// dropped, as is everything while it waits for a quiet line. It knows
// nothing of operations, records or the user.
class SerialLink : public QObject {
    Q_OBJECT
public:
    static constexpr int CharacterPauseMs = 10;
    static constexpr int DefaultAnswerMs = 2000;
    // Silence that makes a line quiet: some 48 character times at 2400 baud,
    // far more than a module pauses within an answer, a tenth of an answer's
    // interval.
    static constexpr int QuietMs = 200;
    // How long a module may keep talking before the line counts as never
    // quiet: longer than the whole answer to "GET" (about 20 s), so the tail
    // of an interrupted read is waited out.
    static constexpr int QuietBoundMs = 25000;
    // How long opening a port may take: a port that has not opened by then
    // blocks (a Bluetooth port without its device, a hung driver) and is
    // given up on.
    static constexpr int OpenDeadlineMs = 3000;
    // A command goes out within a pause per character and this: a port
    // whose thread takes no more characters has stopped working.
    static constexpr int SendingMarginMs = 1000;

    SerialLink(LinkDevice &device, LinkClock &clock, QObject *parent = nullptr);

    LinkClock &clock() { return m_clock; }

    // Opens afresh (closing first), pending input discarded; openFinished()
    // follows, during this call or later, within OpenDeadlineMs.
    void open(int portNumber);
    bool isOpening() const { return m_openingPort != 0; }
    // Why the last open failed, naming the port; empty when not known.
    QString openProblem() const;
    // The last open did not end in time and was given up on (or an earlier
    // one of the same port still hangs).
    bool openBlocked() const { return m_openBlocked; }
    // Also gives up an open under way; no openFinished() comes for it.
    void close();
    bool isOpen() const;
    // Discards the input the port holds and the answer assembled so far.
    void discardInput();

    // The pause after each character, from the moment the port has it.
    void setCharacterPause(int milliseconds) { m_characterPauseMs = milliseconds; }
    // How long an answer, or during a read each next line, may take.
    void setAnswerTimeout(int milliseconds) { m_answerMs = milliseconds; }
    int answerTimeout() const { return m_answerMs; }

    // Sends the command and CR, one character per pause, then awaits the
    // answer with the watchdog armed. On a closed port nothing goes out and
    // only the watchdog is armed (unless it runs), so the step still times out.
    // A command holding a CR or LF would reach the module as two: it is
    // refused (false), nothing goes out and no watchdog is armed. A command
    // not out by its deadline (SendingMarginMs) ends as a failed port.
    bool send(const QByteArray &command);
    bool isSending() const { return m_sending; }
    // Puts the rest of the command being sent on the line without pauses, so
    // that closing the port now leaves no half command for the module to
    // take as the start of the next one.
    void finishSendingAtOnce();

    // Drops input until the line has been silent for silenceMs, then
    // lineQuiet(); lineKeptTalking() when it has not been by QuietBoundMs.
    void awaitQuiet(int silenceMs = QuietMs);
    bool isAwaitingQuiet() const { return m_quieting; }

    // A fresh full interval, as during a read after each line.
    void restartWatchdog();
    // A fresh interval of its own length; the interval in force stays.
    void startWatchdog(int milliseconds);
    void stopWatchdog();
    bool isWatchdogActive() const;

signals:
    void openFinished(bool ok);
    // The first character of a command is about to go out.
    void commandStarted();
    // The whole command with its CR, once its last character is handed over;
    // a command cut short by closing or a failing port, the part that went out.
    void commandSent(const QByteArray &bytes);
    // Every received line without its CR, in arrival order.
    void lineReceived(const QByteArray &line);
    // A line beginning "OK" or "NOK" completed the answer to the command;
    // the lines since it was sent, the closing one last. An answer that lost
    // lines for want of room is not reported: the watchdog asks again.
    void answerComplete(const QList<QByteArray> &lines);
    // The watchdog expired: no answer, or no next line, in time.
    void timedOut();
    // The open device failed.
    void portFailed();
    // Bytes that are no answer (a CR-ended line, or what came before the
    // drop ended), as received.
    void inputDropped(const QByteArray &bytes);
    void lineQuiet();
    void lineKeptTalking();
    // The answer being received outgrew its lines; it will never be whole.
    void answerOverflowed();

private:
    void passNextCharacter();
    void onCharacterHandedOver();
    void stopSending();
    void finishSending();
    bool endInputBeforeCarriageReturn();
    void readDevice();
    void takeByte(char byte);
    void drop(char byte);
    void flushDropped();
    void stopQuietWait();
    void onDeviceFailed();
    void onDeviceOpened(bool ok);
    void onOpenDeadline();

    LinkDevice &m_device;
    LinkClock &m_clock;
    LinkTimer *m_pauseAfterCr;
    LinkTimer *m_watchdog;
    LinkTimer *m_silence;
    LinkTimer *m_quietBound;
    LinkTimer *m_openDeadline;
    LinkTimer *m_sendingDeadline;
    int m_openingPort = 0;
    bool m_openBlocked = false;
    QString m_blockedProblem;
    int m_characterPauseMs = CharacterPauseMs;
    int m_answerMs = DefaultAnswerMs;
    AnswerLines m_answer;
    QByteArray m_dropped;
    QByteArray m_outgoing;
    qsizetype m_nextCharacter = 0;  // the next to pass to the device
    int m_charactersInFlight = 0;   // passed, not yet reported on the line
    int m_staleHandOvers = 0;       // reports still to come for earlier commands
    bool m_sending = false;
    bool m_commandEnded = false;  // the CR of the command being sent is out
    bool m_quieting = false;
    int m_silenceMs = QuietMs;
    bool m_afterCr = false;       // the last byte received was a CR
};

} // namespace velmaro
