/*
 * Turns a history entry into one tab-separated line for listing. Each text field is flattened so
 * tabs and line ends cannot split it into extra columns, and empty values still keep their column.
 */
#include "history_search.h"

#include <QStringList>

namespace velmaro {

namespace {

// Tabs and line ends inside a field would break the line into false columns.
QString field(const QString &text)
{
    QString flat = text;
    return flat.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
}

} // namespace

QString historyLine(const HistoryEntry &entry)
{
    // The file the entry was kept from when known, otherwise the entry's own file in the history
    // folder.
    const QString file = entry.originalPath.isEmpty() ? entry.filePath : entry.originalPath;
    return QStringList{entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       historyKindName(entry.kind),
                       field(file),
                       field(entry.series),
                       entry.seriesNumber > 0 ? QString::number(entry.seriesNumber) : QString(),
                       field(entry.label),
                       field(entry.answer),
                       field(entry.installer),
                       entry.port}
        .join(u'\t');
}

} // namespace velmaro
