#pragma once

#include <QByteArray>
#include <QString>

namespace velmaro {

class Configuration;
struct ReactionEntry;

// Whole files as bytes; empty (or false) when the file cannot be used.
QByteArray readFileBytes(const QString &path);
bool writeFileBytes(const QString &path, const QByteArray &bytes);

// A reaction row as "event|reaction|subscriber|sms", so tables compare rows
// in one line.
QString reactionEntryText(const ReactionEntry &entry);
// Grid cells 1..4 of a row in the same form.
QString reactionCellsText(const Configuration &config, int row);

} // namespace velmaro
