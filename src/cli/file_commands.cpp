#include "file_commands.h"

#include "config/configuration.h"
#include "config/settings_file.h"
#include "config/text_files.h"

#include <QDir>
#include <QFileInfo>

namespace velmaro {

namespace {

int save(const Configuration &config, const QString &chosenPath)
{
    const QString written = settingsFilePath(chosenPath);
    if (!saveSettingsFile(config.values(), chosenPath))
        return failWith(QStringLiteral("Nie można zapisać pliku: ") + QDir::toNativeSeparators(written));
    printLine(QStringLiteral("Zapisano: ") + QDir::toNativeSeparators(written));
    return ExitSuccess;
}

} // namespace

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
    const auto errors = std::count_if(findings->begin(), findings->end(),
                                      [](const Finding &finding) { return finding.severity == Finding::Severity::Error; });
    printLine(QStringLiteral("Błędy: %1, ostrzeżenia: %2").arg(errors).arg(findings->size() - errors));
    finish(errors > 0 ? ExitErrors : findings->isEmpty() ? ExitSuccess : ExitWarnings);
}

void writeNewSettings(const QStringList &arguments, const Finish &finish)
{
    Configuration config;
    config.resetToDefaults();
    finish(save(config, arguments.at(0)));
}

void resaveSettings(const QStringList &arguments, const Finish &finish)
{
    Configuration config;
    config.resetToDefaults();
    if (!loadSettingsFile(config, arguments.at(0))) {
        finish(failToRead(arguments.at(0)));
        return;
    }
    finish(save(config, arguments.at(1)));
}

} // namespace velmaro
