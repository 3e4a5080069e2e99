/*
 * Exercises the main window through Fixture, a MainWindowFixture placed in its own program folder.
 * Its open and save choosers are replaced by answers the test sets beforehand, and each call to
 * them is counted. The tests cover the start state, menu captions and mnemonics, keyboard
 * shortcuts, the log window, saving and loading settings files, and help-file tooltips. They also
 * run operations against an Emulator on a numbered port inside a PortsFolder, check the
 * unsaved-changes mark in the title and the save question before guarded commands, and exercise
 * undo and redo. Many checks compare fieldsOf snapshots, so a mismatch names the first differing
 * settings line or grid cell.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <functional>

#include "app/window_files.h"
#include "app/help_tooltips.h"
#include "app/main_window.h"
#include "config/settings_file.h"
#include "line/communication_log.h"
#include "operations/module_session.h"
#include "support/emulator.h"
#include "support/main_window_fixture.h"
#include "support/ports_folder.h"
#include "support/user_input.h"
#include "windows/log_window.h"
#include "windows/password_dialog.h"

using namespace velmaro;

namespace {

// The title shown while no settings file is current. The two spaces are part of the expected text.
const QString InitialTitle = QStringLiteral("Velmaro  mini");
// The title prefix once a settings file is current. The file name follows it, and a leading '*' is
// added while there are unsaved changes.
const QString FileTitle = QStringLiteral("VELMARO   |plik: ");

// Counts the presses of S that reach a control.
class KeySpy : public QObject {
public:
    // Counts S key presses delivered to the filtered control, whatever the modifiers.
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_S)
            ++presses;
        // Returning false lets the event go on to the control, so the spy only watches.
        return false;
    }
};

// The main window of a program in a folder of its own (with the help file
// and "setup.txt" given), its file dialogs answered by the test.
struct Fixture : MainWindowFixture {
    QString openAnswer;  // empty: the dialog is cancelled
    // As with openAnswer, an empty value leaves the save dialog cancelled.
    QString saveAnswer;
    // These counts rise on every chooser call, including calls whose answer cancels the dialog.
    int openAsked = 0;
    int saveAsked = 0;

    explicit Fixture(const QByteArray &helpFile = {}, const QByteArray &setupFile = {})
        : MainWindowFixture(programFiles(setupFile, helpFile))
    {
        // chosen is called only with a non-empty answer. Leaving it uncalled is how a cancelled
        // dialog looks to the window.
        window->files().chooseOpenPath = [this](const WindowFiles::PathChosen &chosen) {
            ++openAsked;
            if (!openAnswer.isEmpty())
                chosen(openAnswer);
        };
        window->files().chooseSavePath = [this](const WindowFiles::PathChosen &chosen) {
            ++saveAsked;
            if (!saveAnswer.isEmpty())
                chosen(saveAnswer);
        };
        show();
        // The focus starts in Text5, so key presses go to an edit field as they would while the
        // user types.
        control<QLineEdit>(QStringLiteral("Text5"))->setFocus();
    }

    QAction *command(const char *name) const { return control<QAction>(QLatin1String(name)); }

    // Only a visible box counts, because boxes that were closed can remain as children of the
    // window.
    QMessageBox *messageBox() const
    {
        for (QMessageBox *box : window->findChildren<QMessageBox *>()) {
            if (box->isVisible())
                return box;
        }
        return nullptr;
    }

    // The one warning the window shows, with its title "Velmaro".
    void verifyWarning(const QString &text) const
    {
        QMessageBox *box = messageBox();
        QVERIFY(box);
        QCOMPARE(box->text(), text);
        QCOMPARE(box->windowTitle(), QStringLiteral("Velmaro"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
    }

    // As with messageBox, only a visible dialog counts.
    PasswordDialog *passwordDialog() const
    {
        for (PasswordDialog *dialog : window->findChildren<PasswordDialog *>()) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    const ModuleConfig &values() const { return window->configuration().values(); }

    // Types the module's password into its dialog and confirms it; false
    // when no dialog asks.
    bool giveAccessPassword() const
    {
        PasswordDialog *password = passwordDialog();
        if (!password)
            return false;
        // 1234 is the password typed for the module in these tests.
        QTest::keyClicks(password->findChild<QLineEdit *>(QStringLiteral("Text1")), QStringLiteral("1234"));
        QTest::mouseClick(password->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
        return true;
    }

    void clickGridRow(int row) const
    {
        auto *grid = control<QTableView>(QStringLiteral("Grid1"));
        // Rows are counted from 1 here and the model counts from 0, hence row - 1. Column 1 is the
        // cell that gets clicked.
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Clicks the button of that caption in the open "Zapisać zmiany?"
    // question; false when no such question is open.
    bool answerSaveQuestion(const QString &caption) const
    {
        // The question is modal, so it is found as the active modal widget. Its text is then
        // checked so that no other modal box is answered by mistake.
        auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        return question && question->text() == QStringLiteral("Zapisać zmiany?") && answerOpenQuestion(caption);
    }

    QByteArray fileContent(const QString &name) const
    {
        QFile file(folder.filePath(name));
        // Returns an empty array when the file cannot be opened, which tests use to check that
        // nothing was written.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A settings file in the folder for the open dialog to give.
    void prepareFile(const QString &name, const std::function<void(Configuration &)> &fill) const
    {
        // A fresh Configuration holds the defaults. fill edits it, and saveSettingsFile writes it
        // into the folder; a failed write fails the test.
        Configuration prepared;
        fill(prepared);
        QVERIFY(saveSettingsFile(prepared.values(), folder.filePath(name)));
    }
};

// Every field of the configuration and every grid cell, one entry each, so
// that a comparison names the first field that differs.
QStringList fieldsOf(const Configuration &configuration)
{
    QStringList fields;
    // The encoded settings are split at LF and the CR is removed, so each entry is one settings
    // line, numbered from 1.
    const QList<QByteArray> lines = encodeSettings(configuration.values()).split('\n');
    for (int line = 0; line < lines.size(); ++line)
        fields << QStringLiteral("line %1: %2").arg(line + 1).arg(QString::fromLatin1(lines[line]).remove(u'\r'));
    // in5AllDay is listed in addition to the encoded lines, so it is compared too.
    fields << QStringLiteral("in5AllDay: %1").arg(configuration.values().special.in5AllDay);
    for (int row = 1; row <= ReactionRowCount; ++row) {
        // Adds the cells from the event column to the SMS column for each of the ReactionRowCount
        // rows, with rows counted from 1.
        for (int column = ReactionGrid::EventColumn; column <= ReactionGrid::SmsColumn; ++column)
            fields << QStringLiteral("cell %1,%2: %3").arg(row).arg(column).arg(configuration.grid().cell(row, column));
    }
    return fields;
}

QString tooltipText(const QWidget *control)
{
    // Tooltips are rich text. Converting the HTML back to plain text lets tests compare the
    // wording, with line breaks as \n.
    return QTextDocumentFragment::fromHtml(control->toolTip()).toPlainText();
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithDefaultsAndHiddenControls();
    void setupFileGivesPortNumber();
    void menuCaptionsAreExact_data();
    void menuCaptionsAreExact();
    void eachMenuItemHasItsOwnLetter();

    void onlyCtrlAloneActsAndKeyStillArrives_data();
    void onlyCtrlAloneActsAndKeyStillArrives();
    void shortcutsStartTheirCommands_data();
    void shortcutsStartTheirCommands();
    void logWindowIsOneWindowThatDoesNotBlock();
    void endingClosesTheWindow_data();
    void endingClosesTheWindow();

    void saveAsWritesChosenNameAndShortTitleAsksAgain();
    void saveWritesCurrentFileWithoutAsking();
    void loadShowsFileTitleAndFirstSubscriber();
    void newSettingsStartAnUntitledDocument();
    void cancelledDialogsChangeNothing();
    void failedSaveIsReported_data();
    void failedSaveIsReported();
    void fileThatCannotBeOpenedIsReported();

    void helpTextsBecomeTooltips();
    void withoutHelpFileThereAreNoTooltips();
    void longHelpLinesWrapAt240Pixels();
    void helpShowsWhileAnotherWindowIsActive();

    void readingTheClockShowsTheModuleTime();
    void closingDuringAnOperationInterruptsItAndClosesThePort();

    void titleMarksUnsavedChanges();
    void guardedCommandAsksFirst_data();
    void guardedCommandAsksFirst();
    void savingForTheQuestionMustSucceed_data();
    void savingForTheQuestionMustSucceed();
    void readTakesTheModuleSettingsAfterTheQuestion();

    void undoAndRedoTakeWholeSteps_data();
    void undoAndRedoTakeWholeSteps();
    void typingIsOneStepUntilTheFocusMoves();
};

void MainWindowTest::startsWithDefaultsAndHiddenControls()
{
    Fixture fixture;
    MainWindow &window = *fixture.window;

    QCOMPARE(window.objectName(), QStringLiteral("Form1"));
    QCOMPARE(window.windowTitle(), InitialTitle);
    QCOMPARE(fixture.control<QStatusBar>(QStringLiteral("Status1"))->currentMessage(), QStringLiteral("Port COM: 0"));
    QVERIFY(!fixture.control(QStringLiteral("Bar1"))->isVisible());
    QVERIFY(fixture.control(QStringLiteral("LedRon"))->isVisible());
    QVERIFY(!fixture.control(QStringLiteral("LedGon"))->isVisible());
    QVERIFY(fixture.control<QLabel>(QStringLiteral("Label25"))->font().bold());
    QCOMPARE(fixture.control<QTabBar>(QStringLiteral("Tab1"))->currentIndex(), 7);
    QCOMPARE(fixture.control<QLineEdit>(QStringLiteral("Text6"))->text(), QStringLiteral("????"));
    QVERIFY(fixture.command("drukuj")->isEnabled());
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Never taller than its screen: what does not fit scrolls.
    QVERIFY(window.frameGeometry().height() <= window.screen()->availableGeometry().height());

    // Controls hidden at start, listed by object name. QVERIFY2 reports the name that fails.
    for (const char *name : {"Check3", "Combo5", "Combo6", "Combo7", "Combo8", "Text8", "Text9", "UpDown4", "UpDown5"})
        QVERIFY2(!fixture.control(QLatin1String(name))->isVisible(), name);
    for (const char *name : {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text10", "Combo1", "Combo2",
                             "Combo3", "Combo4", "Check1", "Check2", "Check4", "Check5", "Check6_0", "DTPicker1_7",
                             "UpDown1", "UpDown2", "UpDown3", "UpDown6", "Grid1", "Command1", "Command2", "Command3",
                             "Command4"})
        QVERIFY2(fixture.control(QLatin1String(name))->isVisible(), name);
}

void MainWindowTest::setupFileGivesPortNumber()
{
    // setup.txt holds one value per CRLF line: the port number, the signal scale and a quoted
    // address, whose quotes are removed.
    Fixture fixture({}, "7\r\n31\r\n\"http://127.0.0.1:8080\"\r\n");
    QCOMPARE(fixture.control<QStatusBar>(QStringLiteral("Status1"))->currentMessage(), QStringLiteral("Port COM: 7"));
    QCOMPARE(fixture.window->setup().signalScale, 31);
    QCOMPARE(fixture.window->setup().manualBaseAddress, QStringLiteral("http://127.0.0.1:8080"));
    QCOMPARE(fixture.window->session().portNumber(), 7);

    // setSetup replaces the setup while the program runs, and both the status bar and the
    // session's port follow it.
    fixture.window->setSetup({12, 31, QString()});
    QCOMPARE(fixture.control<QStatusBar>(QStringLiteral("Status1"))->currentMessage(), QStringLiteral("Port COM: 12"));
    QCOMPARE(fixture.window->session().portNumber(), 12);
}

void MainWindowTest::menuCaptionsAreExact_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");

    // In a caption, & marks the mnemonic letter, and the text after \t is the shortcut shown at
    // the right of the item.
    QTest::newRow("plik") << "plik" << "&Plik";
    QTest::newRow("noweust") << "noweust" << "&Nowe ustawienia";
    QTest::newRow("odczytust") << "odczytust" << "&Odczytaj ustawienia\tCtrl+O";
    QTest::newRow("zapiszust") << "zapiszust" << "&Zapisz ustawienia\tCtrl+S";
    QTest::newRow("zapiszustjako") << "zapiszustjako" << "Zapisz ustawienia &jako...";
    QTest::newRow("historia") << "historia" << "&Historia";
    QTest::newRow("drukuj") << "drukuj" << "&Drukuj";
    QTest::newRow("eksportpdf") << "eksportpdf" << "&Eksportuj do PDF";
    QTest::newRow("ustawienia") << "ustawienia" << "&Ustawienia portu";
    QTest::newRow("zakoncz") << "zakoncz" << "Za&kończ\tCtrl+Q";
    QTest::newRow("edycja") << "edycja" << "&Edycja";
    QTest::newRow("cofnij") << "cofnij" << "&Cofnij\tCtrl+Z";
    QTest::newRow("ponow") << "ponow" << "&Ponów\tCtrl+Y";
    QTest::newRow("progg") << "progg" << "P&rogramowanie";
    QTest::newRow("odczyt") << "odczyt" << "&Odczyt\tCtrl+R";
    QTest::newRow("prog") << "prog" << "&Programowanie\tCtrl+W";
    QTest::newRow("progspr") << "progspr" << "Programuj i &sprawdź\tCtrl+Shift+W";
    QTest::newRow("ustawczas") << "ustawczas" << "Ustaw &czas";
    QTest::newRow("seria") << "seria" << "Programowanie s&eryjne…";
    QTest::newRow("narzedzia") << "narzedzia" << "&Narzędzia";
    QTest::newRow("pwr") << "pwr" << "&Siła sygnału GSM";
    QTest::newRow("porownaj") << "porownaj" << "Po&równaj...";
    QTest::newRow("pomoc") << "pomoc" << "P&omoc";
    QTest::newRow("oprogramie") << "oprogramie" << "&O programie";
    QTest::newRow("dele") << "dele" << "delete";
    QTest::newRow("usun") << "usun" << "Usuń";
}

void MainWindowTest::menuCaptionsAreExact()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    Fixture fixture;

    QObject *item = fixture.window->findChild<QObject *>(name);
    QVERIFY(item);
    // The name may belong to a menu, whose title is compared, or to an action, whose text is
    // compared.
    if (auto *menu = qobject_cast<QMenu *>(item))
        QCOMPARE(menu->title(), caption);
    else
        QCOMPARE(qobject_cast<QAction *>(item)->text(), caption);
    QVERIFY(fixture.window->findChild<QAction *>(name) || fixture.window->findChild<QMenu *>(name));
}

// Alt and a letter opens a menu, a letter then picks its item: every menu
// and item has its underlined letter, none taken twice in one menu.
void MainWindowTest::eachMenuItemHasItsOwnLetter()
{
    Fixture fixture;
    QStringList clashes;
    // Records any item with no mnemonic, or with a letter already used in the same list.
    // Separators are skipped.
    const auto checkLetters = [&clashes](const QList<QAction *> &items) {
        QSet<QString> letters;
        for (const QAction *item : items) {
            if (item->isSeparator())
                continue;
            // QKeySequence::mnemonic gives the key that the & marks, as a sequence string, so two
            // items clash when these strings are equal.
            const QString letter = QKeySequence::mnemonic(item->text()).toString();
            if (letter.isEmpty() || letters.contains(letter))
                clashes << item->text();
            letters.insert(letter);
        }
    };
    // The menu bar's actions are the top-level menus. Each one's menu() supplies the items checked
    // within it.
    const QList<QAction *> menus = fixture.window->menuBar()->actions();
    checkLetters(menus);
    for (const QAction *menu : menus)
        checkLetters(menu->menu()->actions());
    QCOMPARE(clashes, QStringList());
}

void MainWindowTest::onlyCtrlAloneActsAndKeyStillArrives_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("saves");

    // Only Ctrl with no other modifier saves. Each row presses S once in each of the two controls.
    QTest::newRow("Ctrl+S") << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+S") << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Alt+S") << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << false;
    QTest::newRow("Alt+S") << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("S") << Qt::KeyboardModifiers() << false;
}

void MainWindowTest::onlyCtrlAloneActsAndKeyStillArrives()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, saves);
    Fixture fixture;
    KeySpy spy;
    // The spy is installed on one control at a time, so each press counts for the control that has
    // the focus.
    for (const char *focused : {"Text5", "Grid1"}) {
        QWidget *control = fixture.control(QLatin1String(focused));
        control->setFocus();
        control->installEventFilter(&spy);
        fixture.press(Qt::Key_S, modifiers);
        control->removeEventFilter(&spy);
    }

    // With Ctrl+S the save dialog is asked for twice, once per control. The answer is empty, so
    // each save is cancelled.
    QCOMPARE(fixture.saveAsked, saves ? 2 : 0);
    // In every row, the press still reaches the focused control once per control, so the shortcut
    // does not swallow the key.
    QCOMPARE(spy.presses, 2);
}

void MainWindowTest::shortcutsStartTheirCommands_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+L log") << int(Qt::Key_L);
    QTest::newRow("Ctrl+O open") << int(Qt::Key_O);
    QTest::newRow("Ctrl+R read") << int(Qt::Key_R);
    QTest::newRow("Ctrl+W program") << int(Qt::Key_W);
    QTest::newRow("Ctrl+Q end") << int(Qt::Key_Q);
}

void MainWindowTest::shortcutsStartTheirCommands()
{
    QFETCH(int, key);
    Fixture fixture;

    // The row names are Ctrl shortcuts, and press is called with no modifiers given, relying on
    // its default.
    fixture.press(Qt::Key(key));

    LogWindow *log = fixture.window->findChild<LogWindow *>();
    QCOMPARE(log && log->isVisible(), key == Qt::Key_L);
    QCOMPARE(fixture.openAsked, key == Qt::Key_O ? 1 : 0);
    // Reading and programming start by asking for the access password.
    PasswordDialog *password = fixture.passwordDialog();
    QCOMPARE(password != nullptr, key == Qt::Key_R || key == Qt::Key_W);
    QCOMPARE(fixture.window->isVisible(), key != Qt::Key_Q);
    // Rejecting the password dialog cancels the read or the programming. The test then waits until
    // the session is idle, so nothing keeps running past the test.
    if (password)
        password->reject();
    QTRY_VERIFY(!fixture.window->session().isBusy());
}

void MainWindowTest::logWindowIsOneWindowThatDoesNotBlock()
{
    Fixture fixture;
    // Moved aside first: "Logi" opens over the main window, wherever it is.
    fixture.window->move(fixture.window->pos() + QPoint(40, 30));
    // The log is asked for three times: by Ctrl+L, by Ctrl+L again after the main window is
    // reactivated and the focus is put back, and by button Command3.
    fixture.press(Qt::Key_L);
    fixture.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fixture.window.get()));
    fixture.control<QLineEdit>(QStringLiteral("Text5"))->setFocus();
    fixture.press(Qt::Key_L);
    fixture.control<QPushButton>(QStringLiteral("Command3"))->click();

    const QList<LogWindow *> logs = fixture.window->findChildren<LogWindow *>();
    // All three requests reuse one LogWindow.
    QCOMPARE(logs.size(), 1);
    QVERIFY(logs.first()->isVisible());
    QCOMPARE(logs.first()->windowModality(), Qt::NonModal);
    // No modal widget is active, so the main window stays usable while the log is open.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // After the main window was moved, the log's centre still lies inside its frame, so the log is
    // placed relative to the main window.
    QVERIFY(fixture.window->frameGeometry().contains(logs.first()->frameGeometry().center()));

    // The window shows the session's log, so an append appears at once.
    fixture.window->session().log().append(QStringLiteral("OK"));
    QCOMPARE(logs.first()->findChild<QPlainTextEdit *>(QStringLiteral("Text1"))->toPlainText(),
             fixture.window->session().log().lines().first());

    // Escape closes it, as it closes a dialog.
    logs.first()->activateWindow();
    // QTRY_ waits for the log to become active before Escape is sent to the widget that has the
    // focus.
    QTRY_COMPARE(QApplication::activeWindow(), logs.first());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!logs.first()->isVisible());
}

void MainWindowTest::endingClosesTheWindow_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("menu Zakończ") << 0;
    QTest::newRow("button Zakończ") << 1;
    QTest::newRow("close box") << 2;
}

void MainWindowTest::endingClosesTheWindow()
{
    QFETCH(int, way);
    Fixture fixture;
    // way 0 is the menu action, 1 is the Command1 button and 2 is close(). The log is opened first
    // to check that ending also hides it. With nothing changed, no question box appears.
    fixture.press(Qt::Key_L);

    if (way == 0)
        fixture.command("zakoncz")->trigger();
    else if (way == 1)
        fixture.control<QPushButton>(QStringLiteral("Command1"))->click();
    else
        fixture.window->close();

    QVERIFY(!fixture.window->isVisible());
    QVERIFY(!fixture.window->findChild<LogWindow *>()->isVisible());
    QCOMPARE(fixture.messageBox(), nullptr);
}

void MainWindowTest::saveAsWritesChosenNameAndShortTitleAsksAgain()
{
    Fixture fixture;
    // The name is chosen without an extension. The file is written as abc.ust, while the title
    // shows the name as it was chosen.
    fixture.saveAnswer = fixture.folder.filePath(QStringLiteral("abc"));

    fixture.command("zapiszustjako")->trigger();

    QVERIFY(QFile::exists(fixture.folder.filePath(QStringLiteral("abc.ust"))));
    QCOMPARE(fixture.window->windowTitle(), FileTitle + QStringLiteral("abc"));
    // A later Ctrl+S asks for a name again, so saveAsked becomes 2.
    fixture.press(Qt::Key_S);
    QCOMPARE(fixture.saveAsked, 2);
}

void MainWindowTest::saveWritesCurrentFileWithoutAsking()
{
    Fixture fixture;
    // The name is chosen with an uppercase extension, and the title keeps that spelling.
    fixture.saveAnswer = fixture.folder.filePath(QStringLiteral("alarm.UST"));
    fixture.press(Qt::Key_S);
    QCOMPARE(fixture.saveAsked, 1);
    QCOMPARE(fixture.window->windowTitle(), FileTitle + QStringLiteral("alarm.UST"));

    fixture.window->configuration().edit([](ModuleConfig &values) { values.simPin = QStringLiteral("4321"); });
    // With a current file, zapiszust writes to it without calling the chooser, so saveAsked stays
    // 1.
    fixture.command("zapiszust")->trigger();

    QCOMPARE(fixture.saveAsked, 1);
    Configuration reloaded;
    // The file is read back as alarm.ust: the extension chosen as .UST is written in lowercase.
    QVERIFY(loadSettingsFile(reloaded, fixture.folder.filePath(QStringLiteral("alarm.ust"))));
    QCOMPARE(reloaded.values().simPin, QStringLiteral("4321"));
}

void MainWindowTest::loadShowsFileTitleAndFirstSubscriber()
{
    Fixture fixture;
    // The file sits in a subfolder. The title shows only the file name, without the folder.
    QVERIFY(QDir(fixture.folder.path()).mkdir(QStringLiteral("customer")));
    const QString path = fixture.folder.filePath(QStringLiteral("customer/alarm.ust"));
    Configuration prepared;
    prepared.editPhoneNumber(1, QStringLiteral("+48123456789"));
    prepared.chooseEvent(1, 0);
    // Row 1 gets event 0 and the first entry of addresseeList as its addressee.
    prepared.chooseAddressee(1, 0, prepared.addresseeList().at(0));
    QVERIFY(saveSettingsFile(prepared.values(), path));
    fixture.openAnswer = path;

    fixture.press(Qt::Key_O);

    QCOMPARE(fixture.window->windowTitle(), FileTitle + QStringLiteral("alarm.ust"));
    // After a load, tab 0 is current and Text1 shows subscriber 1's number.
    QCOMPARE(fixture.control<QTabBar>(QStringLiteral("Tab1"))->currentIndex(), 0);
    QCOMPARE(fixture.control<QLineEdit>(QStringLiteral("Text1"))->text(), QStringLiteral("+48123456789"));
    QCOMPARE(fixture.window->configuration().grid().cell(1, ReactionGrid::AddresseeColumn),
             QStringLiteral("Ab1:+48123456789"));
}

void MainWindowTest::newSettingsStartAnUntitledDocument()
{
    Fixture fixture;
    const QString path = fixture.folder.filePath(QStringLiteral("alarm.ust"));
    fixture.prepareFile(QStringLiteral("alarm.ust"), [](Configuration &config) {
        config.editPhoneNumber(1, QStringLiteral("+48123456789"));
    });
    // The file's bytes are kept to show later that Ctrl+S after Nowe ustawienia does not overwrite
    // this file.
    const QByteArray customerFile = fixture.fileContent(QStringLiteral("alarm.ust"));
    fixture.openAnswer = path;
    fixture.press(Qt::Key_O);
    QCOMPARE(fixture.window->windowTitle(), FileTitle + QStringLiteral("alarm.ust"));

    fixture.chooseFromMenu("plik", "noweust");
    // The defaults put +48 in the phone field and leave the addressee cell empty.
    QCOMPARE(fixture.control<QLineEdit>(QStringLiteral("Text1"))->text(), QStringLiteral("+48"));
    QCOMPARE(fixture.window->configuration().grid().cell(1, ReactionGrid::AddresseeColumn), QString());
    // No file and nothing unsaved: a read asks nothing, a save asks for a name.
    QCOMPARE(fixture.window->windowTitle(), InitialTitle);
    // With nothing unsaved, Ctrl+R goes straight to the password dialog without a save question.
    fixture.press(Qt::Key_R);
    QVERIFY(fixture.passwordDialog());
    fixture.passwordDialog()->reject();
    // Ctrl+S asks for a name. Because the dialog is cancelled, the customer's file stays byte for
    // byte as it was.
    fixture.press(Qt::Key_S);
    QCOMPARE(fixture.saveAsked, 1);
    QCOMPARE(fixture.fileContent(QStringLiteral("alarm.ust")), customerFile);

    // Undone, the customer's file is back, and so is its name.
    fixture.press(Qt::Key_Z);
    QCOMPARE(fixture.window->windowTitle(), FileTitle + QStringLiteral("alarm.ust"));
    QCOMPARE(fixture.control<QLineEdit>(QStringLiteral("Text1"))->text(), QStringLiteral("+48123456789"));
}

void MainWindowTest::cancelledDialogsChangeNothing()
{
    Fixture fixture;
    fixture.window->configuration().edit([](ModuleConfig &values) { values.simPin = QStringLiteral("1111"); });

    // Declining the save question lets the open go on to its dialog, which is cancelled. Ctrl+S
    // and Save As are both cancelled too: the choosers were asked 1 and 2 times, nothing was
    // written, and the unsaved mark and the edited PIN remain.
    fixture.press(Qt::Key_O);
    QVERIFY(fixture.answerSaveQuestion(QStringLiteral("Nie")));
    fixture.press(Qt::Key_S);
    fixture.command("zapiszustjako")->trigger();

    QCOMPARE(fixture.openAsked, 1);
    QCOMPARE(fixture.saveAsked, 2);
    QCOMPARE(fixture.window->windowTitle(), QStringLiteral("*") + InitialTitle);
    QCOMPARE(fixture.values().simPin, QStringLiteral("1111"));
    QVERIFY(QDir(fixture.folder.path()).entryList({QStringLiteral("*.ust")}).isEmpty());
}

void MainWindowTest::failedSaveIsReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "missing/folder/alarm" << "nie ma takiego folderu";
    QTest::newRow("pipe") << "alarm" << "to nie jest zwykły plik (potok, gniazdo albo urządzenie)";
}

// Under the window's own message: which file and why.
void MainWindowTest::failedSaveIsReported()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    Fixture fixture;
    const QString written = fixture.folder.filePath(QStringLiteral("alarm.ust"));
    // A FIFO named alarm.ust is created before each row and requires mkfifo to succeed. The pipe
    // row saves onto it, while the missing-folder row fails before reaching it.
    QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {written}), 0);
    fixture.saveAnswer = fixture.folder.filePath(name);

    fixture.command("zapiszustjako")->trigger();

    fixture.verifyWarning(QStringLiteral("Błąd zapisu pliku!"));
    QCOMPARE(fixture.messageBox()->informativeText(),
             QStringLiteral("Nie można zapisać pliku %1: %2.").arg(settingsFilePath(fixture.saveAnswer), reason));
    // The title takes the chosen name even though the write failed.
    QCOMPARE(fixture.window->windowTitle(), FileTitle + QStringLiteral("alarm"));
    // The FIFO is not replaced by a regular file.
    QVERIFY(!QFileInfo(written).isFile());
}

void MainWindowTest::fileThatCannotBeOpenedIsReported()
{
    Fixture fixture;
    fixture.window->configuration().edit([](ModuleConfig &values) { values.simPin = QStringLiteral("1111"); });
    fixture.openAnswer = fixture.folder.filePath(QStringLiteral("gone.ust"));

    fixture.command("odczytust")->trigger();
    // The unsaved PIN brings up the save question first. Declining it lets the open go on to the
    // file that does not exist.
    QVERIFY(fixture.answerSaveQuestion(QStringLiteral("Nie")));

    fixture.verifyWarning(QStringLiteral("Błąd przy otwieraniu pliku!"));
    // After the failed open, the edit and its unsaved mark remain.
    QCOMPARE(fixture.window->windowTitle(), QStringLiteral("*") + InitialTitle);
    QCOMPARE(fixture.values().simPin, QStringLiteral("1111"));
}

void MainWindowTest::helpTextsBecomeTooltips()
{
    // Help lines are key=text separated by CRLF. '|' becomes a line break, only the first '='
    // splits (a=b), and a line without a key still gives a tooltip. Entries 6 to 27 are numbered
    // help texts, checked below for some controls.
    QByteArray help = "Text5=first|second\r\nText6=a=b\r\nno key here\r\n\r\nTimes=every test time\r\n";
    for (int entry = 6; entry <= 27; ++entry)
        help += "Entry" + QByteArray::number(entry) + "=help " + QByteArray::number(entry) + "\r\n";
    Fixture fixture(help);

    QCOMPARE(tooltipText(fixture.control(QStringLiteral("Text5"))), QStringLiteral("first\nsecond"));
    QCOMPARE(tooltipText(fixture.control(QStringLiteral("Text6"))), QStringLiteral("a=b"));
    // The keyless line becomes the tooltip of Command2, while Command4 gets none.
    QCOMPARE(tooltipText(fixture.control(QStringLiteral("Command2"))), QStringLiteral("no key here"));
    QCOMPARE(fixture.control(QStringLiteral("Command4"))->toolTip(), QString());
    for (int slot = 0; slot < 8; ++slot) {
        QCOMPARE(tooltipText(fixture.control(QStringLiteral("DTPicker1_%1").arg(slot))), QStringLiteral("every test time"));
        QCOMPARE(tooltipText(fixture.control(QStringLiteral("Check6_%1").arg(slot))), QStringLiteral("every test time"));
    }
    QCOMPARE(tooltipText(fixture.control(QStringLiteral("Text8"))), QStringLiteral("help 13"));
    QCOMPARE(tooltipText(fixture.control(QStringLiteral("UpDown6"))), QStringLiteral("help 17"));
    QCOMPARE(tooltipText(fixture.control(QStringLiteral("Text2"))), QStringLiteral("help 19"));
    // Entry19 reaches both Text2 and UpDown1, so one help text can serve two controls.
    QCOMPARE(tooltipText(fixture.control(QStringLiteral("UpDown1"))), QStringLiteral("help 19"));
    QCOMPARE(tooltipText(fixture.control(QStringLiteral("Check5"))), QStringLiteral("help 22"));
    QCOMPARE(tooltipText(fixture.control(QStringLiteral("Text7"))), QStringLiteral("help 26"));
    // Tooltips stay up for 20000 ms, that is 20 seconds.
    QCOMPARE(fixture.control(QStringLiteral("Text5"))->toolTipDuration(), 20000);
    // These controls get no help text from this file.
    for (const char *none : {"Tab1", "Grid1", "Command1", "Command3"})
        QVERIFY2(fixture.control(QLatin1String(none))->toolTip().isEmpty(), none);
}

void MainWindowTest::withoutHelpFileThereAreNoTooltips()
{
    Fixture fixture;
    // Every widget of the window is checked, and a failure names the offending object.
    for (QWidget *control : fixture.window->findChildren<QWidget *>())
        QVERIFY2(control->toolTip().isEmpty(), qPrintable(control->objectName()));
}

void MainWindowTest::longHelpLinesWrapAt240Pixels()
{
    // A rich-text tooltip is a word-wrapping label of its preferred size.
    const auto shownWidth = [](const QString &text) {
        QLabel tip(helpTooltip(text));
        tip.setWordWrap(true);
        return tip.sizeHint().width();
    };
    // Four repeats make a line far wider than 240 pixels. The tooltip must wrap it to at most 260
    // pixels, while a short text stays narrow.
    const QString longLine = QStringLiteral("Numer telefonu abonenta w formie międzynarodowej ").repeated(4);

    QVERIFY(shownWidth(longLine) <= 260);
    QVERIFY(shownWidth(QStringLiteral("ab")) < 60);
    // Markup in a help text is escaped, so <b> survives as visible text rather than acting as
    // formatting.
    QVERIFY(QTextDocumentFragment::fromHtml(helpTooltip(longLine + QStringLiteral("\r\n<b>"))).toPlainText().contains(u"<b>"));
}

// The installer reads the help with the manual or a notepad in front.
void MainWindowTest::helpShowsWhileAnotherWindowIsActive()
{
    // The help file bytes here are not UTF-8. The expected tooltip shows the text the window must
    // make of them, with '|' as a line break.
    Fixture fixture("Text5=Has\xb3o dost\xeapu|do modu\xb3u\r\n");
    QWidget other;
    other.setWindowTitle(QStringLiteral("Notatnik"));
    other.setGeometry(0, 0, 200, 100);
    other.show();
    // Another window is made active first, so the hover happens while the main window is inactive.
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!fixture.window->isActiveWindow());

    QWidget *password = fixture.control(QStringLiteral("Text5"));
    // Two moves, so that the widget sees the mouse enter and then move within it.
    QTest::mouseMove(password, QPoint(2, 2));
    QTest::mouseMove(password, password->rect().center());

    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), QString::fromUtf8("Hasło dostępu\ndo modułu"));
    // Showing the tooltip does not take the activation away from the other window.
    QVERIFY(other.isActiveWindow());
}

void MainWindowTest::readingTheClockShowsTheModuleTime()
{
    constexpr int Port = 11;
    PortsFolder ports;
    // The emulator serves the numbered port inside the PortsFolder, and setSetup points the window
    // at that port.
    Emulator emulator(Port);
    QVERIFY(emulator.start());
    Fixture fixture;
    fixture.window->setSetup({Port, 0, QString()});

    // Command4 reads the module clock. The test waits up to 10 seconds for the resulting message
    // box.
    fixture.control<QPushButton>(QStringLiteral("Command4"))->click();

    QTRY_VERIFY_WITH_TIMEOUT(fixture.messageBox(), 10000);
    QCOMPARE(fixture.messageBox()->windowTitle(), QStringLiteral("Velmaro-Zegar RTC modułu"));
    // LedRon, which is visible while no operation runs, is shown again.
    QVERIFY(fixture.control(QStringLiteral("LedRon"))->isVisible());
}

void MainWindowTest::closingDuringAnOperationInterruptsItAndClosesThePort()
{
    constexpr int Port = 12;
    PortsFolder ports;
    // --settings-delay 3000 slows the emulator, keeping the operation running long enough to close
    // the window during it.
    Emulator emulator(Port, {QStringLiteral("--settings-delay"), QStringLiteral("3000")});
    QVERIFY(emulator.start());
    Fixture fixture;
    fixture.window->setSetup({Port, 0, QString()});
    fixture.window->configuration().edit([](ModuleConfig &values) { values.simPin = QStringLiteral("4321"); });

    // Command2 starts an operation that first asks for the access password.
    fixture.control<QPushButton>(QStringLiteral("Command2"))->click();
    QVERIFY(fixture.giveAccessPassword());
    // LedGon becomes visible while the operation runs.
    QTRY_VERIFY(fixture.control(QStringLiteral("LedGon"))->isVisible());

    fixture.window->close();
    // Closing during the operation does not close the window at once. The window stays visible and
    // asks a question, which Tak answers.
    QVERIFY(fixture.window->isVisible());
    QVERIFY(answerOpenQuestion(QStringLiteral("Tak")));

    QTRY_VERIFY(!fixture.window->session().isBusy());
    // isVisibleTo checks against the window, which may already be hidden, so the LED states are
    // checked whatever the window's own visibility.
    QVERIFY(fixture.control(QStringLiteral("LedRon"))->isVisibleTo(fixture.window.get()));
    QVERIFY(!fixture.control(QStringLiteral("LedGon"))->isVisibleTo(fixture.window.get()));
}

void MainWindowTest::titleMarksUnsavedChanges()
{
    Fixture fixture;
    // other.ust differs from the defaults only by one SMS text and is loaded later in this test.
    fixture.prepareFile(QStringLiteral("other.ust"), [](Configuration &config) { config.editSmsText(1, QStringLiteral("x")); });

    fixture.typeInto(QStringLiteral("Text6"), QStringLiteral("1"));
    QCOMPARE(fixture.window->windowTitle(), QStringLiteral("*Velmaro  mini"));
    // Typed back to what it was: nothing differs, whatever was typed between.
    QTest::keyClick(fixture.control(QStringLiteral("Text6")), Qt::Key_Backspace);
    QCOMPARE(fixture.window->windowTitle(), InitialTitle);

    // The change in Text10 is what gets saved to alarm.ust.
    fixture.typeInto(QStringLiteral("Text10"), QStringLiteral("0"));
    fixture.saveAnswer = fixture.folder.filePath(QStringLiteral("alarm.ust"));
    fixture.press(Qt::Key_S);
    QCOMPARE(fixture.window->windowTitle(), FileTitle + QStringLiteral("alarm.ust"));

    // Clicking Check1 after saving marks the file as changed again.
    QTest::mouseClick(fixture.control(QStringLiteral("Check1")), Qt::LeftButton);
    QCOMPARE(fixture.window->windowTitle(), QStringLiteral("*") + FileTitle + QStringLiteral("alarm.ust"));
    fixture.press(Qt::Key_S);
    QCOMPARE(fixture.window->windowTitle(), FileTitle + QStringLiteral("alarm.ust"));

    fixture.openAnswer = fixture.folder.filePath(QStringLiteral("other.ust"));
    fixture.press(Qt::Key_O);
    QCOMPARE(fixture.window->windowTitle(), FileTitle + QStringLiteral("other.ust"));
    // Undone, the load gives back the file before it, and what that held.
    fixture.press(Qt::Key_Z);
    QCOMPARE(fixture.window->windowTitle(), FileTitle + QStringLiteral("alarm.ust"));
    // Trace: the load was undone to the clean alarm.ust. This second undo removes the Check1
    // click, which differs from the saved file, hence the '*'. The two redos then return to
    // other.ust.
    fixture.press(Qt::Key_Z);
    QCOMPARE(fixture.window->windowTitle(), QStringLiteral("*") + FileTitle + QStringLiteral("alarm.ust"));
    fixture.press(Qt::Key_Y);
    fixture.press(Qt::Key_Y);
    QCOMPARE(fixture.window->windowTitle(), FileTitle + QStringLiteral("other.ust"));
}

namespace {

// One value per way of starting a command that asks about unsaved changes before going on.
enum class Guarded { NewSettings, Open, Read, QuitMenu, QuitKey, QuitButton, CloseBox };

// Starts the command the way the user does.
void startGuarded(Fixture &fixture, Guarded command)
{
    switch (command) {
    case Guarded::NewSettings:
        fixture.command("noweust")->trigger();
        break;
    case Guarded::Open:
        fixture.press(Qt::Key_O);
        break;
    case Guarded::Read:
        fixture.press(Qt::Key_R);
        break;
    case Guarded::QuitMenu:
        fixture.command("zakoncz")->trigger();
        break;
    case Guarded::QuitKey:
        fixture.press(Qt::Key_Q);
        break;
    case Guarded::QuitButton:
        QTest::mouseClick(fixture.control(QStringLiteral("Command1")), Qt::LeftButton);
        break;
    case Guarded::CloseBox:
        fixture.window->close();
        break;
    }
}

// Whether the command went on (and undoes what it left open).
bool guardedCommandRan(Fixture &fixture, Guarded command)
{
    switch (command) {
    case Guarded::NewSettings:
        return fixture.values().simPin == QStringLiteral("????");
    case Guarded::Open:
        return fixture.openAsked == 1;
    case Guarded::Read:
        // The read ran if its password dialog opened. Rejecting the dialog then ends the read.
        if (PasswordDialog *password = fixture.passwordDialog()) {
            password->reject();
            return true;
        }
        return false;
    case Guarded::QuitMenu:
    case Guarded::QuitKey:
    case Guarded::QuitButton:
    case Guarded::CloseBox:
        break;
    }
    // The four ending commands count as run when the window is hidden.
    return !fixture.window->isVisible();
}

} // namespace

void MainWindowTest::guardedCommandAsksFirst_data()
{
    QTest::addColumn<Guarded>("command");
    QTest::addColumn<QString>("answer");  // empty: nothing was changed, nothing is asked

    const QList<std::pair<const char *, Guarded>> commands{
        {"Nowe ustawienia", Guarded::NewSettings}, {"Ctrl+O", Guarded::Open},
        {"Ctrl+R", Guarded::Read},                 {"menu Zakończ", Guarded::QuitMenu},
        {"Ctrl+Q", Guarded::QuitKey},              {"button Zakończ", Guarded::QuitButton},
        {"close box", Guarded::CloseBox}};
    // 7 commands times Tak, Nie, Anuluj and unchanged give 28 rows. The last label replaces the
    // empty answer.
    for (const auto &[name, command] : commands) {
        for (const char *answer : {"Tak", "Nie", "Anuluj", ""})
            QTest::addRow("%s %s", name, *answer ? answer : "unchanged") << command << QString::fromUtf8(answer);
    }
}

void MainWindowTest::guardedCommandAsksFirst()
{
    QFETCH(Guarded, command);
    QFETCH(QString, answer);
    Fixture fixture;
    // A first Ctrl+S makes alarm.ust the current file, so saveAsked is 1 from here on, and Tak
    // later saves there without asking.
    fixture.saveAnswer = fixture.folder.filePath(QStringLiteral("alarm.ust"));
    fixture.press(Qt::Key_S);
    const QByteArray saved = fixture.fileContent(QStringLiteral("alarm.ust"));
    if (!answer.isEmpty())
        fixture.typeInto(QStringLiteral("Text6"), QStringLiteral("1"));
    const QByteArray typed = encodeSettings(fixture.values());

    startGuarded(fixture, command);
    if (!answer.isEmpty())
        QVERIFY(fixture.answerSaveQuestion(answer));
    // No save question is left open: answered once, or, with nothing changed, never asked.
    QVERIFY(!fixture.answerSaveQuestion(QStringLiteral("Anuluj")));

    // Tak saves into the file in the title without asking for a name.
    QCOMPARE(fixture.fileContent(QStringLiteral("alarm.ust")), answer == u"Tak" ? typed : saved);
    QCOMPARE(fixture.saveAsked, 1);
    // Anuluj stops the command. Tak, Nie, and having nothing to save all let it go on.
    QCOMPARE(guardedCommandRan(fixture, command), answer != u"Anuluj");
    if (answer == u"Anuluj") {
        // After a cancel, the typed values and the unsaved mark remain.
        QCOMPARE(encodeSettings(fixture.values()), typed);
        QCOMPARE(fixture.window->windowTitle(), QStringLiteral("*") + FileTitle + QStringLiteral("alarm.ust"));
    }
    QTRY_VERIFY(!fixture.window->session().isBusy());
}

void MainWindowTest::savingForTheQuestionMustSucceed_data()
{
    QTest::addColumn<QString>("chosenName");  // empty: the save dialog is cancelled
    QTest::addColumn<bool>("ends");

    QTest::newRow("name chosen") << "alarm" << true;
    QTest::newRow("save dialog cancelled") << "" << false;
    QTest::newRow("folder gone") << "gone/alarm" << false;
}

void MainWindowTest::savingForTheQuestionMustSucceed()
{
    QFETCH(QString, chosenName);
    QFETCH(bool, ends);
    Fixture fixture;
    fixture.typeInto(QStringLiteral("Text7"), QStringLiteral("x"));  // no row selected: nothing changes
    // The module password is changed, so Ctrl+Q has something unsaved to ask about.
    fixture.typeInto(QStringLiteral("Text5"), QStringLiteral("haslo"));
    if (!chosenName.isEmpty())
        fixture.saveAnswer = fixture.folder.filePath(chosenName);

    fixture.press(Qt::Key_Q);
    QVERIFY(fixture.answerSaveQuestion(QStringLiteral("Tak")));

    // Without a file in the title, Tak asks for a name as Ctrl+S does.
    QCOMPARE(fixture.saveAsked, 1);
    // The window ends only when the save succeeded. A cancelled or failed save keeps it open.
    QCOMPARE(fixture.window->isVisible(), !ends);
    QCOMPARE(fixture.values().modulePassword, QStringLiteral("haslo"));
    const QByteArray written = fixture.fileContent(QStringLiteral("alarm.ust"));
    // With a name chosen, alarm.ust holds the current values. Otherwise nothing is written at that
    // name, because gone/alarm would not land there.
    QCOMPARE(written, ends ? encodeSettings(fixture.values()) : QByteArray());
    if (chosenName.contains(u'/'))
        fixture.verifyWarning(QStringLiteral("Błąd zapisu pliku!"));
}

void MainWindowTest::readTakesTheModuleSettingsAfterTheQuestion()
{
    constexpr int Port = 13;
    PortsFolder ports;
    Emulator emulator(Port);
    QVERIFY(emulator.start());
    Fixture fixture;
    fixture.window->setSetup({Port, 0, QString()});
    // An unsaved phone number and tab 4 are set up before reading, so the read must replace both.
    fixture.typeInto(QStringLiteral("Text1"), QStringLiteral("600100200"));
    const QStringList typed = fieldsOf(fixture.window->configuration());
    auto *tabs = fixture.control<QTabBar>(QStringLiteral("Tab1"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center());
    QCOMPARE(tabs->currentIndex(), 4);

    fixture.press(Qt::Key_R);
    // Nie declines saving and lets the read go on to the password.
    QVERIFY(fixture.answerSaveQuestion(QStringLiteral("Nie")));
    QVERIFY(fixture.giveAccessPassword());
    // Up to 30 seconds are allowed for the whole read from the emulator.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.window->session().isBusy(), 30000);
    // The read done, the bar goes and subscriber 1 is shown.
    QVERIFY(!fixture.control(QStringLiteral("Bar1"))->isVisible());
    QCOMPARE(tabs->currentIndex(), 0);

    // What was read is what the module holds: nothing unsaved.
    QCOMPARE(fixture.window->windowTitle(), InitialTitle);
    QCOMPARE(fixture.values().subscriber(8).phoneNumber, QStringLiteral("+48"));
    // The read is one step back to what was typed.
    fixture.command("cofnij")->trigger();
    // Undo gives back every field and cell as typed, along with the unsaved mark, since those
    // values were never saved.
    QCOMPARE(fieldsOf(fixture.window->configuration()), typed);
    QCOMPARE(fixture.window->windowTitle(), QStringLiteral("*") + InitialTitle);
}

namespace {

using Edit = std::function<void(Fixture &)>;

// The shop's settings, loaded from their file: subscriber 1 with a number,
// row 1 sending "alarm" to subscriber 1, row 2 with only an event.
void loadShopSettings(Fixture &fixture)
{
    fixture.prepareFile(QStringLiteral("shop.ust"), [](Configuration &config) {
        config.editPhoneNumber(1, QStringLiteral("+48600100200"));
        config.chooseEvent(1, 0);
        config.chooseReaction(1, 1);
        config.chooseAddressee(1, 0, config.addresseeList().at(0));
        config.editSmsText(1, QStringLiteral("alarm"));
        config.chooseEvent(2, 2);
    });
    // The settings are loaded through Ctrl+O, which makes shop.ust the title's file and the
    // baseline for the edits.
    fixture.openAnswer = fixture.folder.filePath(QStringLiteral("shop.ust"));
    fixture.press(Qt::Key_O);
}

} // namespace

void MainWindowTest::undoAndRedoTakeWholeSteps_data()
{
    // Each row is one user action that must be a single undo step. Some row names also say what
    // else changes and must be undone with it.
    QTest::addColumn<Edit>("edit");

    QTest::newRow("phone number typed, column 3 follows") << Edit([](Fixture &f) {
        f.typeInto(QStringLiteral("Text1"), QStringLiteral("77"));
    });
    QTest::newRow("CLIP time typed past 60") << Edit([](Fixture &f) {
        f.typeInto(QStringLiteral("Text2"), QStringLiteral("75"));
    });
    QTest::newRow("events per hour typed past 255") << Edit([](Fixture &f) {
        f.typeInto(QStringLiteral("Text10"), QStringLiteral("9"));
    });
    QTest::newRow("spinner stepped") << Edit([](Fixture &f) {
        QWidget *spinner = f.control(QStringLiteral("UpDown3"));
        // A click in the upper quarter of the spinner lands on its up arrow.
        QTest::mouseClick(spinner, Qt::LeftButton, {}, QPoint(spinner->width() / 2, spinner->height() / 4));
    });
    QTest::newRow("PIN typed") << Edit([](Fixture &f) { f.typeInto(QStringLiteral("Text6"), QStringLiteral("1")); });
    QTest::newRow("IN8 mode picked") << Edit([](Fixture &f) { QVERIFY(pickListItem(f.control<QComboBox>(QStringLiteral("Combo4")), QStringLiteral("Brak masy"))); });
    QTest::newRow("event picked") << Edit([](Fixture &f) {
        // clickGridRow(3) selects row 3, so Combo1 edits that row's event.
        f.clickGridRow(3);
        QVERIFY(pickListItem(f.control<QComboBox>(QStringLiteral("Combo1")), QStringLiteral("Pobudzenie Wej 4-podanie masy")));
    });
    QTest::newRow("addressee picked") << Edit([](Fixture &f) {
        // Row 2 has only an event, so picking subscriber 1 gives it an addressee.
        f.clickGridRow(2);
        QVERIFY(pickListItem(f.control<QComboBox>(QStringLiteral("Combo3")), QStringLiteral("Ab1:+48600100200")));
    });
    QTest::newRow("SMS typed") << Edit([](Fixture &f) {
        f.clickGridRow(1);
        f.typeInto(QStringLiteral("Text7"), QStringLiteral("!!"));
    });
    QTest::newRow("IN 7 box") << Edit([](Fixture &f) { QTest::mouseClick(f.control(QStringLiteral("Check1")), Qt::LeftButton); });
    QTest::newRow("test time C box") << Edit([](Fixture &f) {
        QTest::mouseClick(f.control(QStringLiteral("Check6_2")), Qt::LeftButton);
    });
    QTest::newRow("Sterowanie box") << Edit([](Fixture &f) {
        QTest::mouseClick(f.control(QStringLiteral("Check5")), Qt::LeftButton);
    });
    QTest::newRow("reaction row deleted") << Edit([](Fixture &f) {
        f.clickGridRow(1);
        // Delete without Ctrl removes the selected row 1.
        f.press(Qt::Key_Delete, Qt::NoModifier);
    });
    QTest::newRow("Nowe ustawienia") << Edit([](Fixture &f) { f.command("noweust")->trigger(); });
    QTest::newRow("file loaded") << Edit([](Fixture &f) {
        // Loading another file is also one step.
        f.prepareFile(QStringLiteral("other.ust"), [](Configuration &config) { config.chooseEvent(5, 7); });
        f.openAnswer = f.folder.filePath(QStringLiteral("other.ust"));
        f.press(Qt::Key_O);
    });
}

void MainWindowTest::undoAndRedoTakeWholeSteps()
{
    QFETCH(Edit, edit);
    Fixture fixture;
    loadShopSettings(fixture);
    const QStringList loaded = fieldsOf(fixture.window->configuration());

    edit(fixture);
    const QStringList edited = fieldsOf(fixture.window->configuration());
    // Each edit must change something, or the undo checks would pass without testing anything.
    QVERIFY(edited != loaded);

    // Keys wherever the focus is, and the menu, alike.
    fixture.press(Qt::Key_Z);
    // Ctrl+Z and Ctrl+Y, then Cofnij and Ponów from the menu, switch between the same two
    // snapshots.
    QCOMPARE(fieldsOf(fixture.window->configuration()), loaded);
    fixture.press(Qt::Key_Y);
    QCOMPARE(fieldsOf(fixture.window->configuration()), edited);
    fixture.command("cofnij")->trigger();
    QCOMPARE(fieldsOf(fixture.window->configuration()), loaded);
    // Back at the loaded state, the title is clean and names shop.ust again.
    QCOMPARE(fixture.window->windowTitle(), FileTitle + QStringLiteral("shop.ust"));
    fixture.command("ponow")->trigger();
    QCOMPARE(fieldsOf(fixture.window->configuration()), edited);
    // After the last redo there is nothing left to redo.
    QVERIFY(!fixture.command("ponow")->isEnabled());
}

void MainWindowTest::typingIsOneStepUntilTheFocusMoves()
{
    Fixture fixture;
    loadShopSettings(fixture);
    auto *sms = fixture.control<QLineEdit>(QStringLiteral("Text7"));
    fixture.clickGridRow(1);
    // ' w' is typed into the SMS, then '9' into Text5, then 'ej' back in the SMS. The focus moves
    // twice, which gives three steps.
    fixture.typeInto(QStringLiteral("Text7"), QStringLiteral(" w"));
    fixture.typeInto(QStringLiteral("Text5"), QStringLiteral("9"));
    fixture.typeInto(QStringLiteral("Text7"), QStringLiteral("ej"));

    // The first undo removes 'ej', the second removes the password 9, and the third removes ' w'.
    // That leaves the loaded alarm in both the field and its grid cell.
    fixture.press(Qt::Key_Z);
    QCOMPARE(fixture.values().reaction(1).smsText, QStringLiteral("alarm w"));
    QCOMPARE(sms->text(), QStringLiteral("alarm w"));
    fixture.press(Qt::Key_Z);
    QCOMPARE(fixture.values().modulePassword, QString());
    fixture.press(Qt::Key_Z);
    QCOMPARE(sms->text(), QStringLiteral("alarm"));
    QCOMPARE(fixture.window->configuration().grid().cell(1, ReactionGrid::SmsColumn), QStringLiteral("alarm"));

    // Typing goes on from the text brought back; what was undone is gone.
    QTest::keyClicks(sms, QStringLiteral("!"));
    QCOMPARE(fixture.values().reaction(1).smsText, QStringLiteral("alarm!"));
    fixture.press(Qt::Key_Y);
    // The new typing dropped the redo history, so Ctrl+Y changes nothing.
    QCOMPARE(fixture.values().reaction(1).smsText, QStringLiteral("alarm!"));
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
