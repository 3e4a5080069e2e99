#include "history_search.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace velmaro {

namespace {

// Settings files are Windows-1250; the search text is typed in Unicode.
QString settingsText(const HistoryEntry &entry)
{
    const auto content = ModuleHistory::content(entry);
    if (!content)
        return {};
    QStringDecoder decoder("windows-1250");
    return decoder.isValid() ? QString(decoder(*content)) : QString::fromLatin1(*content);
}

// A phone number typed with blanks or dashes ("+48 601-234-567") is looked
// for as the settings hold it; anything else as typed.
QString searchedFor(const QString &typed)
{
    static const QRegularExpression phoneNumber(QStringLiteral("^\\+?[\\d -]+$"));
    QString text = typed.trimmed();
    if (phoneNumber.match(text).hasMatch())
        text.remove(u' ').remove(u'-');
    return text.toCaseFolded();
}

QString searchedText(const HistoryEntry &entry)
{
    return QStringList{QFileInfo(entry.filePath).fileName(), entry.originalPath, entry.series, entry.label, entry.port,
                       entry.answer, settingsText(entry)}
        .join(u'\n')
        .toCaseFolded();
}

// Tabs and line ends inside a field would break the line into false columns.
QString field(const QString &text)
{
    QString flat = text;
    return flat.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
}

} // namespace

HistorySearch::HistorySearch(const ModuleHistory &history) : m_entries(history.entries())
{
    m_texts.reserve(m_entries.size());
    for (const HistoryEntry &entry : m_entries)
        m_texts << searchedText(entry);
}

QList<HistoryEntry> HistorySearch::find(const QString &text, const QString &series) const
{
    const QString wanted = searchedFor(text);
    QList<HistoryEntry> found;
    for (qsizetype n = 0; n < m_entries.size(); ++n) {
        if (!series.isEmpty() && m_entries[n].series.compare(series, Qt::CaseInsensitive) != 0)
            continue;
        if (m_texts[n].contains(wanted))
            found << m_entries[n];
    }
    return found;
}

QString historyLine(const HistoryEntry &entry)
{
    const QString file = entry.originalPath.isEmpty() ? entry.filePath : entry.originalPath;
    return QStringList{entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       historyKindName(entry.kind),
                       field(file),
                       field(entry.series),
                       entry.seriesNumber > 0 ? QString::number(entry.seriesNumber) : QString(),
                       field(entry.label),
                       field(entry.answer)}
        .join(u'\t');
}

} // namespace velmaro
