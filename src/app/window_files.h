#pragma once

#include <QList>
#include <QObject>
#include <functional>

#include "config/config_check.h"
#include "config/settings_document.h"

class QWidget;

namespace velmaro {

class FileLocations;

class Configuration;
class EditHistory;
struct HistoryEntry;

// The window's "Plik" commands over its settings document: new, open, save,
// save as, an entry of the history opened, and the question before anything
// replaces unsaved settings.
class WindowFiles : public QObject {
public:
    // The file dialogs: the chooser calls back with the chosen path, or not
    // at all when the user cancels.
    using PathChosen = std::function<void(const QString &path)>;
    using PathChooser = std::function<void(const PathChosen &chosen)>;

    // locations keeps the folder last chosen across restarts; loaded runs
    // once a file's or a history entry's settings are in.
    WindowFiles(QWidget &window, SettingsDocument &document, Configuration &configuration, std::function<void()> loaded,
                const FileLocations &locations);

    // Tests replace them.
    PathChooser chooseOpenPath;
    PathChooser chooseSavePath;
    // Steps that replace the file are undone with it.
    void setEditHistory(EditHistory *history) { m_editHistory = history; }

    // Runs proceed once nothing typed can be lost: at once when the settings
    // are as last loaded, saved, read or programmed; otherwise after
    // "Zapisać zmiany?" is answered Nie, or Tak and the save succeeded.
    void askToSaveChanges(const std::function<void()> &proceed);
    void newSettings();
    void open();
    // Opens the file as open() opens the one chosen.
    void open(const QString &path);
    void save() { saveThen({}); }
    void saveAs() { saveAsThen({}); }
    void openHistoryEntry(const HistoryEntry &entry);

private:
    // saved runs only after a successful save.
    void saveThen(const std::function<void()> &saved);
    void saveAsThen(const std::function<void()> &saved);
    void write(const std::function<void()> &saved, bool withoutBackup = false);
    void openChosen(const QString &path);
    void openContent(const QString &path, const QByteArray &content, const QList<Finding> &doubts);
    void askToOpenAnyway(const QList<Finding> &doubts, const std::function<void()> &open);
    // Undone, a step gives back the file it replaced too, so Ctrl+S cannot
    // write the old settings into the new file.
    void recordFileStep(const std::function<void()> &step);
    void chooseFile(bool forSaving, const PathChosen &chosen);
    QString lastFolder() const;

    QWidget &m_window;
    SettingsDocument &m_document;
    Configuration &m_configuration;
    const std::function<void()> m_loaded;
    const FileLocations &m_locations;
    EditHistory *m_editHistory = nullptr;
    // The folder of the file last loaded or saved.
    QString m_lastFolder;
};

} // namespace velmaro
