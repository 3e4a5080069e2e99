/*
 * Keeps a bounded trace of sent commands and received lines, each stamped with its time and
 * current operation. Every new entry goes through add, which drops the oldest entry at the limit
 * and emits its rendered text. While a polling operation runs, received lines are folded into the
 * reply of the command just sent, and lastLineChanged is emitted instead.
 */
#include "communication_log.h"

namespace velmaro {

namespace {

const QString SentArrow = QStringLiteral("→");
const QString ReceivedArrow = QStringLiteral("←");

QString arrowed(bool sent, const QString &wireText)
{
    return (sent ? SentArrow : ReceivedArrow) + u' ' + visibleText(wireText);
}

} // namespace

QString visibleText(const QString &wireText)
{
    QString shown;
    shown.reserve(wireText.size());
    for (const QChar character : wireText) {
        const char16_t code = character.unicode();
        if (code == u'\r')
            shown += QStringLiteral("<CR>");
        else if (code == u'\n')
            shown += QStringLiteral("<LF>");
        else if (code == u'\t')
            shown += QStringLiteral("<TAB>");
        // Below the blank, DEL, and the code page's undefined bytes, which
        // decode to the C1 controls of their own value.
        else if (code < 0x20 || (code >= 0x7f && code <= 0x9f))
            shown += QStringLiteral("<%1>").arg(int(code), 2, 16, QLatin1Char('0')).toUpper();
        else
            shown += character;
    }
    return shown;
}

QString traceLineText(const TraceLine &line)
{
    QString text = line.time.toString(QStringLiteral("HH:mm:ss.zzz")) + u' ';
    if (!line.operation.isEmpty())
        text += u'[' + line.operation + QStringLiteral("] ");
    text += arrowed(line.sent, line.text);
    // A folded reply follows after two blanks with the received arrow, for example "→ CSQ<CR>  ←
    // 12,99<CR>OK<CR>".
    if (!line.reply.isEmpty())
        text += QStringLiteral("  ") + arrowed(false, line.reply);
    return text;
}

CommunicationLog::CommunicationLog(QObject *parent) : QObject(parent) {}

void CommunicationLog::append(const QString &line)
{
    // The last entry stays a sent command after folding, so each further line of the same poll
    // appends to its reply.
    if (awaitsPolledReply()) {
        TraceLine &last = m_entries.last();
        last.reply += line + u'\r';
        emit lastLineChanged(traceLineText(last));
        return;
    }
    // A received line gets its CR back here, so it renders with "<CR>" just like a sent command.
    add({QDateTime::currentDateTime(), false, m_operation, line + u'\r', QString()});
}

void CommunicationLog::appendSent(const QString &wireText)
{
    add({QDateTime::currentDateTime(), true, m_operation, wireText, QString()});
}

void CommunicationLog::setOperation(const QString &name, bool polling)
{
    m_operation = name;
    m_polling = polling;
}

void CommunicationLog::clear()
{
    m_entries.clear();
    emit cleared();
}

QStringList CommunicationLog::lines() const
{
    QStringList lines;
    lines.reserve(m_entries.size());
    for (const TraceLine &line : m_entries)
        lines << traceLineText(line);
    return lines;
}

QString CommunicationLog::text() const
{
    QString text;
    for (const TraceLine &line : m_entries)
        text += traceLineText(line) + QStringLiteral("\r\n");
    return text;
}

bool CommunicationLog::awaitsPolledReply() const
{
    if (!m_polling || m_entries.isEmpty())
        return false;
    const TraceLine &last = m_entries.last();
    // Folding needs the newest entry to be a command sent under the current operation; a received
    // entry, or a different operation, starts a line of its own.
    return last.sent && last.operation == m_operation;
}

void CommunicationLog::add(TraceLine line)
{
    // The oldest entry is removed before appending, so the size never passes MaximumLines.
    if (m_entries.size() >= MaximumLines)
        m_entries.removeFirst();
    m_entries.append(std::move(line));
    emit appended(traceLineText(m_entries.last()));
}

} // namespace velmaro
