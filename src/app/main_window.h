#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "config/configuration.h"
#include "config/setup_file.h"
#include "link/user_interface.h"

class QLabel;
class QProgressBar;
class QStatusBar;

namespace velmaro {

class BasicSettingsEditor;
class LogWindow;
class ModuleSession;
class SpecialFunctionsEditor;
class SubscriberEditor;
class ReactionEditor;
class TestTimesEditor;

// Form1: the one window of the program. It owns the configuration and the
// module session, holds the editors, and starts every command.
class MainWindow : public QMainWindow, public UserInterface {
    Q_OBJECT
public:
    // The file dialogs: the chooser calls back with the chosen path, or not
    // at all when the user cancels. Tests replace them.
    using PathChosen = std::function<void(const QString &path)>;
    using PathChooser = std::function<void(const PathChosen &chosen)>;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Configuration &configuration() { return m_configuration; }
    ModuleSession &session() { return *m_session; }
    // Port number, signal divisor and manual address from "setup.txt".
    const SetupValues &setup() const { return m_setup; }
    // The port dialog's choice: the session and the status bar follow.
    void setSetup(const SetupValues &values);

    PathChooser chooseOpenPath;
    PathChooser chooseSavePath;

    void showMessage(MessageIcon icon, const QString &title, const QString &text) override;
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
    // Closes the port and ends at once; unsaved settings are dropped.
    void endProgram();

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
    void rememberFile(const QString &path);
    void writeSettingsFile();
    void showFileTitle();
    void showPortNumber();

    Configuration m_configuration;
    std::unique_ptr<ModuleSession> m_session;
    SetupValues m_setup{};
    QString m_fileTitle;
    QString m_filePath;

    BasicSettingsEditor *m_basicSettings = nullptr;
    TestTimesEditor *m_testTimes = nullptr;
    SpecialFunctionsEditor *m_specialFunctions = nullptr;
    SubscriberEditor *m_subscribers = nullptr;
    ReactionEditor *m_reactions = nullptr;
    LogWindow *m_logWindow = nullptr;

    QLabel *m_statusLine = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_redIndicator = nullptr;
    QLabel *m_greenIndicator = nullptr;
    QProgressBar *m_progress = nullptr;
};

} // namespace velmaro
