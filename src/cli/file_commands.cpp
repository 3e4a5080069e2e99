/*
 * Carries out the settings-file commands new, resave and check, and the steps they share with
 * other commands: reading a file and printing why it cannot be read, loading it with its findings,
 * turning findings into exit codes, and saving so that the file being replaced goes into the
 * module history first. On a history failure, a save either refuses or writes the settings beside
 * the asked-for file. Messages are printed where a failure happens, so callers only pass on an
 * exit code or nullopt.
 */
#include "file_commands.h"

#include "config/configuration.h"
#include "config/module_history.h"
#include "config/settings_document.h"
#include "config/settings_file.h"
#include "config/text_files.h"
#include "operations/operation_texts.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace velmaro {

int saveKeepingTheOldFile(ModuleHistory &history, const ModuleConfig &values, const QString &chosenPath,
                          OldFileNotKept fallback)
{
    const QString shown = QDir::toNativeSeparators(settingsFilePath(chosenPath));
    const SaveOutcome saved = saveKeepingOld(history, values, chosenPath);
    switch (saved.result) {
    case SaveResult::Saved:
        printLine(QStringLiteral("Zapisano: ") + shown);
        return ExitSuccess;
    case SaveResult::WriteFailed:
        return failWith(writeFailure(settingsFilePath(chosenPath), saved.failure));
    case SaveResult::BackupFailed:
        // A failed backup falls through to the fallback below; the asked-for file is left as it
        // was.
        break;
    }
    if (fallback == OldFileNotKept::Refuse)
        return failWith(QStringLiteral("Nie można zachować poprzedniej wersji pliku w historii - nie zapisano: ") + shown);
    const QFileInfo asked(settingsFilePath(chosenPath));
    // The beside name is the asked-for base name plus "_odczyt_" and the local date and time to
    // the second, in the same folder, passed through settingsFilePath like the asked-for path.
    const QString beside = settingsFilePath(asked.dir().filePath(
        asked.completeBaseName() + QDateTime::currentDateTime().toString(QStringLiteral("_'odczyt'_yyyy-MM-dd_HH-mm-ss"))));
    if (const FileWrite written = saveSettingsFile(values, beside); !written)
        return failWith(writeFailure(beside, written.failure));
    // Even after writing beside it, this returns the usage-or-file code, because the asked-for
    // file was not written.
    return failWith(QStringLiteral("%1 Plik %2 został bez zmian, odczyt zapisano obok: %3")
                        .arg(historyNotKeptMessage(history.folder()), shown, QDir::toNativeSeparators(beside)));
}

int failToRead(const QString &path)
{
    return failWith(readFailure(path, whyNotReadable(path)));
}

std::optional<ModuleConfig> readWholeSettings(const QString &path)
{
    const auto content = readSettingsFile(path);
    if (!content) {
        failToRead(path);
        return std::nullopt;
    }
    if (const QStringList reasons = whyNotWholeSettings(*content); !reasons.isEmpty()) {
        failWith(QStringLiteral("%1 nie jest pełnym plikiem ustawień, nie można go porównać. %2")
                     .arg(QDir::toNativeSeparators(path), reasons.join(u' ')));
        return std::nullopt;
    }
    return freshSettings(*content);
}

std::optional<QList<Finding>> loadCheckedSettings(Configuration &config, const QString &path)
{
    const auto content = readSettingsFile(path);
    if (!content) {
        failToRead(path);
        return std::nullopt;
    }
    const QList<Finding> loaded = applySettings(config, *content);
    // Findings come in a fixed order: sniffing of the raw file, then what the loader did not take,
    // then the check of the loaded values.
    return sniffSettingsFile(*content) + loaded + checkConfiguration(config.values());
}

int exitCodeOfFindings(const QList<Finding> &findings)
{
    // Any error gives 2, only warnings give 1, and none gives 0.
    return hasErrors(findings) ? ExitErrors : findings.isEmpty() ? ExitSuccess : ExitWarnings;
}

void checkSettings(const QStringList &arguments, const Finish &finish)
{
    Configuration config;
    const auto findings = loadCheckedSettings(config, arguments.at(0));
    if (!findings) {
        finish(ExitUsageOrFileError);
        return;
    }
    // check adds savingLosses, which loadCheckedSettings leaves out, so its listing also shows
    // what a save of these values would lose.
    const QList<Finding> all = *findings + savingLosses(config.values());
    for (const Finding &finding : all)
        printLine(findingLine(finding));
    printLine(findingsCount(all));
    finish(exitCodeOfFindings(all));
}

void writeNewSettings(const QStringList &arguments, const Finish &finish)
{
    Configuration config;
    config.resetToDefaults();
    ModuleHistory history;
    finish(saveKeepingTheOldFile(history, config.values(), arguments.at(0)));
}

void resaveSettings(const QStringList &arguments, const Finish &finish)
{
    const auto content = readSettingsFile(arguments.at(0));
    if (!content) {
        finish(failToRead(arguments.at(0)));
        return;
    }
    // Every value the written file does not hold as the read one did is said.
    Configuration config;
    QList<Finding> changed = sniffSettingsFile(*content) + applySettings(config, *content);
    changed += savingLosses(config.values());
    for (const Finding &finding : changed)
        printError(findingLine(finding));
    ModuleHistory history;
    const int saved = saveKeepingTheOldFile(history, config.values(), arguments.at(1));
    // A failed save's own code wins; otherwise the findings set it, so a file that was written but
    // whose values changed still exits 1 or 2.
    finish(saved == ExitSuccess ? exitCodeOfFindings(changed) : saved);
}

} // namespace velmaro
