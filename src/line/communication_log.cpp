/*
 * Keeps a bounded list of trace lines for sent commands and received lines and renders each as one
 * text line with time, operation and arrow, masking password arguments unless asked. Sent lines
 * take the time noted when sending began; in a polling operation received lines fold into the last
 * sent line's reply. add is the one place that enforces the bound and emits appended.
 */
#include "communication_log.h"

#include "config/text_files.h"
#include "records.h"

namespace velmaro {

namespace {

const QString SentArrow = QStringLiteral("→");
const QString ReceivedArrow = QStringLiteral("←");

QString arrowed(bool sent, const QString &wireText)
{
    return (sent ? SentArrow : ReceivedArrow) + u' ' + visibleText(wireText);
}

// "pass 1234<CR>" as "pass ****<CR>": one star a character, so a blank or a
// character too many still shows. Also in what the module sends: a module
// may echo a command, and its settings answer carries the PIN.
QString masked(const QString &wireText)
{
    for (const QString &prefix : {newPasswordCommand(QString()), passwordCommand(QString()), pinCommand(QString())}) {
        if (!wireText.startsWith(prefix))
            continue;
        const qsizetype end = wireText.endsWith(u'\r') ? wireText.size() - 1 : wireText.size();
        // A 10-character text ending in CR after a 5-character prefix gives end 9, so 4 stars
        // follow the prefix and the CR stays.
        return prefix + QString(end - prefix.size(), u'*') + wireText.mid(end);
    }
    return wireText;
}

} // namespace

QString traceLineText(const TraceLine &line, Passwords passwords)
{
    QString text = line.time.toString(QStringLiteral("HH:mm:ss.zzz")) + u' ';
    if (!line.operation.isEmpty())
        text += u'[' + line.operation + QStringLiteral("] ");
    // Masking happens only when rendering, so entries keep the real text and Passwords::Shown can
    // still produce it.
    const QString shown = passwords == Passwords::Masked ? masked(line.text) : line.text;
    if (line.dropped)
        text += ReceivedArrow + QStringLiteral(" (pominięte) ") + visibleText(shown);
    else
        text += arrowed(line.sent, shown);
    if (!line.reply.isEmpty())
        text += QStringLiteral("  ") + arrowed(false, line.reply);
    return text;
}

QString droppedLinesNotice(qsizetype count)
{
    return QStringLiteral("(pominięto najstarsze linie: %1)").arg(count);
}

CommunicationLog::CommunicationLog(QObject *parent) : QObject(parent) {}

void CommunicationLog::append(const QString &line)
{
    if (awaitsPolledReply()) {
        TraceLine &last = m_entries.last();
        // Further received lines add to the same reply until a new command is sent, since the last
        // entry stays a sent one.
        last.reply += line + u'\r';
        emit lastLineChanged(traceLineText(last));
        return;
    }
    // The CR stripped on receipt is put back so received lines read like sent ones.
    add({QDateTime::currentDateTime(), false, m_operation, line + u'\r', QString()});
}

void CommunicationLog::noteSendingStarted()
{
    m_sendingSince = QDateTime::currentDateTime();
}

void CommunicationLog::appendSent(const QString &wireText)
{
    const QDateTime started = m_sendingSince.isValid() ? m_sendingSince : QDateTime::currentDateTime();
    // Reset so a later sent line without its own note takes the current time, not this one.
    m_sendingSince = QDateTime();
    add({started, true, m_operation, wireText, QString()});
}

void CommunicationLog::appendDropped(const QString &wireText)
{
    add({QDateTime::currentDateTime(), false, m_operation, wireText, QString(), true});
}

void CommunicationLog::setOperation(const QString &name, bool polling)
{
    m_operation = name;
    m_polling = polling;
}

void CommunicationLog::clear()
{
    m_entries.clear();
    m_dropped = 0;
    emit cleared();
}

QStringList CommunicationLog::lines(Passwords passwords) const
{
    QStringList lines;
    lines.reserve(m_entries.size() + 1);
    if (m_dropped > 0)
        lines << droppedLinesNotice(m_dropped);
    for (const TraceLine &line : m_entries)
        lines << traceLineText(line, passwords);
    return lines;
}

QString CommunicationLog::text(Passwords passwords) const
{
    QString text;
    for (const QString &line : lines(passwords))
        text += line + QStringLiteral("\r\n");
    return text;
}

bool CommunicationLog::awaitsPolledReply() const
{
    if (!m_polling || m_entries.isEmpty())
        return false;
    const TraceLine &last = m_entries.last();
    // A command left by an earlier operation does not take the new operation's replies.
    return last.sent && last.operation == m_operation;
}

void CommunicationLog::keep(const TraceLine &line)
{
    add(line);
}

void CommunicationLog::add(TraceLine line)
{
    // Once full the list stays at MaximumLines: at 5000 entries one more removes the first and
    // m_dropped goes up by one.
    const bool full = m_entries.size() >= MaximumLines;
    if (full) {
        m_entries.removeFirst();
        ++m_dropped;
    }
    m_entries.append(std::move(line));
    if (full)
        emit oldestDropped();
    emit appended(traceLineText(m_entries.last()));
}

} // namespace velmaro
