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
};

// The communication trace: every command sent and every line received,
// with its time and the operation it belongs to, newest last. Bounded, so a
// module that floods the line cannot exhaust memory; the oldest lines go
// first.
class CommunicationLog : public QObject {
    Q_OBJECT
public:
    static constexpr int MaximumLines = 5000;

    explicit CommunicationLog(QObject *parent = nullptr);

    // A line received, without its CR.
    void append(const QString &line);
    // A command as it goes out on the line, its CR included.
    void appendSent(const QString &wireText);
    // The operation the following lines belong to; empty once it has ended.
    // A polling operation folds each answer into its command's line, so that
    // polling once a second does not drown the rest.
    void setOperation(const QString &name, bool polling = false);
    void clear();

    const QList<TraceLine> &entries() const { return m_entries; }
    // The lines as the log window shows them.
    QStringList lines() const;
    // The lines, each followed by CR LF, as "Zapisz" writes them.
    QString text() const;

signals:
    void appended(const QString &line);
    // The newest line now reads so (a reply was folded into it).
    void lastLineChanged(const QString &line);
    void cleared();

private:
    void add(TraceLine line);
    bool awaitsPolledReply() const;

    QList<TraceLine> m_entries;
    QString m_operation;
    bool m_polling = false;
};

// Control characters made visible: "<CR>", "<LF>", "<TAB>", and "<XX>" in
// hex for any other control character and for the bytes that the code page
// leaves undefined.
QString visibleText(const QString &wireText);
// "12:00:01.234 → [Odczyt] GET<CR>": time, arrow (→ sent, ← received),
// operation, text.
QString traceLineText(const TraceLine &line);

} // namespace velmaro
