#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "config_check.h"
#include "module_config.h"

namespace velmaro {

class Configuration;
class ModuleHistory;

// Settings as a freshly started program loads them from a file's content:
// the defaults, then the file line by line. Opening a file, a history entry,
// a comparison and velmaro-cli all load this way.
ModuleConfig freshSettings(const QByteArray &content);
// The same from a file; nullopt when it cannot be read.
std::optional<ModuleConfig> readFreshSettings(const QString &path);

enum class SaveResult {
    Saved,
    BackupFailed,  // the file it would replace could not be kept: nothing written
    WriteFailed,   // the file stands as it was, and no copy of it stays in the history
};
struct SaveOutcome {
    SaveResult result = SaveResult::Saved;
    QString failure;  // why a write failed, in the user's words
};
// Writes values to settingsFilePath(chosenPath), the file it replaces kept
// in the history first unless the user chose to save without that copy.
// A path that is no file to write (a folder, a pipe, a device) fails at once.
SaveOutcome saveKeepingOld(ModuleHistory &history, const ModuleConfig &values, const QString &chosenPath,
                          bool withoutBackup = false);

// The settings file a window works on: its name, what it held when loaded
// or saved (the configuration's unmodified values) and why it may not be a
// settings file at all. Untitled until opened or saved under a name.
class SettingsDocument : public QObject {
    Q_OBJECT
public:
    SettingsDocument(Configuration &configuration, ModuleHistory &history, QObject *parent = nullptr);

    // Empty while untitled.
    const QString &path() const { return m_path; }
    QString fileName() const;
    // A save asks for a name first.
    bool needsName() const;
    // Kept until the settings are replaced.
    const QList<Finding> &doubts() const { return m_doubts; }

    // "Nowe ustawienia": the defaults, no file; nothing is unsaved.
    void startUntitled();
    // content loaded from path as a freshly started program loads it.
    void open(const QString &path, const QByteArray &content, const QList<Finding> &doubts);
    // Settings a crashed run left unsaved, as unsaved edits of the file at
    // path (none: untitled), that file as it is on disk now their baseline.
    void openUnsaved(const QString &path, const QByteArray &unsaved);
    // Where the next save writes.
    void setPath(const QString &path);
    SaveOutcome save(bool withoutBackup = false);

    // What undoing an open or a new document brings back.
    struct State {
        QString path;
        ModuleConfig baseline;
        QList<Finding> doubts;
    };
    State state() const;
    void restore(const State &state);

    // A programming's check: when the module was read back and in how many
    // fields it differed from what was sent.
    struct Verification {
        QDateTime at;
        int differencesFound = 0;
    };
    // The settings as they stand now were programmed and read back.
    void noteVerification(int differencesFound, const QDateTime &at = QDateTime::currentDateTime());
    // The last check, for as long as the settings stay those it checked.
    std::optional<Verification> verification() const;

signals:
    void pathChanged();

private:
    Configuration &m_configuration;
    ModuleHistory &m_history;
    QString m_path;
    QList<Finding> m_doubts;
    std::optional<ModuleConfig> m_verifiedValues;
    Verification m_verification;
};

} // namespace velmaro
