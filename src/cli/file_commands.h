#pragma once

#include "command.h"

#include "config/config_check.h"
#include "config/module_config.h"

#include <optional>

namespace velmaro {

// velmaro-cli new FILE: what "Nowe ustawienia" gives, with an empty module
// password, saved under FILE as "Zapisz ustawienia jako..." saves.
void writeNewSettings(const QStringList &arguments, const Finish &finish);
// velmaro-cli resave IN OUT: IN loaded as a freshly started program loads
// it, then saved under OUT; every value not kept as IN has it is named, and
// the exit code is check's for those findings.
void resaveSettings(const QStringList &arguments, const Finish &finish);

class Configuration;
struct ModuleConfig;

class ModuleHistory;

// What a save does with a file it would replace but cannot keep in the
// history: leaves it and writes nothing, or leaves it and writes the new
// settings beside it under a name of their own (a read, which must not be lost).
enum class OldFileNotKept { Refuse, SaveBeside };
// Saves as "Zapisz ustawienia jako..." saves, the file it replaces kept in
// the history first. Prints where it wrote, or why not there; returns the
// exit code (2 whenever the file asked for was not written).
int saveKeepingTheOldFile(ModuleHistory &history, const ModuleConfig &values, const QString &chosenPath,
                          OldFileNotKept fallback = OldFileNotKept::Refuse);

// The message that path cannot be read and why; returns ExitUsageOrFileError.
int failToRead(const QString &path);

// A settings file for a comparison: whole, or nullopt with the message why
// not printed (it cannot be read, or it is cut, binary, other text).
std::optional<ModuleConfig> readWholeSettings(const QString &path);

inline constexpr int ExitWarnings = 1;
inline constexpr int ExitErrors = 2;

// FILE loaded as a freshly started program loads it, and what is wrong with
// it: why it may not be a settings file at all, what the loader did not
// take as the file says it, then the configuration check. nullopt, with the message printed, when it cannot be read.
std::optional<QList<Finding>> loadCheckedSettings(Configuration &config, const QString &path);
// 0 without findings, 1 with warnings only, 2 with errors.
int exitCodeOfFindings(const QList<Finding> &findings);
// velmaro-cli check FILE: the findings; exit 0 clean, 1 warnings, 2 errors.
void checkSettings(const QStringList &arguments, const Finish &finish);

} // namespace velmaro
