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
