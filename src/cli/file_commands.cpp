#include "file_commands.h"

#include "config/configuration.h"
#include "config/settings_file.h"

#include <QDir>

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

std::optional<QList<Finding>> loadCheckedSettings(Configuration &config, const QString &path)
{
    const auto content = readSettingsFile(path);
    if (!content) {
        failWith(QStringLiteral("Nie można odczytać pliku: ") + QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    config.resetToDefaults();
    applySettings(config, *content);
    return sniffSettingsFile(*content) + checkConfiguration(config.values());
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
        finish(failWith(QStringLiteral("Nie można odczytać pliku: ") + QDir::toNativeSeparators(arguments.at(0))));
        return;
    }
    finish(save(config, arguments.at(1)));
}

} // namespace velmaro
