#include "file_commands.h"

#include "config/configuration.h"
#include "config/module_history.h"
#include "config/settings_document.h"
#include "config/settings_file.h"
#include "config/text_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace velmaro {

QString historyNotKeptMessage(const ModuleHistory &history)
{
    return history.folder().isEmpty()
        ? QStringLiteral("Historia nie została zapisana: brak folderu domowego.")
        : QStringLiteral("Historia nie została zapisana w %1.").arg(QDir::toNativeSeparators(history.folder()));
}

int saveKeepingTheOldFile(ModuleHistory &history, const ModuleConfig &values, const QString &chosenPath,
                          OldFileNotKept fallback)
{
    const QString shown = QDir::toNativeSeparators(settingsFilePath(chosenPath));
    switch (saveKeepingOld(history, values, chosenPath)) {
    case SaveResult::Saved:
        printLine(QStringLiteral("Zapisano: ") + shown);
        return ExitSuccess;
    case SaveResult::WriteFailed:
        return failWith(QStringLiteral("Nie można zapisać pliku: ") + shown);
    case SaveResult::BackupFailed:
        break;
    }
    if (fallback == OldFileNotKept::Refuse)
        return failWith(QStringLiteral("Nie można zachować poprzedniej wersji pliku w historii - nie zapisano: ") + shown);
    const QFileInfo asked(settingsFilePath(chosenPath));
    const QString beside = settingsFilePath(asked.dir().filePath(
        asked.completeBaseName() + QDateTime::currentDateTime().toString(QStringLiteral("_'odczyt'_yyyy-MM-dd_HH-mm-ss"))));
    if (!saveSettingsFile(values, beside))
        return failWith(QStringLiteral("Nie można zapisać pliku: ") + QDir::toNativeSeparators(beside));
    return failWith(QStringLiteral("%1 Plik %2 został bez zmian, odczyt zapisano obok: %3")
                        .arg(historyNotKeptMessage(history), shown, QDir::toNativeSeparators(beside)));
}

int failToRead(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo::exists(path) && !isRegularFile(path))
        return failWith(QStringLiteral("To nie jest zwykły plik (folder, potok albo urządzenie): ") + shown);
    return failWith(QStringLiteral("Nie można odczytać pliku: ") + shown);
}

std::optional<QList<Finding>> loadCheckedSettings(Configuration &config, const QString &path)
{
    const auto content = readSettingsFile(path);
    if (!content) {
        failToRead(path);
        return std::nullopt;
    }
    const QList<Finding> loaded = applySettings(config, *content);
    return sniffSettingsFile(*content) + loaded + checkConfiguration(config.values());
}

void checkSettings(const QStringList &arguments, const Finish &finish)
{
    Configuration config;
    const auto findings = loadCheckedSettings(config, arguments.at(0));
    if (!findings) {
        finish(ExitUsageOrFileError);
        return;
    }
    for (const Finding &finding : *findings)
        printLine(findingLine(finding));
    printLine(findingsCount(*findings));
    finish(hasErrors(*findings) ? ExitErrors : findings->isEmpty() ? ExitSuccess : ExitWarnings);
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
    Configuration config;
    config.resetToDefaults();
    if (!loadSettingsFile(config, arguments.at(0))) {
        finish(failToRead(arguments.at(0)));
        return;
    }
    ModuleHistory history;
    finish(saveKeepingTheOldFile(history, config.values(), arguments.at(1)));
}

} // namespace velmaro
