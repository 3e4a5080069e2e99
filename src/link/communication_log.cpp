#include "communication_log.h"

namespace velmaro {

CommunicationLog::CommunicationLog(QObject *parent) : QObject(parent) {}

void CommunicationLog::append(const QString &line)
{
    if (m_lines.size() >= MaximumLines)
        m_lines.removeFirst();
    m_lines.append(line);
    emit appended(line);
}

void CommunicationLog::clear()
{
    m_lines.clear();
    emit cleared();
}

QString CommunicationLog::text() const
{
    QString text;
    for (const QString &line : m_lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace velmaro
