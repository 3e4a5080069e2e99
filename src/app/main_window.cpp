#include "main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextDocument>
#include <utility>

#include "config/help_texts.h"
#include "config/settings_file.h"
#include "edit_history.h"
#include "editors/basic_settings_editor.h"
#include "editors/control_factory.h"
#include "editors/layout_units.h"
#include "editors/reaction_editor.h"
#include "editors/special_functions_editor.h"
#include "editors/subscriber_editor.h"
#include "editors/test_times_editor.h"
#include "handover_sheet.h"
#include "help_tooltips.h"
#include "link/communication_log.h"
#include "link/module_session.h"
#include "link/module_workflow.h"
#include "link/stored_fields.h"
#include "windows/about_window.h"
#include "windows/history_window.h"
#include "windows/compare_dialog.h"
#include "windows/findings_dialog.h"
#include "windows/log_window.h"
#include "windows/message_box.h"
#include "windows/new_password_dialog.h"
#include "windows/password_dialog.h"
#include "windows/port_settings_dialog.h"
#include "windows/sheet_options_dialog.h"
#include "windows/signal_window.h"

namespace velmaro {

namespace {

const QString InitialTitle = QStringLiteral("Velmaro  mini");
const QString FileTitlePrefix = QStringLiteral("VELMARO   |plik: ");
const QString UnsavedMark = QStringLiteral("*");
const QString SettingsFileFilter = QStringLiteral("Plik ustawień (*.ust)");
const QString PdfFileFilter = QStringLiteral("Dokument PDF (*.pdf)");
constexpr int ClientWidth = 13095;
constexpr int ClientHeight = 8670;
constexpr int StatusBarHeight = 375;
constexpr int WindowFontPixels = 11;

QLabel *addIndicator(QWidget *box, const char *name, const QString &colour)
{
    constexpr int Diameter = 11;
    auto *indicator = new QLabel(box);
    indicator->setObjectName(QLatin1String(name));
    indicator->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid #404040; border-radius: %2px;").arg(colour).arg(Diameter / 2));
    indicator->setGeometry((box->width() - Diameter) / 2, (box->height() - Diameter) / 2, Diameter, Diameter);
    return indicator;
}

QMessageBox::Icon messageBoxIcon(MessageIcon icon)
{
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

MainWindow::MainWindow(const FileLocations &files, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_files(files),
      m_session(std::make_unique<ModuleSession>(m_configuration, *this)),
      m_workflow(std::make_unique<ModuleWorkflow>(*m_session, m_history, *this)),
      m_document(std::make_unique<SettingsDocument>(m_configuration, m_history))
{
    setObjectName(QStringLiteral("Form1"));
    showTitle();
    // The help is read with the manual or another program in front.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The fixed layout was made for a small, narrow 8-point face.
    QFont small = font();
    small.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("MS Sans Serif"),
                       QStringLiteral("DejaVu Sans Condensed"), small.family()});
    small.setPixelSize(WindowFontPixels);
    setFont(small);
    auto *client = new QWidget(this);
    client->setFixedSize(pixels(ClientWidth), pixels(ClientHeight));
    setCentralWidget(client);

    createFrames();
    createStatusArea();
    createMenus();
    chooseOpenPath = [this](const PathChosen &chosen) { chooseFile(false, chosen); };
    chooseSavePath = [this](const PathChosen &chosen) { chooseFile(true, chosen); };
    startUp();
    // Made after start-up: the defaults it sets are no step to undo.
    m_editHistory = std::make_unique<EditHistory>(m_configuration, this);
    connect(&m_editHistory->stack(), &QUndoStack::canUndoChanged, m_undoCommand, &QAction::setEnabled);
    connect(&m_editHistory->stack(), &QUndoStack::canRedoChanged, m_redoCommand, &QAction::setEnabled);
    connect(&m_configuration, &Configuration::modifiedChanged, this, &MainWindow::showTitle);
    connect(m_document.get(), &SettingsDocument::pathChanged, this, [this] {
        if (!m_document->path().isEmpty())
            m_lastFolder = QFileInfo(m_document->path()).absolutePath();
        showTitle();
    });

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    move(screen()->availableGeometry().center() - rect().center());
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::setSetup(const SetupValues &values)
{
    m_setup = values;
    m_session->setPortNumber(values.portNumber);
    showPortNumber();
}

void MainWindow::createFrames()
{
    QWidget *client = centralWidget();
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

    connect(addButton(client, "Command3", QStringLiteral("Logi"), twipRect(10920, 7920, 855, 375)),
            &QPushButton::clicked, this, &MainWindow::showLog);
    connect(addButton(client, "Command1", QStringLiteral("Zakończ"), twipRect(11880, 7920, 1095, 375)),
            &QPushButton::clicked, this, &MainWindow::endProgram);
    connect(m_basicSettings, &BasicSettingsEditor::sendPinRequested, m_session.get(), &ModuleSession::sendPin);
    connect(m_basicSettings, &BasicSettingsEditor::readClockRequested, m_session.get(), &ModuleSession::readModuleClock);
}

void MainWindow::createStatusArea()
{
    QWidget *client = centralWidget();
    m_statusLine = new QLabel(client);
    m_statusLine->setObjectName(QStringLiteral("Label25"));
    m_statusLine->setGeometry(twipRect(0, 8040, 4455, 255));
    QFont bold = m_statusLine->font();
    bold.setBold(true);
    m_statusLine->setFont(bold);

    m_statusBar = new QStatusBar(client);
    m_statusBar->setObjectName(QStringLiteral("Status1"));
    m_statusBar->setSizeGripEnabled(false);
    m_statusBar->setGeometry(twipRect(0, ClientHeight - StatusBarHeight, ClientWidth, StatusBarHeight));

    // The indicators and the progress bar stand over the status bar.
    auto *indicatorBox = new QFrame(client);
    indicatorBox->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    indicatorBox->setGeometry(twipRect(1560, 8400, 735, 255));
    m_redIndicator = addIndicator(indicatorBox, "LedRon", QStringLiteral("#e01010"));
    m_greenIndicator = addIndicator(indicatorBox, "LedGon", QStringLiteral("#10c010"));

    m_progress = new QProgressBar(client);
    m_progress->setObjectName(QStringLiteral("Bar1"));
    m_progress->setGeometry(twipRect(2400, 8400, 10575, 255));
    m_progress->setTextVisible(false);
}

void MainWindow::createMenus()
{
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

    // The key names in the captions are plain text: the keys are handled by
    // the window itself, wherever the focus is.
    QMenu *file = addMenu("plik", QStringLiteral("&Plik"));
    connect(addCommand(file, "noweust", QStringLiteral("Nowe ustawienia")), &QAction::triggered, this,
            &MainWindow::newSettings);
    connect(addCommand(file, "odczytust", QStringLiteral("Odczytaj ustawienia    Ctrl+O")), &QAction::triggered, this,
            &MainWindow::loadSettings);
    connect(addCommand(file, "zapiszust", QStringLiteral("Zapisz ustawienia        Ctrl+S")), &QAction::triggered,
            this, &MainWindow::saveSettings);
    connect(addCommand(file, "zapiszustjako", QStringLiteral("Zapisz ustawienia jako...")), &QAction::triggered, this,
            &MainWindow::saveSettingsAs);
    connect(addCommand(file, "historia", QStringLiteral("Historia")), &QAction::triggered, this,
            &MainWindow::showHistory);
    connect(addCommand(file, "drukuj", QStringLiteral("Drukuj")), &QAction::triggered, this, &MainWindow::printSheet);
    connect(addCommand(file, "eksportpdf", QStringLiteral("Eksportuj do PDF")), &QAction::triggered, this,
            &MainWindow::exportSheetPdf);
    connect(addCommand(file, "ustawienia", QStringLiteral("Ustawienia portu")), &QAction::triggered, this,
            &MainWindow::openPortSettings);
    connect(addCommand(file, "zakoncz", QStringLiteral("Zakończ                       Ctrl+Q")), &QAction::triggered,
            this, &MainWindow::endProgram);

    QMenu *edit = addMenu("edycja", QStringLiteral("&Edycja"));
    m_undoCommand = addCommand(edit, "cofnij", QStringLiteral("Cofnij        Ctrl+Z"));
    connect(m_undoCommand, &QAction::triggered, this, &MainWindow::undo);
    m_redoCommand = addCommand(edit, "ponow", QStringLiteral("Ponów         Ctrl+Y"));
    connect(m_redoCommand, &QAction::triggered, this, &MainWindow::redo);
    m_undoCommand->setEnabled(false);
    m_redoCommand->setEnabled(false);

    QMenu *module = addMenu("progg", QStringLiteral("P&rogramowanie"));
    connect(addCommand(module, "odczyt", QStringLiteral("Odczyt                  Ctrl+R")), &QAction::triggered,
            this, &MainWindow::readModule);
    connect(addCommand(module, "prog", QStringLiteral("Programowanie     Ctrl+W")), &QAction::triggered,
            this, &MainWindow::programModule);
    connect(addCommand(module, "progspr", QStringLiteral("Programuj i sprawdź     Ctrl+Shift+W")),
            &QAction::triggered, this, &MainWindow::programAndVerify);
    connect(addCommand(module, "ustawczas", QStringLiteral("Ustaw czas")), &QAction::triggered, this,
            [this] { m_session->setModuleClock(); });

    QMenu *tools = addMenu("narzedzia", QStringLiteral("&Narzędzia"));
    connect(addCommand(tools, "pwr", QStringLiteral("Siła sygnału GSM")), &QAction::triggered, this,
            &MainWindow::openSignalWindow);
    connect(addCommand(tools, "porownaj", QStringLiteral("Porównaj...")), &QAction::triggered, this,
            &MainWindow::openCompare);

    QMenu *help = addMenu("pomoc", QStringLiteral("P&omoc"));
    connect(addCommand(help, "oprogramie", QStringLiteral("O programie")), &QAction::triggered, this,
            &MainWindow::openAbout);
}

void MainWindow::startUp()
{
    setPortIndicator(false);
    m_specialFunctions->hideUnofferedControls();
    attachHelpTexts(this, readHelpTexts(m_files.helpTexts()));
    m_configuration.resetToDefaults();
    m_files.prepareSetupFile();
    setSetup(readSetupFile(m_files.setupFileToRead(), m_setup));
    m_progress->hide();
}

void MainWindow::openPortSettings()
{
    auto *dialog = new PortSettingsDialog(m_setup, m_files.setupFile(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &PortSettingsDialog::portChosen, this, &MainWindow::setSetup);
    dialog->open();
}

void MainWindow::openSignalWindow()
{
    auto *window = new SignalWindow(*m_session, m_setup.signalScale, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QDialog::finished, this, [this] { setStatus(QString()); });
    window->open();
}

void MainWindow::openAbout()
{
    auto *window = new AboutWindow(m_setup.manualBaseAddress, m_files, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open();
}

void MainWindow::askToSaveChanges(const std::function<void()> &proceed)
{
    if (!m_configuration.isModified()) {
        proceed();
        return;
    }
    auto *question = new QMessageBox(QMessageBox::Question, QStringLiteral("Velmaro"), QStringLiteral("Zapisać zmiany?"),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->button(QMessageBox::Yes)->setText(QStringLiteral("Tak"));
    question->button(QMessageBox::No)->setText(QStringLiteral("Nie"));
    question->button(QMessageBox::Cancel)->setText(QStringLiteral("Anuluj"));
    question->setDefaultButton(QMessageBox::Yes);
    question->setEscapeButton(QMessageBox::Cancel);
    connect(question, &QMessageBox::finished, this, [this, question, proceed] {
        const QMessageBox::StandardButton answer = question->standardButton(question->clickedButton());
        if (answer == QMessageBox::Yes)
            saveThen(proceed);
        else if (answer == QMessageBox::No)
            proceed();
    });
    question->open();
}

void MainWindow::newSettings()
{
    askToSaveChanges([this] { recordFileStep([this] { m_document->startUntitled(); }); });
}

void MainWindow::loadSettings()
{
    askToSaveChanges([this] {
        chooseOpenPath([this](const QString &path) {
            const auto content = readSettingsFile(path);
            if (!content) {
                showMessage(MessageIcon::Warning, QStringLiteral("Velmaro"),
                            QStringLiteral("Błąd przy otwieraniu pliku!"));
                return;
            }
            const QList<Finding> doubts = sniffSettingsFile(*content);
            const auto open = [this, path, content = *content, doubts] { openSettings(path, content, doubts); };
            if (doubts.isEmpty())
                open();
            else
                askToOpenAnyway(doubts, open);
        });
    });
}

void MainWindow::openSettings(const QString &path, const QByteArray &content, const QList<Finding> &doubts)
{
    recordFileStep([this, path, content, doubts] {
        m_document->open(path, content, doubts);
        showFirstSubscriber();
    });
}

void MainWindow::recordFileStep(const std::function<void()> &step)
{
    const SettingsDocument::State before = m_document->state();
    step();
    m_editHistory->recordStepWith([this, before] { m_document->restore(before); },
                                  [this, after = m_document->state()] { m_document->restore(after); });
}

void MainWindow::askToOpenAnyway(const QList<Finding> &doubts, const std::function<void()> &open)
{
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Velmaro"),
                                QStringLiteral("Plik nie wygląda na plik ustawień. Otworzyć mimo to?"),
                                QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QStringList reasons;
    for (const Finding &doubt : doubts)
        reasons << doubt.explanation;
    box->setInformativeText(reasons.join(u'\n'));
    QPushButton *yes = box->addButton(QStringLiteral("Tak"), QMessageBox::YesRole);
    box->setDefaultButton(box->addButton(QStringLiteral("Nie"), QMessageBox::NoRole));
    connect(box, &QMessageBox::finished, this, [box, yes, open] {
        if (box->clickedButton() == yes)
            open();
    });
    box->open();
}

void MainWindow::programModule()
{
    beforeProgramming([this] { m_workflow->program(); });
}

void MainWindow::openCompare()
{
    using Loaded = CompareDialog::Loaded;
    QList<CompareDialog::Source> sources{
        {QStringLiteral("Ustawienia na ekranie"), [this](const Loaded &loaded) { loaded(m_configuration.values()); }},
        {QStringLiteral("Plik ustawień..."),
         [this](const Loaded &loaded) {
             chooseOpenPath([loaded](const QString &path) { loaded(readFreshSettings(path)); });
         }},
        {QStringLiteral("Moduł (odczyt)"),
         [this](const Loaded &loaded) {
             m_workflow->readAside(std::nullopt, [loaded](const OperationReport &report) {
                 loaded(report.confirmed() ? report.settings : std::nullopt);
             });
         }},
    };
    constexpr int OfferedHistoryEntries = 20;
    for (const HistoryEntry &entry : m_history.entries().mid(0, OfferedHistoryEntries)) {
        sources.append({QStringLiteral("Historia: %1 – %2")
                            .arg(entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), historyKindName(entry.kind)),
                        [entry](const Loaded &loaded) {
                            const auto content = ModuleHistory::content(entry);
                            loaded(content ? std::optional<ModuleConfig>(freshSettings(*content)) : std::nullopt);
                        }});
    }
    (new CompareDialog(this, sources))->open();
}

void MainWindow::programAndVerify()
{
    beforeProgramming([this] {
        m_workflow->programAndVerify([this](const OperationReport &report) {
            // The sheet speaks of the settings sent, which are still on screen unless edited since.
            if (report.verification && report.verification->outcome == ModuleSession::Outcome::Confirmed
                && report.settings == m_configuration.values())
                noteVerification(int(report.verification->differences.size()));
        });
    });
}

void MainWindow::beforeProgramming(const std::function<void()> &program)
{
    const auto confirmPassword = [this, program] {
        const QString newPassword = m_configuration.values().modulePassword;
        if (newPassword.isEmpty()) {
            program();
            return;
        }
        NewPasswordDialog::ask(this, newPassword, [program](bool confirmed) {
            if (confirmed)
                program();
        });
    };
    const QList<Finding> findings = m_document->doubts() + checkConfiguration(m_configuration.values());
    if (findings.isEmpty()) {
        confirmPassword();
        return;
    }
    FindingsDialog::ask(this, findings, [confirmPassword](bool goOn) {
        if (goOn)
            confirmPassword();
    });
}

void MainWindow::saveSettings() { saveThen({}); }

void MainWindow::saveSettingsAs() { saveAsThen({}); }

void MainWindow::saveThen(const std::function<void()> &saved)
{
    if (m_document->needsName())
        saveAsThen(saved);
    else
        writeSettingsFile(saved);
}

void MainWindow::saveAsThen(const std::function<void()> &saved)
{
    chooseSavePath([this, saved](const QString &path) {
        m_document->setPath(path);
        writeSettingsFile(saved);
    });
}

void MainWindow::showLog()
{
    if (!m_logWindow)
        m_logWindow = new LogWindow(m_session->log(), this);
    m_logWindow->bringForward();
}

void MainWindow::showHistory()
{
    if (!m_historyWindow) {
        m_historyWindow = new HistoryWindow(m_history, this);
        connect(m_historyWindow, &HistoryWindow::openRequested, this, &MainWindow::openHistoryEntry);
    }
    m_historyWindow->bringForward();
}

void MainWindow::readModule()
{
    const auto read = [this] { m_workflow->read(); };
    // A read refused as busy replaces nothing, so there is nothing to ask.
    if (m_session->isBusy())
        read();
    else
        askToSaveChanges(read);
}


void MainWindow::printSheet()
{
    SheetOptionsDialog::ask(this, [this](std::optional<bool> showSecrets) {
        if (!showSecrets)
            return;
        if (!m_printer) {
            m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            m_printer->setPageLayout(handoverSheetPageLayout());
        }
        auto *dialog = new QPrintDialog(m_printer.get(), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QDialog::accepted, this, [this, secrets = *showSecrets] {
            const std::unique_ptr<QTextDocument> sheet = handoverSheetDocument(m_configuration.values(), sheetFacts(secrets));
            printHandoverSheet(*sheet, *m_printer);
        });
        dialog->open();
    });
}

void MainWindow::exportSheetPdf()
{
    SheetOptionsDialog::ask(this, [this](std::optional<bool> showSecrets) {
        if (!showSecrets)
            return;
        // Beside the settings file, named after it, when there is one; else
        // among the user's documents (the program's own folder may be read-only).
        const QFileInfo settingsFile(m_document->path());
        const QString suggested = m_document->path().isEmpty()
            ? QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                  .filePath(QStringLiteral("karta_przekazania.pdf"))
            : settingsFile.dir().filePath(settingsFile.completeBaseName() + QStringLiteral(".pdf"));
        auto *dialog = new QFileDialog(this, QStringLiteral("Eksportuj do PDF"), suggested, PdfFileFilter);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDefaultSuffix(QStringLiteral("pdf"));
        connect(dialog, &QFileDialog::fileSelected, this,
                [this, secrets = *showSecrets](const QString &path) { writeSheetPdf(path, secrets); });
        dialog->open();
    });
}

void MainWindow::noteVerification(int differencesFound)
{
    m_verifiedValues = m_configuration.values();
    m_verifiedAt = QDateTime::currentDateTime();
    m_differencesFound = differencesFound;
}

void MainWindow::endProgram() { close(); }

void MainWindow::undo() { m_editHistory->undo(); }

void MainWindow::redo() { m_editHistory->redo(); }

void MainWindow::showMessage(MessageIcon icon, const QString &title, const QString &text)
{
    openMessageBox(this, messageBoxIcon(icon), title, text);
}

void MainWindow::showReport(const OperationReport &report)
{
    if (!report.verification) {
        UserInterface::showReport(report);
        return;
    }
    const OperationReport::Verification &verification = *report.verification;
    QStringList lines{report.message, QString()};
    MessageIcon icon = MessageIcon::Information;
    if (verification.outcome != ModuleSession::Outcome::Confirmed) {
        lines << QStringLiteral("Nie można sprawdzić modułu: ") + verification.message;
        icon = verification.icon == MessageIcon::Information ? MessageIcon::Warning : verification.icon;
    } else {
        lines << verificationSummary(verification.differences);
        if (!verification.differences.isEmpty()) {
            icon = MessageIcon::Warning;
            lines << QString();
        }
        for (const Difference &difference : verification.differences)
            lines << QStringLiteral("%1: wysłano „%2”, moduł zawiera „%3”")
                         .arg(difference.field, difference.before, difference.after);
    }
    showMessage(icon, report.title, lines.join(u'\n'));
}

void MainWindow::setStatus(const QString &text) { m_statusLine->setText(text); }

void MainWindow::setPortIndicator(bool open)
{
    m_greenIndicator->setVisible(open);
    m_redIndicator->setVisible(!open);
}

void MainWindow::setProgressVisible(bool visible) { m_progress->setVisible(visible); }

void MainWindow::setProgressMaximum(int maximum) { m_progress->setMaximum(maximum); }

void MainWindow::setProgressValue(int value) { m_progress->setValue(value); }

void MainWindow::askAccessPassword(std::function<void(std::optional<QString>)> done)
{
    PasswordDialog::ask(this, std::move(done));
}

void MainWindow::showFirstSubscriber() { m_subscribers->showFirstSubscriber(); }

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A key press is offered to the focused control first and then to its
    // parents; acting on its first delivery acts once per press.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        const QWidget *focused = QApplication::focusWidget();
        const bool firstDelivery = focused ? widget == focused : widget == this;
        const Qt::KeyboardModifiers held = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        const bool shortcut = firstDelivery && widget->window() == this && held == Qt::ControlModifier;
        // A text field's own undo would fight the window's: these two are the window's alone.
        if (shortcut && (key->key() == Qt::Key_Z || key->key() == Qt::Key_Y)) {
            if (key->key() == Qt::Key_Z)
                undo();
            else
                redo();
            return true;
        }
        if (shortcut && !key->isAutoRepeat())
            runShortcut(key->key());
        const bool withShift = firstDelivery && widget->window() == this
            && held == (Qt::ControlModifier | Qt::ShiftModifier) && !key->isAutoRepeat();
        if (withShift && key->key() == Qt::Key_W)
            programAndVerify();
    }
    // Never consumed: the focused control still gets the key.
    return false;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_endConfirmed && m_configuration.isModified()) {
        event->ignore();
        askToSaveChanges([this] {
            m_endConfirmed = true;
            close();
        });
        return;
    }
    m_session->abandon();
    if (m_logWindow)
        m_logWindow->close();
    event->accept();
}

void MainWindow::runShortcut(int key)
{
    switch (key) {
    case Qt::Key_L:
        showLog();
        break;
    case Qt::Key_O:
        loadSettings();
        break;
    case Qt::Key_Q:
        endProgram();
        break;
    case Qt::Key_R:
        readModule();
        break;
    case Qt::Key_S:
        saveSettings();
        break;
    case Qt::Key_W:
        programModule();
        break;
    default:
        break;
    }
}

void MainWindow::chooseFile(bool forSaving, const PathChosen &chosen)
{
    auto *dialog = new QFileDialog(this, forSaving ? QStringLiteral("Zapisz ustawienia jako") : QStringLiteral("Odczytaj ustawienia"),
                                   lastFolder(), SettingsFileFilter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    connect(dialog, &QFileDialog::fileSelected, this, chosen);
    dialog->open();
}

// The folder of the file last loaded or saved; the documents folder before that.
QString MainWindow::lastFolder() const
{
    return m_lastFolder.isEmpty() ? FileLocations::documentsFolder() : m_lastFolder;
}

// The file a save replaces goes into the history first, so that it can be
// brought back; when that cannot be done, the user decides. saved runs once
// the file is written.
void MainWindow::writeSettingsFile(const std::function<void()> &saved)
{
    tellSaveResult(m_document->save(), saved);
}

void MainWindow::writeWithoutBackup(const std::function<void()> &saved)
{
    tellSaveResult(m_document->save(true), saved);
}

// When the file a save replaces cannot be kept in the history, the user decides.
void MainWindow::tellSaveResult(SaveResult result, const std::function<void()> &saved)
{
    switch (result) {
    case SaveResult::Saved:
        if (saved)
            saved();
        break;
    case SaveResult::BackupFailed:
        openYesNoQuestion(this, QStringLiteral("Velmaro"),
                          QStringLiteral("Nie można zachować poprzedniej wersji pliku w historii!\nZapisać mimo to?"),
                          [this, saved] { writeWithoutBackup(saved); });
        break;
    case SaveResult::WriteFailed:
        showMessage(MessageIcon::Warning, QStringLiteral("Velmaro"), QStringLiteral("Błąd zapisu pliku!"));
        break;
    }
}

void MainWindow::showTitle()
{
    const QString title = m_document->path().isEmpty() ? InitialTitle : FileTitlePrefix + m_document->fileName();
    setWindowTitle(m_configuration.isModified() ? UnsavedMark + title : title);
}

void MainWindow::openHistoryEntry(const HistoryEntry &entry)
{
    askToSaveChanges([this, entry] {
        if (!ModuleHistory::load(entry, m_configuration)) {
            showMessage(MessageIcon::Warning, QStringLiteral("Velmaro"), QStringLiteral("Błąd przy otwieraniu pliku!"));
            return;
        }
        showFirstSubscriber();
    });
}

SheetFacts MainWindow::sheetFacts(bool showSecrets) const
{
    SheetFacts facts;
    facts.printedAt = QDateTime::currentDateTime();
    facts.portNumber = m_setup.portNumber;
    facts.fileTitle = m_document->fileName();
    if (m_verifiedValues && *m_verifiedValues == m_configuration.values()) {
        facts.verifiedAt = m_verifiedAt;
        facts.differencesFound = m_differencesFound;
    }
    facts.showSecrets = showSecrets;
    return facts;
}

void MainWindow::writeSheetPdf(const QString &path, bool showSecrets)
{
    const std::unique_ptr<QTextDocument> sheet = handoverSheetDocument(m_configuration.values(), sheetFacts(showSecrets));
    if (writeHandoverSheetPdf(*sheet, path))
        setStatus(QStringLiteral("Zapisano kartę przekazania: ") + QFileInfo(path).fileName());
    else
        showMessage(MessageIcon::Warning, QStringLiteral("Velmaro"), QStringLiteral("Błąd zapisu pliku PDF!"));
}

void MainWindow::showPortNumber() { m_statusBar->showMessage(QStringLiteral("Port COM: %1").arg(m_setup.portNumber)); }

} // namespace velmaro
