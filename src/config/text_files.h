#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmaro {

// The program's text files and the free texts on the wire use the
// Windows-1250 code page. A character it cannot hold becomes "?". The
// program carries its own table, since Qt without ICU (as built for
// Windows here) has no converter for it.
QByteArray toWindows1250(const QString &text);
QString fromWindows1250(const QByteArray &bytes);

// CR LF, a lone CR and a lone LF each end a line, so files edited on any
// system read alike. Text after the last line end is a last line.
QStringList splitLines(QStringView text);
// Each line followed by CR LF, in Windows-1250; a line break inside a line
// is written as a blank.
QByteArray encodeLines(const QStringList &lines);

// The bytes of the file up to the end of its first lineCount lines (all of
// it when it has fewer, but never much more than a megabyte), so that
// picking a huge file by mistake costs little. nullopt when the file cannot
// be opened or read.
std::optional<QByteArray> readLeadingLines(const QString &path, int lineCount);

// Replaces the file with content whole or not at all (QSaveFile): false,
// and the old file untouched, when it cannot be written completely.
bool writeFileAtomically(const QString &path, const QByteArray &content);

} // namespace velmaro
