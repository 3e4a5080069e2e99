#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "config_check.h"
#include "module_config.h"
#include "text_files.h"

namespace velmaro {

class Configuration;
struct ModuleConfig;

// The ".ust" settings file: one value a line, in a fixed order: 26 lines of
// passwords, test times and special functions, five lines per subscriber and
// four per reaction row, 322 in all.
inline constexpr int SettingsFileHeadLines = 26;
inline constexpr int SettingsFileLinesPerSubscriber = 5;
inline constexpr int SettingsFileLinesPerReactionRow = 4;
inline constexpr int SettingsFileLineCount = SettingsFileHeadLines + SettingsFileLinesPerSubscriber * SubscriberCount
    + SettingsFileLinesPerReactionRow * ReactionRowCount;

// The chosen path without a ".ust" in any case, then ".ust".
QString settingsFilePath(const QString &chosenPath);
// 322 lines, CR LF, Windows-1250.
QByteArray encodeSettings(const ModuleConfig &config);
// Writes settingsFilePath(chosenPath) through QSaveFile: the old file is
// replaced only once the new one is complete; the old file stays untouched
// when it cannot be written.
FileWrite saveSettingsFile(const ModuleConfig &config, const QString &chosenPath);
// What writing the settings would not keep as the model holds them: a
// telephone number too short to keep (written as "+48"), characters
// Windows-1250 has no form for (written as "?"); each naming the line.
QList<Finding> savingLosses(const ModuleConfig &config);
// Resets to defaults and applies the content line by line, as the editors
// would take the values; missing lines keep their defaults. Returns what was
// not taken as the file says it (a value replaced or cut, lines past the
// end, a size past the bound, a file in UTF-8), each naming the line, the
// value found and the value used.
QList<Finding> applySettings(Configuration &config, const QByteArray &content);
// false when the file cannot be opened or read: the configuration is then
// left exactly as it was.
bool loadSettingsFile(Configuration &config, const QString &path);
// Why the content is not one whole settings file (cut, binary, other text,
// more filled lines than a settings file has, past the size bound): what a
// comparison cannot stand, as defaults would fill in what is missing. Empty
// when it is whole.
QStringList whyNotWholeSettings(const QByteArray &content);
// The start of a file, up to the size bound and one byte more (so that the
// loader can tell the file went on); nullopt when it is no regular file or
// cannot be read.
std::optional<QByteArray> readSettingsFile(const QString &path);
// Why the content does not look like a settings file (lines missing, bytes
// no text file holds, lines 3..23 without their numbers and times: on the
// file as a whole; a first line that cannot be a module password: on the
// password); empty when it does. An old or odd
// but well-formed file passes, also with lines after its 322.
QList<Finding> sniffSettingsFile(const QByteArray &content);

} // namespace velmaro
