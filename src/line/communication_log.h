#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

namespace velmaro {

// One line of the trace: a command as it went out or a line as it came in,
// in the wire's code page decoded, its CR included.
struct TraceLine {
    QDateTime time;
    bool sent = false;
    QString operation;  // empty: outside any operation
    QString text;
    QString reply;      // polling: the answer's lines folded into the command's line
    bool dropped = false;  // received, but no answer to anything: left out
};

// Whether the access password, the new module password and the SIM PIN show,
// in the commands and in lines the module sends back. Traces are sent to
// others: masked unless asked.
enum class Passwords { Masked, Shown };

// The communication trace: every command sent and every line received,
// with its time and the operation it belongs to, newest last. A sent line's
// time is when its first character went out. Bounded, so a module that
// floods the line cannot exhaust memory: the oldest lines go first, and the
// trace then begins by saying how many went.
class CommunicationLog : public QObject {
    Q_OBJECT
public:
    static constexpr int MaximumLines = 5000;

    explicit CommunicationLog(QObject *parent = nullptr);

    // A line received, without its CR.
    void append(const QString &line);
    // The first character of a command is going out now.
    void noteSendingStarted();
    // A command as it went out on the line, its CR included.
    void appendSent(const QString &wireText);
    // Bytes received that were no answer and were left out, as received.
    void appendDropped(const QString &wireText);
    // The operation the following lines belong to; empty once it has ended.
    // A polling operation folds each answer into its command's line, so that
    // polling once a second does not drown the rest.
    void setOperation(const QString &name, bool polling = false);
    // A line another log made, as it made it (a series' traffic in the window's log).
    void keep(const TraceLine &line);
    void clear();

    const QList<TraceLine> &entries() const { return m_entries; }
    // How many of the oldest lines went for the bound.
    qsizetype droppedLines() const { return m_dropped; }
    // The lines as the log window shows them: the notice of dropped lines
    // first, if any.
    QStringList lines(Passwords passwords = Passwords::Masked) const;
    // The lines, each followed by CR LF, as "Zapisz" writes them.
    QString text(Passwords passwords = Passwords::Masked) const;

signals:
    // The new line, passwords masked.
    void appended(const QString &line);
    // The newest line now reads so (a reply was folded into it).
    void lastLineChanged(const QString &line);
    // The oldest line went for the bound; droppedLines() tells how many in all.
    void oldestDropped();
    void cleared();

private:
    void add(TraceLine line);
    bool awaitsPolledReply() const;

    QList<TraceLine> m_entries;
    QString m_operation;
    bool m_polling = false;
    qsizetype m_dropped = 0;
    QDateTime m_sendingSince;
};

// "12:00:01.234 [Odczyt] → GET<CR>": time, operation, arrow (→ sent,
// ← received), "(pominięte)" before what was left out, text.
QString traceLineText(const TraceLine &line, Passwords passwords = Passwords::Masked);
// The first line of a trace that lost its oldest lines.
QString droppedLinesNotice(qsizetype count);

} // namespace velmaro
