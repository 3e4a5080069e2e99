#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

#include "config/config_check.h"
#include "config/configuration.h"
#include "config/file_locations.h"
#include "config/module_history.h"
#include "config/settings_document.h"
#include "config/setup_file.h"
#include "link/user_interface.h"

class QAction;
class QLabel;
class QPrinter;
class QProgressBar;
class QStatusBar;

namespace velmaro {

class BasicSettingsEditor;
class HistoryWindow;
class EditHistory;
class LogWindow;
class ModuleSession;
class ModuleWorkflow;
class SettingsDocument;
class SpecialFunctionsEditor;
class SubscriberEditor;
class ReactionEditor;
class TestTimesEditor;
struct SheetFacts;

// Form1: the one window of the program. It owns the configuration and the
// module session, holds the editors, and starts every command.
class MainWindow : public QMainWindow, public UserInterface {
    Q_OBJECT
public:
    // The file dialogs: the chooser calls back with the chosen path, or not
    // at all when the user cancels. Tests replace them.
    using PathChosen = std::function<void(const QString &path)>;
    using PathChooser = std::function<void(const PathChosen &chosen)>;

    // files: where setup.txt, the help texts and the manual are found.
    explicit MainWindow(const FileLocations &files = FileLocations::ofThisProgram(), QWidget *parent = nullptr);
    ~MainWindow() override;

    Configuration &configuration() { return m_configuration; }
    ModuleSession &session() { return *m_session; }
    ModuleWorkflow &workflow() { return *m_workflow; }
    SettingsDocument &document() { return *m_document; }
    // Every read, confirmed programming and replaced file, kept per user.
    ModuleHistory &history() { return m_history; }
    // Port number, signal divisor and manual address from "setup.txt".
    const SetupValues &setup() const { return m_setup; }
    // The port dialog's choice: the session and the status bar follow.
    void setSetup(const SetupValues &values);

    PathChooser chooseOpenPath;
    PathChooser chooseSavePath;

    // Runs proceed once nothing typed can be lost: at once when the settings
    // are as last loaded, saved, read or programmed; otherwise after
    // "Zapisać zmiany?" is answered Nie, or Tak and the save succeeded.
    // Anuluj, or a save that is cancelled or fails, runs nothing.
    void askToSaveChanges(const std::function<void()> &proceed);

    void showMessage(MessageIcon icon, const QString &title, const QString &text) override;
    // A programming's check shows in the same box as its confirmation.
    void showReport(const OperationReport &report) override;
    void setStatus(const QString &text) override;
    void setPortIndicator(bool open) override;
    void setProgressVisible(bool visible) override;
    void setProgressMaximum(int maximum) override;
    void setProgressValue(int value) override;
    void askAccessPassword(std::function<void(std::optional<QString>)> done) override;
    void showFirstSubscriber() override;

public slots:
    void openPortSettings();
    void openSignalWindow();
    void openAbout();

    void newSettings();
    void loadSettings();
    void saveSettings();
    void saveSettingsAs();
    void showLog();
    void showHistory();
    // Ctrl+R and Ctrl+W: the module operations whose result the history keeps.
    // Programming first checks the settings and, when the module gets a new
    // password, has it typed again.
    void readModule();
    void programModule();
    // "Programuj i sprawdź", Ctrl+Shift+W: programs, then reads the module
    // back and tells whether it holds exactly what was sent.
    void programAndVerify();
    // "Porównaj...": screen, a file, a history entry or the module, any two.
    void openCompare();
    // The handover sheet, on paper or as a PDF file.
    void printSheet();
    void exportSheetPdf();
    // The module was read back after the settings on screen went out and
    // held them, or differed in so many fields: the handover sheet says so
    // for as long as the settings stay the same.
    void noteVerification(int differencesFound = 0);
    // Closes the port and ends, once unsaved changes are saved or given up.
    void endProgram();
    void undo();
    void redo();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createFrames();
    void createStatusArea();
    void createMenus();
    void startUp();
    void runShortcut(int key);
    void chooseFile(bool forSaving, const PathChosen &chosen);
    QString lastFolder() const;
    // Ctrl+S and "Zapisz ustawienia jako...": saved runs only after a
    // successful save.
    void saveThen(const std::function<void()> &saved);
    void saveAsThen(const std::function<void()> &saved);
    void writeSettingsFile(const std::function<void()> &saved);
    void writeWithoutBackup(const std::function<void()> &saved);
    void tellSaveResult(SaveResult result, const std::function<void()> &saved);
    void openSettings(const QString &path, const QByteArray &content, const QList<Finding> &doubts);
    void askToOpenAnyway(const QList<Finding> &doubts, const std::function<void()> &open);
    void beforeProgramming(const std::function<void()> &program);
    void showTitle();
    // Undone, a step gives back the file it replaced too, so Ctrl+S cannot
    // write the old settings into the new file.
    void recordFileStep(const std::function<void()> &step);
    void showPortNumber();
    void openHistoryEntry(const HistoryEntry &entry);
    SheetFacts sheetFacts(bool showSecrets) const;
    void writeSheetPdf(const QString &path, bool showSecrets);

    FileLocations m_files;
    Configuration m_configuration;
    std::unique_ptr<ModuleSession> m_session;
    SetupValues m_setup{};
    ModuleHistory m_history;
    std::unique_ptr<ModuleWorkflow> m_workflow;
    std::unique_ptr<SettingsDocument> m_document;
    // Where the file dialogs open: the folder of the file last loaded or saved.
    QString m_lastFolder;
    std::unique_ptr<QPrinter> m_printer;
    std::optional<ModuleConfig> m_verifiedValues;
    QDateTime m_verifiedAt;
    int m_differencesFound = 0;
    bool m_endConfirmed = false;
    std::unique_ptr<EditHistory> m_editHistory;

    BasicSettingsEditor *m_basicSettings = nullptr;
    TestTimesEditor *m_testTimes = nullptr;
    SpecialFunctionsEditor *m_specialFunctions = nullptr;
    SubscriberEditor *m_subscribers = nullptr;
    ReactionEditor *m_reactions = nullptr;
    LogWindow *m_logWindow = nullptr;
    HistoryWindow *m_historyWindow = nullptr;
    QAction *m_undoCommand = nullptr;
    QAction *m_redoCommand = nullptr;

    QLabel *m_statusLine = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_redIndicator = nullptr;
    QLabel *m_greenIndicator = nullptr;
    QProgressBar *m_progress = nullptr;
};

} // namespace velmaro
