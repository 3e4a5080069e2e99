#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "config/config_check.h"
#include "config/configuration.h"
#include "config/file_locations.h"
#include "config/history_index.h"
#include "config/module_history.h"
#include "config/recovery_store.h"
#include "config/settings_document.h"
#include "config/setup_file.h"
#include "operations/user_interface.h"

class QAction;
class QLabel;
class QProgressBar;
class QStatusBar;

namespace velmaro {

class PortWatcher;

class BasicSettingsEditor;
class HistoryWindow;
class EditHistory;
class LinkClock;
class LogWindow;
class ModuleSession;
class ModuleWorkflow;
class QuitGuard;
class RecoveryKeeper;
class SettingsDocument;
class SheetOutput;
class WindowFiles;
class WindowShortcuts;
class SpecialFunctionsEditor;
class SubscriberEditor;
class ReactionEditor;
class TestTimesEditor;
struct SheetFacts;

// Form1: the one window of the program. It owns the configuration, the
// module session and the settings document, builds the editors, menus and
// keys, starts every command and shows how the module operations ended.
class MainWindow : public QMainWindow, public UserInterface {
    Q_OBJECT
public:
    // files: where setup.txt, the help texts and the manual are found.
    explicit MainWindow(const FileLocations &files = FileLocations::ofThisProgram(), QWidget *parent = nullptr);
    ~MainWindow() override;

    Configuration &configuration() { return m_configuration; }
    ModuleSession &session() { return *m_session; }
    ModuleWorkflow &workflow() { return *m_workflow; }
    SettingsDocument &document() { return *m_document; }
    // The "Plik" commands; tests answer its file dialogs.
    WindowFiles &files() { return *m_fileCommands; }
    // Every read, confirmed programming and replaced file, kept per user.
    ModuleHistory &history() { return m_history; }
    // Settings this program has not saved yet, copied so that a crash does
    // not lose them; and those that runs which did not end cleanly left.
    RecoveryStore &recoveryStore() { return m_recoveryStore; }
    // Takes the settings of a left copy as unsaved edits of its file, as if
    // typed since the file was loaded: the undo history starts here. false
    // when they could not be copied over into this program's own copy.
    bool restoreUnsaved(const RecoveryCopy &copy);
    // Port number, signal divisor and manual address from "setup.txt".
    const SetupValues &setup() const { return m_setup; }
    // The port dialog's choice: the session and the status bar follow.
    void setSetup(const SetupValues &values);

    void showMessage(MessageIcon icon, const QString &title, const QString &text);
    // A programming's check shows in the same box as its confirmation.
    void showReport(const OperationReport &report) override;
    void setStatus(const QString &text) override;
    void setPortIndicator(bool open) override;
    void setBusy(bool busy) override;
    void setProgress(const OperationProgress &progress) override;
    void askAccessPassword(std::function<void(std::optional<QString>)> done) override;
    void showFirstSubscriber();

public slots:
    void openPortSettings();
    void openSignalWindow();
    void openAbout();

    void loadSettings();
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
    // The settings on screen into module after module, after the same check as a programming.
    void openSeries();
    // "Porównaj...": screen, a file, a history entry or the module, any two.
    void openCompare();
    // Closes the port and ends, once unsaved changes are saved or given up.
    void endProgram();
    void undo();
    void redo();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showReportMessage(const OperationReport &report);
    void createFrames(QWidget *client, QWidget *bottomStrip);
    void createStatusArea(QWidget *client);
    QWidget *scrolledAboveStrip(QWidget *editors, QWidget *bottomStrip);
    QSize wholeLayoutSize() const;
    int menuBarHeight() const;
    QSize scrollingSize() const;
    QSize sizeOnScreen() const;
    void createMenus();
    void createShortcuts();
    void startUp();
    void beforeProgramming(const std::function<void()> &program);
    void showTitle();
    void showPortNumber();
    SheetFacts sheetFacts(bool showSecrets) const;

    FileLocations m_files;
    Configuration m_configuration;
    std::unique_ptr<ModuleSession> m_session;
    PortWatcher *m_portWatcher;
    QuitGuard *m_quitGuard = nullptr;
    // The message opened last: quitting waits until it has been read.
    QPointer<QMessageBox> m_lastMessage;
    SetupValues m_setup{};
    ModuleHistory m_history;
    // Sends what the history keeps to the team folder, at start and after each entry.
    std::unique_ptr<HistoryIndexUpdater> m_teamPublisher;
    void publishToTheTeam();
    std::unique_ptr<ModuleWorkflow> m_workflow;
    std::unique_ptr<SettingsDocument> m_document;
    WindowFiles *m_fileCommands = nullptr;
    SheetOutput *m_sheetOutput = nullptr;
    // Removed first when the window goes: no key reaches a half-destroyed window.
    std::unique_ptr<WindowShortcuts> m_shortcuts;
    bool m_endConfirmed = false;
    std::unique_ptr<EditHistory> m_editHistory;
    RecoveryStore m_recoveryStore;
    std::unique_ptr<LinkClock> m_recoveryClock;
    std::unique_ptr<RecoveryKeeper> m_recoveryKeeper;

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
