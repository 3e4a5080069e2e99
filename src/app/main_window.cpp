/*
 * The main configuration window. It builds a fixed twip layout of five editors that scroll above a
 * bottom strip, which does not scroll and holds the buttons, status line, port indicators and
 * progress bar. It adds menus and window-wide shortcuts. One Configuration is shared by the
 * editors, the settings document, the workflow, the edit history and the recovery keeper. Commands
 * go to WindowFiles for files, to ModuleWorkflow for module operations and to SheetOutput for
 * printing; the session and workflow call back into this window for status, progress, messages and
 * the password. Closing must pass the quit guard and the unsaved-changes question before the
 * session is abandoned.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "config/help_texts.h"
#include "config/recovery_keeper.h"
#include "config/settings_comparison.h"
#include "config/settings_file.h"
#include "config/team_folder.h"
#include "edit_history.h"
#include "editors/basic_settings_editor.h"
#include "editors/control_factory.h"
#include "editors/layout_units.h"
#include "editors/reaction_editor.h"
#include "editors/special_functions_editor.h"
#include "editors/subscriber_editor.h"
#include "editors/test_times_editor.h"
#include "sheet/handover_sheet.h"
#include "before_programming.h"
#include "compare_sources.h"
#include "help_tooltips.h"
#include "quit_guard.h"
#include "sheet_output.h"
#include "window_files.h"
#include "window_shortcuts.h"
#include "line/communication_log.h"
#include "clock/steady_clock.h"
#include "operations/module_session.h"
#include "operations/module_workflow.h"
#include "operations/operation_texts.h"
#include "ports/port_watcher.h"
#include "windows/about_window.h"
#include "windows/history_window.h"
#include "series/series_run.h"
#include "windows/series_window.h"
#include "windows/compare_dialog.h"
#include "windows/log_window.h"
#include "windows/message_box.h"
#include "windows/operation_bar.h"
#include "windows/password_dialog.h"
#include "windows/port_settings_dialog.h"
#include "windows/signal_window.h"

namespace velmaro {

namespace {

// Shown while no file is open; with a file, the prefix plus its file name is shown instead.
const QString InitialTitle = QStringLiteral("Velmaro  mini");
const QString FileTitlePrefix = QStringLiteral("VELMARO   |plik: ");
const QString UnsavedMark = QStringLiteral("*");
// Client size in twips; pixels() converts it wherever a widget is sized.
constexpr int ClientWidth = 13095;
constexpr int ClientHeight = 8670;
constexpr int StatusBarHeight = 375;
// Where the buttons and the status lines begin: what lies below stays in
// sight when the editors above must scroll.
constexpr int BottomStripTop = 7920;

// What the status line says when the cable of the chosen port goes or comes.
QString portPresenceText(int number, bool present)
{
    // These exact texts are compared against the status line in the watcher handler and in
    // setSetup, so a change here must keep both callers in step.
    return present ? QStringLiteral("Port COM%1 znowu podłączony.").arg(number)
                   : QStringLiteral("Port COM%1 odłączony!").arg(number);
}

// A place in the bottom strip, given in the window's twips.
constexpr QRect stripRect(int left, int top, int width, int height)
{
    // Positions are written in window twips, and the strip's top is subtracted: the Logi button at
    // top 7920 lands at the strip's own top, 0.
    return twipRect(left, top - BottomStripTop, width, height);
}
constexpr int WindowFontPixels = 11;

// Draws a round lamp centred in the box; the box's geometry must already be set, since its width
// and height place the lamp.
QLabel *addIndicator(QWidget *box, const char *name, const QString &colour)
{
    constexpr int Diameter = 11;
    auto *indicator = new QLabel(box);
    indicator->setObjectName(QLatin1String(name));
    indicator->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid #404040; border-radius: %2px;").arg(colour).arg(Diameter / 2));
    // A box w pixels wide puts the 11-pixel lamp at x = (w - 11) / 2; a radius of Diameter / 2 = 5
    // rounds it.
    indicator->setGeometry((box->width() - Diameter) / 2, (box->height() - Diameter) / 2, Diameter, Diameter);
    return indicator;
}

QMessageBox::Icon messageBoxIcon(MessageIcon icon)
{
    // Information and any value the switch does not return for fall through to the information
    // icon.
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

// m_workflow dereferences m_session, so the session must be constructed before it; the session and
// workflow both take this window as their callback target.
MainWindow::MainWindow(const FileLocations &files, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_files(files),
      m_session(std::make_unique<ModuleSession>(*this)),
      m_portWatcher(new PortWatcher(this)),
      m_workflow(std::make_unique<ModuleWorkflow>(*m_session, m_configuration, m_history, *this)),
      m_document(std::make_unique<SettingsDocument>(m_configuration, m_history)),
      m_recoveryStore(files.recoveryFolder())
{
    // goToField and attachHelpTexts find controls by object name under this window.
    setObjectName(QStringLiteral("Form1"));
    showTitle();
    // The help is read with the manual or another program in front.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The fixed layout was made for a small, narrow 8-point face.
    QFont small = font();
    // The families are tried in order, and the window's present family is the last fallback.
    small.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("MS Sans Serif"),
                       QStringLiteral("DejaVu Sans Condensed"), small.family()});
    small.setPixelSize(WindowFontPixels);
    setFont(small);
    auto *editors = new QWidget;
    // The editors get the client above BottomStripTop; the strip gets the remaining 8670 - 7920 =
    // 750 twips.
    editors->setFixedSize(pixels(ClientWidth), pixels(BottomStripTop));
    auto *bottomStrip = new QWidget;
    bottomStrip->setFixedSize(pixels(ClientWidth), pixels(ClientHeight - BottomStripTop));
    setCentralWidget(scrolledAboveStrip(editors, bottomStrip));

    // The callback shows the first subscriber after a file is opened.
    m_fileCommands = new WindowFiles(*this, *m_document, m_configuration, [this] { showFirstSubscriber(); }, m_files);
    m_sheetOutput = new SheetOutput(*this, m_configuration, *this, [this](bool showSecrets) { return sheetFacts(showSecrets); });
    // createMenus connects to m_fileCommands and m_sheetOutput, so both must exist before it runs.
    createFrames(editors, bottomStrip);
    createStatusArea(bottomStrip);
    createMenus();
    connect(m_portWatcher, &PortWatcher::presenceChanged, this, [this](int number, bool present) {
        // An operation on the port tells of its own failure, and that end
        // stays on the status line: the port's going is what it already says.
        if (m_session->isBusy() || (!present && m_statusLine->text() == endStatus(Outcome::Unplugged)))
            return;
        // Only reached when no operation is running and the line does not already tell of the
        // unplugging.
        setStatus(portPresenceText(number, present));
    });
    // startUp calls setSetup, which reads the status line and writes the status bar, so it comes
    // after createStatusArea.
    startUp();
    // The guard gets a getter rather than a pointer, so it always sees the latest message box.
    m_quitGuard = new QuitGuard(*this, *m_session, [this] { return m_lastMessage.data(); });
    // Made after start-up: the defaults it sets are no step to undo.
    m_editHistory = std::make_unique<EditHistory>(m_configuration, this);
    // WindowFiles gets the history only now; until this line it has none.
    m_fileCommands->setEditHistory(m_editHistory.get());
    // The menu commands follow the stack, since they start disabled and the stack signals only on
    // change.
    connect(&m_editHistory->stack(), &QUndoStack::canUndoChanged, m_undoCommand, &QAction::setEnabled);
    connect(&m_editHistory->stack(), &QUndoStack::canRedoChanged, m_redoCommand, &QAction::setEnabled);
    connect(&m_configuration, &Configuration::modifiedChanged, this, &MainWindow::showTitle);
    connect(m_document.get(), &SettingsDocument::pathChanged, this, &MainWindow::showTitle);
    // The history notes which file the settings a module operation concerns are.
    connect(m_document.get(), &SettingsDocument::pathChanged, this, [this] { m_history.setSettingsFile(m_document->path()); });
    // The signal fires only on later changes, so the present path is set once by hand.
    m_history.setSettingsFile(m_document->path());
    // Made with an empty team folder; publishToTheTeam sets the real one before any request.
    m_teamPublisher = std::make_unique<HistoryIndexUpdater>(m_history.folder(), QString());
    connect(&m_history, &ModuleHistory::changed, this, &MainWindow::publishToTheTeam);
    // Runs once at start, then again on each change of the history.
    publishToTheTeam();
    m_recoveryClock = std::make_unique<SteadyClock>();
    m_recoveryKeeper = std::make_unique<RecoveryKeeper>(m_configuration, [this] { return m_document->path(); },
                                                        m_recoveryStore, *m_recoveryClock);

    // Smaller when the user wants, never larger than the whole layout with its scroll bars.
    setMaximumSize(scrollingSize());
    // The starting size either fits the whole layout or fills the room on screen; see
    // sizeOnScreen.
    resize(sizeOnScreen());
    // Centres the window in the screen's available area; the centre includes the screen's offset
    // on a multi-screen desktop.
    move(screen()->availableGeometry().center() - rect().center());
    // Shortcuts come last, once every command they call exists.
    createShortcuts();
}

// The shortcuts are released before the other members and the QMainWindow base are destroyed.
MainWindow::~MainWindow() { m_shortcuts.reset(); }

void MainWindow::publishToTheTeam()
{
    // Set or changed in "Historia" meanwhile, or for this run only.
    m_teamPublisher->setTeamFolder(TeamFolder::configured());
    // Nothing is published while no team folder is configured.
    if (!m_teamPublisher->teamFolder().isEmpty())
        m_teamPublisher->request();
}

void MainWindow::setSetup(const SetupValues &values)
{
    // What was said of the previous port's cable is not said of the new port.
    const int previous = m_setup.portNumber;
    // Only the two cable texts of the previous port are cleared: from COM3 to COM5, "Port COM3
    // odłączony!" goes, while any other text stays.
    const QString said = m_statusLine->text();
    if (values.portNumber != previous && (said == portPresenceText(previous, true) || said == portPresenceText(previous, false)))
        setStatus(QString());
    m_setup = values;
    // The session, the watcher and the status bar all switch to the new port number.
    m_session->setPortNumber(values.portNumber);
    m_portWatcher->watch(values.portNumber);
    showPortNumber();
}

// The editors scroll on a screen too small for their fixed layout (a laptop
// at 150 %); the strip below them with the buttons and the status lines does not.
QWidget *MainWindow::scrolledAboveStrip(QWidget *editors, QWidget *bottomStrip)
{
    // The scroll area gets stretch 1, so it takes all height not used by the fixed-height strip
    // below it.
    auto *scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("editorsArea"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroller->setWidget(editors);
    auto *client = new QWidget(this);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroller, 1);
    layout->addWidget(bottomStrip);
    return client;
}

QSize MainWindow::wholeLayoutSize() const
{
    // Client area plus the menu bar, which stands above the central widget.
    return {pixels(ClientWidth), pixels(ClientHeight) + menuBarHeight()};
}

// As the window's layout places the menu bar: by its height for the width,
// which some styles make taller than its size hint (a line below it).
int MainWindow::menuBarHeight() const
{
    // heightForWidth returns -1 when the menu bar does not trade height for width; the size hint
    // is used then.
    const int forWidth = menuBar()->heightForWidth(pixels(ClientWidth));
    return forWidth >= 0 ? forWidth : menuBar()->sizeHint().height();
}

QSize MainWindow::scrollingSize() const
{
    // Adds room for a vertical and a horizontal scroll bar at the right and the bottom.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return wholeLayoutSize().grownBy({0, 0, scrollBar, scrollBar});
}

// The whole layout where the screen has room for it; else as much as the
// screen holds, with space for the scroll bars.
QSize MainWindow::sizeOnScreen() const
{
    // The title bar's height is taken off, since the window frame stands above the client size set
    // here.
    const QSize room =
        screen()->availableGeometry().size() - QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QSize whole = wholeLayoutSize();
    // boundedTo equals whole only when it fits in both directions: with room 1000x700, a whole of
    // 900x650 is used as is; with a whole of 900x750, the scrolling size is capped to 1000x700.
    return whole.boundedTo(room) == whole ? whole : scrollingSize().boundedTo(room);
}

// All geometry is in twips; the editors go on the scrolled client, the buttons on the strip.
void MainWindow::createFrames(QWidget *client, QWidget *bottomStrip)
{
    m_basicSettings = new BasicSettingsEditor(m_configuration, client);
    m_basicSettings->setGeometry(twipRect(120, 120, 3615, 1575));
    m_testTimes = new TestTimesEditor(m_configuration, client);
    m_testTimes->setGeometry(twipRect(120, 1800, 3615, 2295));
    m_specialFunctions = new SpecialFunctionsEditor(m_configuration, client);
    m_specialFunctions->setGeometry(twipRect(120, 4200, 3615, 3615));
    m_subscribers = new SubscriberEditor(m_configuration, client);
    m_subscribers->setGeometry(twipRect(3840, 120, 9135, 1575));
    m_reactions = new ReactionEditor(m_configuration, client);
    m_reactions->setGeometry(twipRect(3840, 1800, 9135, 6015));

    connect(addButton(bottomStrip, "Command3", QStringLiteral("Logi"), stripRect(10920, 7920, 855, 375)),
            &QPushButton::clicked, this, &MainWindow::showLog);
    connect(addButton(bottomStrip, "Command1", QStringLiteral("Zakończ"), stripRect(11880, 7920, 1095, 375)),
            &QPushButton::clicked, this, &MainWindow::endProgram);
    connect(m_basicSettings, &BasicSettingsEditor::sendPinRequested, this,
            [this] { m_workflow->sendPin(m_configuration.values().simPin); });
    connect(m_basicSettings, &BasicSettingsEditor::readClockRequested, this, [this] { m_workflow->readClock(); });
}

void MainWindow::createStatusArea(QWidget *client)
{
    // The status line's text is compared elsewhere to decide what to clear, so only setStatus
    // should write it.
    m_statusLine = new QLabel(client);
    m_statusLine->setObjectName(QStringLiteral("Label25"));
    m_statusLine->setGeometry(stripRect(0, 8040, 4455, 255));
    QFont bold = m_statusLine->font();
    bold.setBold(true);
    m_statusLine->setFont(bold);

    m_statusBar = new QStatusBar(client);
    m_statusBar->setObjectName(QStringLiteral("Status1"));
    m_statusBar->setSizeGripEnabled(false);
    // The status bar's top is 8670 - 375 = 8295 twips, which is 375 twips into the strip.
    m_statusBar->setGeometry(stripRect(0, ClientHeight - StatusBarHeight, ClientWidth, StatusBarHeight));

    // The indicators and the progress bar stand over the status bar.
    auto *indicatorBox = new QFrame(client);
    // Created after the status bar, so this box and the progress bar stack above it.
    indicatorBox->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    indicatorBox->setGeometry(stripRect(1560, 8400, 735, 255));
    // Both lamps share the box's centre; setPortIndicator shows exactly one of them.
    m_redIndicator = addIndicator(indicatorBox, "LedRon", QStringLiteral("#e01010"));
    m_greenIndicator = addIndicator(indicatorBox, "LedGon", QStringLiteral("#10c010"));

    m_progress = new QProgressBar(client);
    m_progress->setObjectName(QStringLiteral("Bar1"));
    m_progress->setGeometry(stripRect(2400, 8400, 10575, 255));
    m_progress->setTextVisible(false);
}

void MainWindow::createMenus()
{
    // Every menu and command gets an object name, so they can be found by name like the other
    // controls.
    const auto addMenu = [this](const char *name, const QString &caption) {
        QMenu *menu = menuBar()->addMenu(caption);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    const auto addCommand = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *command = menu->addAction(caption);
        command->setObjectName(QLatin1String(name));
        return command;
    };

    // The key names after the tab are plain text, drawn in the menu's key
    // column: the keys are handled by the window itself, wherever the focus is.
    QMenu *file = addMenu("plik", QStringLiteral("&Plik"));
    connect(addCommand(file, "noweust", QStringLiteral("&Nowe ustawienia")), &QAction::triggered, m_fileCommands,
            &WindowFiles::newSettings);
    connect(addCommand(file, "odczytust", QStringLiteral("&Odczytaj ustawienia\tCtrl+O")), &QAction::triggered, this,
            &MainWindow::loadSettings);
    connect(addCommand(file, "zapiszust", QStringLiteral("&Zapisz ustawienia\tCtrl+S")), &QAction::triggered,
            m_fileCommands, &WindowFiles::save);
    connect(addCommand(file, "zapiszustjako", QStringLiteral("Zapisz ustawienia &jako...")), &QAction::triggered,
            m_fileCommands, &WindowFiles::saveAs);
    connect(addCommand(file, "historia", QStringLiteral("&Historia")), &QAction::triggered, this,
            &MainWindow::showHistory);
    connect(addCommand(file, "drukuj", QStringLiteral("&Drukuj")), &QAction::triggered, m_sheetOutput,
            &SheetOutput::print);
    connect(addCommand(file, "eksportpdf", QStringLiteral("&Eksportuj do PDF")), &QAction::triggered, this,
            [this] { m_sheetOutput->exportPdf(m_document->path()); });
    connect(addCommand(file, "ustawienia", QStringLiteral("&Ustawienia portu")), &QAction::triggered, this,
            &MainWindow::openPortSettings);
    connect(addCommand(file, "zakoncz", QStringLiteral("Za&kończ\tCtrl+Q")), &QAction::triggered,
            this, &MainWindow::endProgram);

    QMenu *edit = addMenu("edycja", QStringLiteral("&Edycja"));
    // Undo and redo start disabled; the stack's signals enable them from then on.
    m_undoCommand = addCommand(edit, "cofnij", QStringLiteral("&Cofnij\tCtrl+Z"));
    connect(m_undoCommand, &QAction::triggered, this, &MainWindow::undo);
    m_redoCommand = addCommand(edit, "ponow", QStringLiteral("&Ponów\tCtrl+Y"));
    connect(m_redoCommand, &QAction::triggered, this, &MainWindow::redo);
    m_undoCommand->setEnabled(false);
    m_redoCommand->setEnabled(false);

    QMenu *module = addMenu("progg", QStringLiteral("P&rogramowanie"));
    connect(addCommand(module, "odczyt", QStringLiteral("&Odczyt\tCtrl+R")), &QAction::triggered,
            this, &MainWindow::readModule);
    connect(addCommand(module, "prog", QStringLiteral("&Programowanie\tCtrl+W")), &QAction::triggered,
            this, &MainWindow::programModule);
    connect(addCommand(module, "progspr", QStringLiteral("Programuj i &sprawdź\tCtrl+Shift+W")),
            &QAction::triggered, this, &MainWindow::programAndVerify);
    connect(addCommand(module, "ustawczas", QStringLiteral("Ustaw &czas")), &QAction::triggered, this,
            [this] { m_workflow->setClock(QDateTime::currentDateTime()); });
    connect(addCommand(module, "seria", QStringLiteral("Programowanie s&eryjne…")), &QAction::triggered, this,
            &MainWindow::openSeries);

    QMenu *tools = addMenu("narzedzia", QStringLiteral("&Narzędzia"));
    connect(addCommand(tools, "pwr", QStringLiteral("&Siła sygnału GSM")), &QAction::triggered, this,
            &MainWindow::openSignalWindow);
    connect(addCommand(tools, "porownaj", QStringLiteral("Po&równaj...")), &QAction::triggered, this,
            &MainWindow::openCompare);

    QMenu *help = addMenu("pomoc", QStringLiteral("P&omoc"));
    connect(addCommand(help, "oprogramie", QStringLiteral("&O programie")), &QAction::triggered, this,
            &MainWindow::openAbout);
}

// The key names in the menu captions are plain text: these act wherever the focus is.
void MainWindow::createShortcuts()
{
    // Builds a plain Ctrl+key entry; undo and redo are written out with a fourth field of true,
    // which the other entries leave at its default.
    const auto command = [](int key, std::function<void()> run) {
        return WindowShortcuts::Shortcut{Qt::ControlModifier, key, std::move(run)};
    };
    m_shortcuts = std::make_unique<WindowShortcuts>(
        *this, QList<WindowShortcuts::Shortcut>{
                   {Qt::ControlModifier, Qt::Key_Z, [this] { undo(); }, true},
                   {Qt::ControlModifier, Qt::Key_Y, [this] { redo(); }, true},
                   command(Qt::Key_L, [this] { showLog(); }),
                   command(Qt::Key_O, [this] { loadSettings(); }),
                   command(Qt::Key_Q, [this] { endProgram(); }),
                   command(Qt::Key_R, [this] { readModule(); }),
                   command(Qt::Key_S, [this] { m_fileCommands->save(); }),
                   command(Qt::Key_W, [this] { programModule(); }),
                   {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_W, [this] { programAndVerify(); }},
               });
}

void MainWindow::startUp()
{
    // Starts with the red lamp until the session reports the port open.
    setPortIndicator(false);
    m_specialFunctions->hideUnofferedControls();
    // No help is read before the window is up: measuring it loads the tooltip font.
    QTimer::singleShot(0, this, [this] { attachHelpTexts(this, readHelpTexts(m_files.helpTexts())); });
    // The defaults come before the setup file is read and before the edit history exists, so they
    // are no undo step.
    m_configuration.resetToDefaults();
    m_files.prepareSetupFile();
    // The current m_setup is passed along with the file to read; the result goes through setSetup,
    // which also sets the port on the session and the watcher.
    setSetup(readSetupFile(m_files.setupFileToRead(), m_setup));
    // The progress bar stays hidden until an operation shows it.
    m_progress->hide();
}

void MainWindow::openPortSettings()
{
    // The dialog is window-modal and deletes itself on close; a chosen port goes through setSetup.
    auto *dialog = new PortSettingsDialog(m_setup, m_files.setupFile(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &PortSettingsDialog::portChosen, this, &MainWindow::setSetup);
    dialog->open();
}

void MainWindow::openSignalWindow()
{
    auto *window = new SignalWindow(*m_workflow, *m_session, m_setup.signalScale, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Whatever the signal window wrote on the status line is cleared when it closes.
    connect(window, &QDialog::finished, this, [this] { setStatus(QString()); });
    window->open();
}

void MainWindow::openAbout()
{
    auto *window = new AboutWindow(m_setup.manualBaseAddress, m_files, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
}

void MainWindow::loadSettings() { m_fileCommands->open(); }

void MainWindow::programModule()
{
    // Programming runs only if askBeforeProgramming lets it go on after its questions.
    beforeProgramming([this] { m_workflow->program(); });
}

// Opened window-modal; the sources are built from the live configuration, the files, the workflow
// and the history.
void MainWindow::openCompare()
{
    (new CompareDialog(this, compareSources(m_configuration, *m_fileCommands, *m_workflow, m_history)))->open();
}

void MainWindow::programAndVerify()
{
    beforeProgramming([this] {
        // The callback runs when the operation ends, by which time the user may have changed the
        // settings.
        m_workflow->programAndVerify([this](const OperationReport &report) {
            // The sheet speaks of the settings sent, which are still on screen unless edited since.
            if (report.verification && report.verification->outcome == Outcome::Confirmed
                && report.sent == m_configuration.values())
                m_document->noteVerification(int(report.verification->differences.size()));
        });
    });
}

void MainWindow::openSeries()
{
    beforeProgramming([this] {
        // An unsaved document has an empty path, so the base name passed on is empty.
        const QString name = defaultSeriesName(QFileInfo(m_document->path()).completeBaseName(), m_history);
        auto *series =
            new SeriesWindow(m_configuration, m_history, m_session->log(), m_session->portNumber(), name,
                             m_document->fileName(), this);
        series->setAttribute(Qt::WA_DeleteOnClose);
        series->open();
    });
}

void MainWindow::beforeProgramming(const std::function<void()> &program)
{
    // The document's doubts and the findings of checkConfiguration are joined into one list for
    // the question.
    askBeforeProgramming(this, m_configuration.values(), m_document->doubts() + checkConfiguration(m_configuration.values()),
                         program);
}

void MainWindow::showLog()
{
    // Made once on first use and reused; later calls only bring it forward.
    if (!m_logWindow)
        m_logWindow = new LogWindow(m_session->log(), this);
    m_logWindow->bringForward();
}

void MainWindow::showHistory()
{
    if (!m_historyWindow) {
        m_historyWindow = new HistoryWindow(m_history, this);
        // Connected once, when the window is made, so repeated calls do not connect it twice.
        connect(m_historyWindow, &HistoryWindow::openRequested, m_fileCommands, &WindowFiles::openHistoryEntry);
    }
    m_historyWindow->bringForward();
}

void MainWindow::readModule()
{
    const auto read = [this] {
        m_workflow->read([this](const OperationReport &report) {
            // Only a read that brought settings records moves the subscriber editor back to the
            // first subscriber.
            if (report.settingsRecords)
                showFirstSubscriber();
        });
    };
    // A read refused as busy replaces nothing, so there is nothing to ask.
    if (m_session->isBusy())
        read();
    else
        m_fileCommands->askToSaveChanges(read);
}

void MainWindow::endProgram() { close(); }

void MainWindow::undo() { m_editHistory->undo(); }

void MainWindow::redo() { m_editHistory->redo(); }

void MainWindow::showMessage(MessageIcon icon, const QString &title, const QString &text)
{
    // Kept so that showReport and the quit guard can see which box is the latest.
    m_lastMessage = openMessageBox(this, messageBoxIcon(icon), title, text);
}

void MainWindow::showReport(const OperationReport &report)
{
    // Comparing against the box from before tells whether the report opened a new one; if it
    // opened none, no port line is added.
    const QMessageBox *before = m_lastMessage.data();
    showReportMessage(report);
    // Below the message, whose own words stay as they are: which port it is about.
    if (m_lastMessage && m_lastMessage.data() != before)
        m_lastMessage->setInformativeText(QStringLiteral("Port COM%1").arg(m_session->portNumber()));
}

void MainWindow::showReportMessage(const OperationReport &report)
{
    // The result stands; that the history could not keep it is said all the same.
    if (historyNotKept(report))
        setStatus(historyNotKeptStatus(report, m_history.folder()));
    // A report that carries a verification gets the verification message; any other gets the plain
    // closing one.
    const ClosingMessage message = report.verification ? verifiedProgrammingMessage(report) : closingMessage(report);
    // An empty text means the outcome needs no box.
    if (!message.text.isEmpty())
        showMessage(message.icon, message.title, message.text);
}

void MainWindow::setStatus(const QString &text) { m_statusLine->setText(text); }

void MainWindow::setPortIndicator(bool open)
{
    // Exactly one of the two lamps is visible at a time.
    m_greenIndicator->setVisible(open);
    m_redIndicator->setVisible(!open);
}

void MainWindow::setBusy(bool busy) { showBusy(*m_progress, busy); }

void MainWindow::setProgress(const OperationProgress &progress) { showProgress(*m_progress, progress); }

void MainWindow::askAccessPassword(std::function<void(std::optional<QString>)> done)
{
    PasswordDialog::ask(this, std::move(done));
}

void MainWindow::showFirstSubscriber() { m_subscribers->showFirstSubscriber(); }

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The quit guard is asked first; when it refuses, nothing else is asked.
    if (!m_quitGuard->allowsClosing()) {
        event->ignore();
        return;
    }
    // The question's callback sets m_endConfirmed and calls close() again, which then skips the
    // question; declining leaves the window open.
    if (!m_endConfirmed && m_configuration.isModified()) {
        event->ignore();
        m_fileCommands->askToSaveChanges([this] {
            m_endConfirmed = true;
            close();
        });
        return;
    }
    // The session is abandoned and the log window closed only once closing is certain.
    m_session->abandon();
    if (m_logWindow)
        m_logWindow->close();
    event->accept();
}

bool MainWindow::restoreUnsaved(const RecoveryCopy &copy)
{
    // The file as it is on disk first, where undo stops; the restored edits are one step above it.
    const std::optional<QByteArray> onDisk =
        copy.filePath.isEmpty() ? std::nullopt : readSettingsFile(copy.filePath);
    // With no file path, or a file that cannot be read, empty bytes become the base below the
    // restored edits.
    m_document->openUnsaved(copy.filePath, onDisk.value_or(QByteArray()));
    // The undo floor is set on the file as it is on disk.
    m_editHistory->startHere();
    m_document->openUnsaved(copy.filePath, copy.settings);
    // The restored settings become one undoable step above that floor.
    m_editHistory->recordStepWith({}, {});
    showFirstSubscriber();
    // The result of saving a recovery copy at once is what the caller receives.
    return m_recoveryKeeper->keepNow();
}

void MainWindow::showTitle()
{
    const QString title = m_document->path().isEmpty() ? InitialTitle : FileTitlePrefix + m_document->fileName();
    // A modified file shows as "*" followed by the prefix and the file name.
    setWindowTitle(m_configuration.isModified() ? UnsavedMark + title : title);
}

SheetFacts MainWindow::sheetFacts(bool showSecrets) const
{
    SheetFacts facts;
    // The sheet carries the time it was made, the port and the file name.
    facts.printedAt = QDateTime::currentDateTime();
    facts.portNumber = m_setup.portNumber;
    facts.fileTitle = m_document->fileName();
    // Verification facts are filled only when the document holds a verification; otherwise they
    // keep their defaults.
    if (const std::optional<SettingsDocument::Verification> verified = m_document->verification()) {
        facts.verifiedAt = verified->at;
        facts.differencesFound = verified->differencesFound;
    }
    facts.showSecrets = showSecrets;
    return facts;
}

// Written to the status bar on every setSetup, so it always shows the port in use.
void MainWindow::showPortNumber() { m_statusBar->showMessage(QStringLiteral("Port COM: %1").arg(m_setup.portNumber)); }

} // namespace velmaro
