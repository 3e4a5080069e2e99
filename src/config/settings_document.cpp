/*
 * Keeps the settings file a window works on in step with its Configuration. Opening, recovering
 * unsaved edits, starting anew and undoing set three things: the path, the baseline the
 * configuration treats as unmodified, and the doubts about the file. Saving goes through
 * saveKeepingOld, which first keeps the file it replaces in the module history. A programming's
 * verification is stored with the values it checked, and it is reported only while the
 * configuration still holds those values.
 */
#include "settings_document.h"

#include "configuration.h"
#include "module_history.h"
#include "settings_file.h"
#include "text_files.h"

#include <QFileInfo>

namespace velmaro {

namespace {

// Shorter than "a.ust": no name the user chose.
constexpr int ShortestFileName = 5;

} // namespace

ModuleConfig freshSettings(const QByteArray &content)
{
    // A local Configuration starts at its defaults, so any line the content lacks keeps its
    // default; the findings applySettings returns are dropped.
    Configuration config;
    applySettings(config, content);
    return config.values();
}

std::optional<ModuleConfig> readFreshSettings(const QString &path)
{
    const std::optional<QByteArray> content = readSettingsFile(path);
    if (!content)
        return std::nullopt;
    return freshSettings(*content);
}

SaveOutcome saveKeepingOld(ModuleHistory &history, const ModuleConfig &values, const QString &chosenPath,
                           bool withoutBackup)
{
    const QString path = settingsFilePath(chosenPath);
    // Checked before any backup, so a path that cannot be written leaves the history untouched.
    if (const auto refused = whyNoFileToWrite(path))
        return {SaveResult::WriteFailed, *refused};
    ModuleHistory::Backup backup;
    if (!withoutBackup) {
        backup = history.keepBeforeReplacing(path, encodeSettings(values));
        // When a copy was asked for and could not be made, nothing is written, so the old file is
        // never replaced without its copy.
        if (!backup.safe)
            return {SaveResult::BackupFailed, {}};
    }
    const FileWrite written = saveSettingsFile(values, chosenPath);
    if (written)
        return {};
    // Nothing was replaced, so there is nothing to keep.
    if (backup.kept)
        history.remove(*backup.kept);
    return {SaveResult::WriteFailed, written.failure};
}

SettingsDocument::SettingsDocument(Configuration &configuration, ModuleHistory &history, QObject *parent)
    : QObject(parent), m_configuration(configuration), m_history(history)
{
    // Whatever replaces the settings replaces the file they came from.
    connect(&m_configuration, &Configuration::restoredDefaults, this, [this] { m_doubts.clear(); });
}

QString SettingsDocument::fileName() const
{
    return QFileInfo(m_path).fileName();
}

bool SettingsDocument::needsName() const
{
    // An untitled document has an empty name and so always needs one; "a.ust", five characters
    // long, is the shortest name that does not.
    return fileName().size() < ShortestFileName;
}

void SettingsDocument::startUntitled()
{
    m_configuration.resetToDefaults();
    m_configuration.markUnmodified();
    setPath(QString());
}

void SettingsDocument::open(const QString &path, const QByteArray &content, const QList<Finding> &doubts)
{
    // The doubts are set after applySettings, since the constructor's connection clears them
    // whenever the configuration reports restoredDefaults.
    applySettings(m_configuration, content);
    m_doubts = doubts;
    // Marked after loading, so the file's content becomes the baseline that later edits count as
    // unsaved against.
    m_configuration.markUnmodified();
    setPath(path);
}

void SettingsDocument::openUnsaved(const QString &path, const QByteArray &unsaved)
{
    // A file that is gone or cannot be read compares as a fresh program's defaults.
    const std::optional<QByteArray> saved = path.isEmpty() ? std::nullopt : readSettingsFile(path);
    applySettings(m_configuration, unsaved);
    m_doubts = saved ? sniffSettingsFile(*saved) : QList<Finding>();
    // With no readable saved file, empty content yields the defaults as the baseline, so every
    // recovered value that differs from them shows as unsaved.
    m_configuration.setUnmodifiedValues(freshSettings(saved.value_or(QByteArray())));
    setPath(path);
}

void SettingsDocument::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
}

SaveOutcome SettingsDocument::save(bool withoutBackup)
{
    const SaveOutcome result = saveKeepingOld(m_history, m_configuration.values(), m_path, withoutBackup);
    if (result.result == SaveResult::Saved)
        m_configuration.markUnmodified();
    return result;
}

SettingsDocument::State SettingsDocument::state() const
{
    return {m_path, m_configuration.unmodifiedValues(), m_doubts};
}

void SettingsDocument::restore(const State &state)
{
    m_doubts = state.doubts;
    m_configuration.setUnmodifiedValues(state.baseline);
    setPath(state.path);
}

void SettingsDocument::noteVerification(int differencesFound, const QDateTime &at)
{
    // The values are stored now, so any later edit makes verification() return nullopt until the
    // next check.
    m_verifiedValues = m_configuration.values();
    m_verification = {at, differencesFound};
}

std::optional<SettingsDocument::Verification> SettingsDocument::verification() const
{
    if (m_verifiedValues && *m_verifiedValues == m_configuration.values())
        return m_verification;
    return std::nullopt;
}

} // namespace velmaro
