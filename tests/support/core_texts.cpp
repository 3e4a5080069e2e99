/*
 * Test helpers that read and write whole files and flatten a reaction row into one pipe-joined
 * string, taken either from a ReactionEntry or from the grid's Event..Sms columns, so that rows
 * compare as text.
 */
#include "core_texts.h"

#include "config/configuration.h"

#include <QFile>

namespace velmaro {

QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure too, not only a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString reactionEntryText(const ReactionEntry &entry)
{
    return QStringList{entry.eventCode, entry.reactionCode, entry.subscriberNo, entry.smsText}.join(u'|');
}

QString reactionCellsText(const Configuration &config, int row)
{
    QStringList cells;
    for (int column = ReactionGrid::EventColumn; column <= ReactionGrid::SmsColumn; ++column)
        cells.append(config.grid().cell(row, column));
    return cells.join(u'|');
}

} // namespace velmaro
