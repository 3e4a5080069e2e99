#pragma once

#include <QByteArray>
#include <QString>

namespace velmaro {

class Configuration;
struct ModuleConfig;

// The ".ust" settings file: 322 lines, one value each, in a fixed order.

// The chosen path without a ".ust" in any case, then ".ust".
QString settingsFilePath(const QString &chosenPath);
// 322 lines, CR LF, Windows-1250.
QByteArray encodeSettings(const ModuleConfig &config);
// Writes settingsFilePath(chosenPath) through QSaveFile: the old file is
// replaced only once the new one is complete; false (and the old file
// untouched) when it cannot be written.
bool saveSettingsFile(const ModuleConfig &config, const QString &chosenPath);
// Resets to defaults and applies the content line by line, as the editors
// would take the values; missing lines keep their defaults.
void applySettings(Configuration &config, const QByteArray &content);
// false when the file cannot be opened or read: the configuration is then
// left exactly as it was.
bool loadSettingsFile(Configuration &config, const QString &path);

} // namespace velmaro
