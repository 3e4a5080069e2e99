/*
 * End-to-end tests of the module history, driven through the real main window the way an installer
 * would use it. Operations run against an emulator on a port, file saves and restores go through
 * the window's shortcuts, and the history window is opened through its menu. The helpers in the
 * anonymous namespace click the menu, rows and named buttons, close message boxes, give focus back
 * to the main window, and read the list's columns. Each test builds its own WindowFixture, plus
 * PortsFolder and Emulator where a module is needed. It then checks ModuleHistory::entries() and
 * the files in history.folder() against what should have been kept. Fault objects are held in
 * blocks so that they live only over the step under test.
 */
#include "app/window_files.h"
#include "disk_faults.h"
#include "window_faults.h"

#include "config/module_history.h"
#include "config/team_folder.h"
#include "windows/history_window.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QCheckBox>
#include <QDateEdit>
#include <QSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QTreeWidget>

using namespace velmaro;
using namespace velmaro::faults;

namespace {

// Start of the answer that a confirmed read leaves; entries keep the whole answer, so tests check
// it by prefix.
const QString ReadConfirmation = QStringLiteral("Moduł zakończył przesyłanie ustawień");
const QString ProgramConfirmation = QStringLiteral("Moduł potwierdził przyjęcie ustawień");

// Message boxes closed, the focus back in the window, as after a click on OK.
bool closeMessagesAndComeBack(WindowFixture &f)
{
    // Later shortcuts are sent to QApplication::focusWidget(), so the main window must be active
    // again and one of its controls must hold focus.
    f.closeMessageBoxes();
    f.window->activateWindow();
    if (!QTest::qWaitForWindowActive(f.window.get()))
        return false;
    f.control(QStringLiteral("Text5"))->setFocus();
    return true;
}

// Ctrl+key with the password given, until the operation ends; its message
// box closed.
Outcome runOperation(WindowFixture &f, Qt::Key key)
{
    // The spy is made before the start so that a quick finish is not missed.
    QSignalSpy finished(&f.window->session(), &ModuleSession::finished);
    f.startWithPassword(key);
    // Gives up after 20 seconds and reports Abandoned, as it also does when the window cannot be
    // brought back.
    if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 20000))
        return Outcome::Abandoned;
    if (!closeMessagesAndComeBack(f))
        return Outcome::Abandoned;
    // The first emission's first argument carries the OperationReport.
    return finished.first().first().value<OperationReport>().outcome;
}

// File paths in the order of entries(); comparing two snapshots shows whether anything was added
// or removed.
QStringList keptFiles(const ModuleHistory &history)
{
    QStringList files;
    for (const HistoryEntry &entry : history.entries())
        files << entry.filePath;
    return files;
}

QString stateText(HistoryWindow *window)
{
    return window->findChild<QLabel *>(QStringLiteral("state"))->text();
}

// "Plik" > "Historia".
HistoryWindow *openHistoryWindow(WindowFixture &f)
{
    QMenuBar *bar = f.window->menuBar();
    auto *file = f.window->findChild<QMenu *>(QStringLiteral("plik"));
    // Clicks the centre of the menu's title in the bar to open it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
    if (!QTest::qWaitFor([file] { return file->isVisible(); }))
        return nullptr;
    // Down to the item, then Enter, as with the keyboard.
    auto *item = f.window->findChild<QAction *>(QStringLiteral("historia"));
    // Bounded by the number of actions, so a menu that never reaches the item cannot loop forever.
    for (int step = 0; file->activeAction() != item && step < file->actions().size(); ++step)
        QTest::keyClick(file, Qt::Key_Down);
    QTest::keyClick(file, Qt::Key_Return);
    // The history window is looked up as a child of the main window once Enter has triggered the
    // item.
    auto *window = f.window->findChild<HistoryWindow *>();
    if (!window || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    // Listed once the index has caught up with the folder, on a thread of its own.
    return QTest::qWaitFor([window] { return stateText(window).startsWith(QStringLiteral("Wpisy: ")); }, 60000)
               ? window
               : nullptr;
}

// The list widget of the history window, named "entries"; column 0 holds the time.
QTreeWidget *historyList(HistoryWindow *window)
{
    return window->findChild<QTreeWidget *>(QStringLiteral("entries"));
}

void clickRow(HistoryWindow *window, int row)
{
    QTreeWidget *list = historyList(window);
    // Clicks the centre of the row's visible rectangle, which selects that top-level item.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(row)).center());
}

void clickButton(QWidget *window, const char *name)
{
    auto *button = window->findChild<QPushButton *>(QLatin1String(name));
    // Finds the button by object name and clicks its centre, as a user would.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

QStringList rowTexts(HistoryWindow *window, int row)
{
    QTreeWidgetItem *item = historyList(window)->topLevelItem(row);
    QStringList texts;
    // Column 0, the time, is skipped, so index 0 is the kind and, for example, at(3) is the
    // installer column.
    for (int column = 1; column < item->columnCount(); ++column)
        texts << item->text(column);
    return texts;
}

} // namespace

// The module history as the installer meets it: reads and programmings
// kept through the real window against velmaro-emu.
class HistoryTest : public QObject {
    Q_OBJECT

private slots:
    void keepsEachConfirmedOperationOnly();
    void windowListsOpensAndRemoves();
    void ageLimitIsSetOnlyWhenConfirmed();
    void saveKeepsTheReplacedFileForRestoring();
    void windowFindsAModuleByPhoneNumberAsTyped();
    void windowShowsTheTeamsEntriesAsTheyCome();
    void saveAsksWhenTheOldFileCannotBeKept_data();
    void saveAsksWhenTheOldFileCannotBeKept();
    void cliKeepsReadsAndTheFilesTheyReplace();
    void unwritableHistoryLeavesTheReadWhole_data();
    void unwritableHistoryLeavesTheReadWhole();
};

void HistoryTest::keepsEachConfirmedOperationOnly()
{
    // Kept alive for the whole test, alongside the emulator that uses Port.
    PortsFolder ports;
    WindowFixture f;
    // Points the window's setup at the emulator's port.
    f.window->setSetup({Port, 0, QString()});
    // No new module password, so the module keeps taking the same one.
    f.window->configuration().edit([](ModuleConfig &values) { values.modulePassword.clear(); });
    // As loaded so: the read replaces it without asking to save it.
    f.window->configuration().markUnmodified();
    const ModuleHistory &history = f.window->history();
    // The emulator is started with a SIM PIN, which a read must bring back into the editor.
    auto module = std::make_unique<Emulator>(Port, QStringList{"--pin", ModulePin});
    QVERIFY(module->start());
    QVERIFY(history.entries().isEmpty());

    // Ctrl+R with the password is a read; only a confirmed read may add an entry.
    QCOMPARE(runOperation(f, Qt::Key_R), Outcome::Confirmed);
    QCOMPARE(f.values().simPin, ModulePin);
    const QByteArray read = encodeSettings(f.values());
    QList<HistoryEntry> kept = history.entries();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].kind, HistoryKind::Read);
    QCOMPARE(kept[0].port, QStringLiteral("COM14"));
    QVERIFY2(kept[0].answer.startsWith(ReadConfirmation), qPrintable(kept[0].answer));
    QCOMPARE(ModuleHistory::content(kept[0]), read);
    // The stored file's name ends in the suffix for reads.
    QVERIFY(QFileInfo(kept[0].filePath).fileName().endsWith(QStringLiteral("_odczyt.wpis")));

    // Fills sample values, so the programmed settings differ from the read ones, as checked below.
    fillSample(f.window->configuration());
    QCOMPARE(runOperation(f, Qt::Key_W), Outcome::Confirmed);
    const QByteArray programmed = encodeSettings(f.values());
    QVERIFY(programmed != read);
    kept = history.entries();
    QCOMPARE(kept.size(), 2);
    // Newest first: the programming is at index 0, and the earlier read moves to index 1.
    QCOMPARE(kept[0].kind, HistoryKind::Programmed);
    QVERIFY2(kept[0].answer.startsWith(ProgramConfirmation), qPrintable(kept[0].answer));
    QCOMPARE(ModuleHistory::content(kept[0]), programmed);
    QCOMPARE(ModuleHistory::content(kept[1]), read);

    module.reset();
    // The old emulator is released first so the port is free for one that refuses every operation.
    module = std::make_unique<Emulator>(Port, QStringList{"--refuse"});
    QVERIFY(module->start());
    // Programming saved nothing; as if saved, the read asks nothing first.
    QVERIFY(f.window->configuration().isModified());
    f.window->configuration().markUnmodified();
    const QStringList before = keptFiles(history);
    // A refused read must keep nothing, so the list of files stays the same.
    QCOMPARE(runOperation(f, Qt::Key_R), Outcome::Refused);
    QCOMPARE(keptFiles(history), before);
    // One file an entry, nothing half-written.
    QCOMPARE(QDir(history.folder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void HistoryTest::windowListsOpensAndRemoves()
{
    WindowFixture f;
    ModuleHistory &history = f.window->history();
    // A fixed time makes the listed time text predictable.
    const QDateTime morning(QDate(2026, 3, 2), QTime(8, 15));
    const QByteArray firstRead = encodeSettings(f.values());
    history.setInstaller(QStringLiteral("Ewa"));
    QVERIFY(history.keep(HistoryKind::Read, firstRead, QStringLiteral("COM3"), ReadConfirmation, morning));
    fillSample(f.window->configuration());
    const QByteArray sample = encodeSettings(f.values());
    // 600 seconds after the read, so 08:15 plus ten minutes lists as 08:25:00, on the first row.
    QVERIFY(history.keep(HistoryKind::Programmed, sample, QStringLiteral("COM3"), ProgramConfirmation,
                         morning.addSecs(600)));
    // The editor now differs from what is saved, so opening an entry must ask about saving.
    f.window->configuration().resetToDefaults();

    // Moved aside first: the history opens over the main window, wherever it is.
    f.window->move(f.window->pos() + QPoint(40, 30));
    HistoryWindow *window = openHistoryWindow(f);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Historia"));
    // The history window's centre must lie inside the main window's frame after the move.
    QVERIFY(f.window->frameGeometry().contains(window->frameGeometry().center()));
    QTreeWidget *list = historyList(window);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("2026-03-02 08:25:00"));
    // Columns for the original file and the series stay empty for entries kept by operations.
    QCOMPARE(rowTexts(window, 0), (QStringList{"Programowanie", "", "", "Ewa", "COM3", ProgramConfirmation}));
    QCOMPARE(rowTexts(window, 1), (QStringList{"Odczyt", "", "", "Ewa", "COM3", ReadConfirmation}));
    // Found by the installer as typed, and by a range of days.
    auto *find = window->findChild<QLineEdit *>(QStringLiteral("find"));
    // "EWAx" matches no installer; after Backspace, "EWA" matches again in a different case, shown
    // by both rows coming back.
    QTest::keyClicks(find, QStringLiteral("EWAx"));
    QTRY_COMPARE(list->topLevelItemCount(), 0);
    QTest::keyClick(find, Qt::Key_Backspace);
    QTRY_COMPARE(list->topLevelItemCount(), 2);
    find->clear();
    auto *since = window->findChild<QDateEdit *>(QStringLiteral("since"));
    // A start date one day after the entries hides both of them.
    since->setDate(morning.date().addDays(1));
    QTRY_COMPARE(list->topLevelItemCount(), 0);
    since->setDate(morning.date());
    QTRY_COMPARE(list->topLevelItemCount(), 2);

    // Opening puts the kept settings into the editor, the grid included.
    clickRow(window, 0);
    clickButton(window, "open");
    // The defaults on screen are unsaved: the window asks first.
    auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QVERIFY(question && question->text() == QStringLiteral("Zapisać zmiany?"));
    // Answering No discards the unsaved defaults, so the editor gets exactly the kept bytes.
    QTest::mouseClick(question->button(QMessageBox::No), Qt::LeftButton);
    QCOMPARE(encodeSettings(f.values()), sample);
    QCOMPARE(f.window->configuration().grid().cell(3, 4), QStringLiteral("Alarm wejście źródło"));

    // Removing asks first; "Nie" keeps the entry, "Tak" removes it.
    const QString removed = history.entries().first().filePath;
    // Two rounds on the same row: the first must change nothing, and the second removes it.
    for (const char *answer : {"Nie", "Tak"}) {
        clickRow(window, 0);
        clickButton(window, "remove");
        QMessageBox *question = nullptr;
        // Waits for a visible message box owned by the history window.
        QVERIFY(QTest::qWaitFor([&] { return (question = window->findChild<QMessageBox *>()) && question->isVisible(); }));
        QCOMPARE(question->text(), QStringLiteral("Usunąć wybrany wpis z historii?"));
        for (QAbstractButton *button : question->buttons()) {
            // Mnemonic ampersands are dropped before the button text is compared with the answer.
            if (button->text().remove(u'&') == QLatin1String(answer))
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        }
        // The box must be gone before the next round opens another.
        QTRY_VERIFY(!window->findChild<QMessageBox *>());
    }
    QTRY_COMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(rowTexts(window, 0).first(), QStringLiteral("Odczyt"));
    QVERIFY(!QFileInfo::exists(removed));
    // Only the read's file is left in the history folder.
    QCOMPARE(QDir(history.folder()).entryList(QDir::Files).size(), 1);

    // Escape closes it, as it closes a dialog.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Escape is sent to whichever widget has focus inside the history window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!window->isVisible());
}

// A limit that removes entries asks first; "Nie" leaves the limit as it
// was, the box unticked again, and the days named as counted.
void HistoryTest::ageLimitIsSetOnlyWhenConfirmed()
{
    WindowFixture f;
    ModuleHistory &history = f.window->history();
    QVERIFY(history.keep(HistoryKind::Read, encodeSettings(f.values()), QStringLiteral("COM3"), ReadConfirmation,
                         QDateTime::currentDateTime().addDays(-30)));
    HistoryWindow *window = openHistoryWindow(f);
    QVERIFY(window);
    auto *limited = window->findChild<QCheckBox *>(QStringLiteral("ageLimited"));
    auto *days = window->findChild<QSpinBox *>(QStringLiteral("ageLimitDays"));
    QVERIFY(!limited->isChecked());

    for (const char *answer : {"Nie", "Tak"}) {
        // Clicks near the left edge, where the check indicator is, at half the height.
        QTest::mouseClick(limited, Qt::LeftButton, {}, QPoint(4, limited->height() / 2));
        QVERIFY(limited->isChecked());
        days->selectAll();
        QTest::keyClicks(days, QStringLiteral("1"));
        // The suffix follows the number: one form for 1 day here, another for 22 days at the end.
        QCOMPARE(days->text(), QStringLiteral("1 dzień"));
        clickButton(window, "applyAgeLimit");
        // QPointer becomes null once the box is deleted, which the wait below relies on.
        QPointer<QMessageBox> question;
        QVERIFY(QTest::qWaitFor([&] { return (question = window->findChild<QMessageBox *>()) && question->isVisible(); }));
        QCOMPARE(question->text(),
                 QStringLiteral("Wpisy starsze niż 1 dzień (1) zostaną usunięte z historii. Kontynuować?"));
        for (QAbstractButton *button : question->buttons()) {
            if (button->text().remove(u'&') == QLatin1String(answer))
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        }
        QTRY_VERIFY(!question);
        // After "Nie" everything is as before: unticked, the spin box disabled, no limit, and the
        // entry still there.
        if (QLatin1String(answer) == u"Nie") {
            QVERIFY(!limited->isChecked());
            QVERIFY(!days->isEnabled());
            QCOMPARE(history.ageLimitDays(), std::nullopt);
            QCOMPARE(history.entries().size(), 1);
        }
    }
    QVERIFY(limited->isChecked());
    QCOMPARE(history.ageLimitDays(), std::optional<int>(1));
    // The entry goes only after "Tak"; this waits for its removal.
    QTRY_COMPARE(history.entries().size(), 0);
    days->selectAll();
    QTest::keyClicks(days, QStringLiteral("22"));
    // With 22 the suffix takes its plural form.
    QCOMPARE(days->text(), QStringLiteral("22 dni"));
}

void HistoryTest::saveKeepsTheReplacedFileForRestoring()
{
    WindowFixture f;
    const ModuleHistory &history = f.window->history();
    QTemporaryDir location;
    const QString path = location.filePath(QStringLiteral("klient.ust"));
    // A line after the settings, as another editor may leave: loading and
    // saving would not bring it back, the history must.
    const QByteArray original = encodeSettings(f.values()) + "notatka instalatora\r\n";
    QVERIFY(writeFileBytes(path, original));
    // The open dialog is replaced by a callback that picks the path at once.
    f.window->files().chooseOpenPath = [path](const WindowFiles::PathChosen &chosen) { chosen(path); };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    // Typing into Text6 changes the settings, so the save writes different bytes.
    QTest::keyClicks(f.control(QStringLiteral("Text6")), QStringLiteral("99"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    const QByteArray saved = encodeSettings(f.values());
    // The saved file no longer has the extra line; only the history still does.
    QCOMPARE(readFileBytes(path), saved);
    QList<HistoryEntry> kept = history.entries();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].kind, HistoryKind::Replaced);
    QCOMPARE(kept[0].originalPath, QFileInfo(path).absoluteFilePath());
    // The kept content is the replaced file byte for byte, including the extra line.
    QCOMPARE(ModuleHistory::content(kept[0]), original);
    // Saving the same settings again replaces nothing worth keeping.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(history.entries().size(), 1);

    HistoryWindow *window = openHistoryWindow(f);
    QVERIFY(window);
    // A replaced file shows its name, and no port or answer.
    QCOMPARE(rowTexts(window, 0), (QStringList{"Zastąpiony plik", "klient.ust", "", history.installer(), "", ""}));
    // A file stands there: "Nie" leaves it, "Tak" puts the kept bytes back.
    for (const char *answer : {"Nie", "Tak"}) {
        clickRow(window, 0);
        clickButton(window, "restore");
        QPointer<QMessageBox> question;
        QVERIFY(QTest::qWaitFor([&] { return (question = window->findChild<QMessageBox *>()) && question->isVisible(); }));
        QCOMPARE(question->text(), QStringLiteral("Plik %1 istnieje. Zastąpić go wersją z historii?\n"
                                                  "Obecny plik zostanie zachowany w historii.")
                                       .arg(QDir::toNativeSeparators(kept[0].originalPath)));
        // While the question is open, the file is still untouched.
        QCOMPARE(readFileBytes(path), saved);
        for (QAbstractButton *button : question->buttons()) {
            if (button->text().remove(u'&') == QLatin1String(answer))
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        }
        QTRY_VERIFY(!question);
    }
    QCOMPARE(readFileBytes(path), original);
    QMessageBox *done = nullptr;
    // After "Tak" an information box confirms the restore.
    QTRY_VERIFY((done = window->findChild<QMessageBox *>()) && done->icon() == QMessageBox::Information);
    QCOMPARE(done->text(), QStringLiteral("Przywrócono plik ") + QDir::toNativeSeparators(kept[0].originalPath));
    // What the restore replaced is kept in its turn.
    kept = history.entries();
    QCOMPARE(kept.size(), 2);
    // The newest entry holds the saved bytes that the restore overwrote.
    QCOMPARE(ModuleHistory::content(kept[0]), saved);
    QTRY_COMPARE(historyList(window)->topLevelItemCount(), 2);
}

void HistoryTest::windowFindsAModuleByPhoneNumberAsTyped()
{
    WindowFixture f;
    // A year of a busy installer: each module a programming and its read-back,
    // written as the history stores them (kept one by one, each file synced to
    // disk, they would take minutes to make).
    constexpr int Entries = 10000;
    const QDir folder(f.window->history().folder());
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QDateTime start = QDateTime::currentDateTime().addDays(-365);
    for (int n = 0; n < Entries; ++n) {
        ModuleConfig values;
        // Numbers are unique per entry: n = 4242 gives +48601004242, the only one the typed search
        // below can match.
        values.subscriber(1).phoneNumber = QStringLiteral("+4860%1").arg(1000000 + n);
        // Entries are one minute apart, so their time-stamped file names never collide.
        const QDateTime time = start.addSecs(n * 60);
        const QString kind = n % 2 ? QStringLiteral("odczyt") : QStringLiteral("programowanie");
        // Each entry is a note of the operation plus a settings file, sharing one stem.
        const QString stem = folder.filePath(time.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz_")) + kind);
        const QJsonObject note{{"operacja", kind},
                               {"czas", time.toString(Qt::ISODateWithMs)},
                               {"port", "COM3"},
                               {"odpowiedz", ProgramConfirmation},
                               {"seria", QStringLiteral("Seria %1").arg(n / 50)},
                               {"numer", n % 50 + 1}};
        QVERIFY(writeFileBytes(stem + QStringLiteral(".json"), QJsonDocument(note).toJson()));
        QVERIFY(writeFileBytes(stem + QStringLiteral(".ust"), encodeSettings(values)));
    }

    QElapsedTimer opening;
    opening.start();
    HistoryWindow *window = openHistoryWindow(f);
    QVERIFY(window);
    qInfo("history window with %d entries open in %lld ms", Entries, opening.elapsed());
    QCOMPARE(stateText(window), QStringLiteral("Wpisy: %1").arg(Entries));
    // A page at a time, the next as the list is scrolled to its end.
    const int page = historyList(window)->topLevelItemCount();
    // Fewer rows than entries are listed at first, so the list pages.
    QVERIFY(page > 0 && page < Entries);
    // Scrolling to the end must load the next page.
    historyList(window)->scrollToBottom();
    QTRY_VERIFY(historyList(window)->topLevelItemCount() > page);

    auto *find = window->findChild<QLineEdit *>(QStringLiteral("find"));
    find->setFocus();
    QElapsedTimer typing;
    typing.start();
    QTest::keyClicks(find, QStringLiteral("601004242"));
    qInfo("9 keys typed in %lld ms, each search on a thread of its own", typing.elapsed());
    QTRY_COMPARE_WITH_TIMEOUT(historyList(window)->topLevelItemCount(), 1, 30000);
    // For n = 4242: even, so a programming; series 4242 / 50 = 84; number 4242 % 50 + 1 = 43.
    QCOMPARE(rowTexts(window, 0), (QStringList{"Programowanie", "", "Seria 84, nr 43", "", "COM3", ProgramConfirmation}));
    // Cleared, the field shows everything again.
    find->clear();
    QTRY_COMPARE_WITH_TIMEOUT(stateText(window), QStringLiteral("Wpisy: %1").arg(Entries), 30000);
}

// Two installers of one office: the other one's entries appear while the
// window is open, read only.
void HistoryTest::windowShowsTheTeamsEntriesAsTheyCome()
{
    QTemporaryDir office;
    const QString team = office.filePath(QStringLiteral("historia_biura"));
    QVERIFY(QDir().mkpath(team));
    // Set before the fixture is built, so the window sees the team folder from the start.
    qputenv("VELMARO_TEAM_FOLDER", team.toLocal8Bit());
    // Clears the variable when the test ends, whatever the outcome.
    const auto unset = qScopeGuard([] { qunsetenv("VELMARO_TEAM_FOLDER"); });
    WindowFixture f;
    ModuleHistory &own = f.window->history();
    own.setInstaller(QStringLiteral("Anna Nowak"));
    fillSample(f.window->configuration());
    QVERIFY(own.keep(HistoryKind::Programmed, encodeSettings(f.values()), QStringLiteral("COM3"), ProgramConfirmation,
                     QDateTime::currentDateTime().addSecs(-3600)));
    // A second history in its own folder stands for the other installer's computer.
    ModuleHistory other(office.filePath(QStringLiteral("laptop_bartka")));
    other.setInstaller(QStringLiteral("Bartek Wiśniewski"));
    // Keeps a read in the other history and publishes it; it is true only if nothing is left
    // waiting.
    const auto keepOthers = [&other, &team](int minutesAgo) {
        return other.keep(HistoryKind::Read, encodeSettings(ModuleConfig()), QStringLiteral("COM5"), ReadConfirmation,
                          QDateTime::currentDateTime().addSecs(-60 * minutesAgo))
               && TeamFolder(team, other.folder()).publish().waiting == 0;
    };
    // 30 minutes ago, newer than the own entry of an hour ago, so the other's entry is on the
    // first row.
    QVERIFY(keepOthers(30));

    HistoryWindow *window = openHistoryWindow(f);
    QVERIFY(window);
    QTreeWidget *list = historyList(window);
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, 30000);
    QCOMPARE(rowTexts(window, 0).at(3), QStringLiteral("Bartek Wiśniewski"));
    QCOMPARE(rowTexts(window, 1).at(3), QStringLiteral("Anna Nowak"));
    // Another's entry opens, but is not removed from here.
    clickRow(window, 0);
    QVERIFY(window->findChild<QPushButton *>(QStringLiteral("open"))->isEnabled());
    // Another's entry can be opened but not removed.
    QVERIFY(!window->findChild<QPushButton *>(QStringLiteral("remove"))->isEnabled());
    // Own entries went out to the team on their own.
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QLabel *>(QStringLiteral("teamState"))->text()
                                 == QStringLiteral("Wszystkie wpisy są w folderze zespołu."), 30000);

    // Published while the window is open: listed without a reopen.
    QVERIFY(keepOthers(10));
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 3, 30000);
    clickRow(window, 0);
    // A screenshot is made only when a folder for it is given.
    const QString folder = qEnvironmentVariable("VELMARO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // The office's share as an installer types it, not this test's scratch folder.
        window->findChild<QLineEdit *>(QStringLiteral("teamFolder"))->setText(QStringLiteral("\\\\biuro\\velmaro"));
        QVERIFY(window->grab().save(QDir(folder).filePath(QStringLiteral("history.png"))));
    }
}

void HistoryTest::saveAsksWhenTheOldFileCannotBeKept_data()
{
    QTest::addColumn<QString>("answer");
    // One row per answer to the question asked when the previous file cannot be kept.
    QTest::newRow("Tak saves") << "Tak";
    QTest::newRow("Nie keeps the old file") << "Nie";
}

void HistoryTest::saveAsksWhenTheOldFileCannotBeKept()
{
    QFETCH(QString, answer);
    WindowFixture f;
    QTemporaryDir location;
    const QString path = location.filePath(QStringLiteral("klient.ust"));
    const QByteArray old = "the settings saved last week\r\n";
    QVERIFY(writeFileBytes(path, old));
    f.window->files().chooseSavePath = [path](const WindowFiles::PathChosen &chosen) { chosen(path); };
    const QString historyFolder = f.window->history().folder();
    // The folder must exist before it can be made read-only.
    QVERIFY(QDir().mkpath(historyFolder));

    {
        // Read-only only during the save, which is what triggers the question.
        ReadOnlyFolder readOnly(historyFolder);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    }
    QCOMPARE(f.messageBoxes().size(), 1);
    QMessageBox *question = f.messageBoxes().first();
    QCOMPARE(question->text(), QStringLiteral("Nie można zachować poprzedniej wersji pliku w historii!\nZapisać mimo to?"));
    // No is the default, so pressing Enter does not overwrite the file.
    QCOMPARE(question->defaultButton(), question->button(QMessageBox::No));
    for (QAbstractButton *button : question->buttons()) {
        if (button->text().remove(u'&') == answer)
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    QTRY_VERIFY(f.messageBoxes().isEmpty());
    // "Tak" writes the editor's settings anyway; "Nie" leaves the old bytes.
    QCOMPARE(readFileBytes(path), answer == QLatin1String("Tak") ? encodeSettings(f.values()) : old);
    // Nothing was kept in either case, as the folder could not be written.
    QVERIFY(f.window->history().entries().isEmpty());
}

void HistoryTest::cliKeepsReadsAndTheFilesTheyReplace()
{
    PortsFolder ports;
    QTemporaryDir folder;
    Emulator module(Port, {"--pin", ModulePin});
    QVERIFY(module.start());
    const QString path = folder.filePath(QStringLiteral("klient.ust"));
    const QByteArray old = "the settings saved last week\r\n";
    QVERIFY(writeFileBytes(path, old));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Redirects the user's data folder, where an installed program keeps its history, into the
    // temporary folder.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("dane")));
    // Without a setup.txt beside it the program is an installed one, whose
    // history is the user's (build/bin is a portable copy).
    const QString program = folder.filePath(QStringLiteral("program/velmaro-cli"));
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("program"))));
    QVERIFY(QFile::copy(QStringLiteral(VELMARO_BIN_DIR "/velmaro-cli"), program));
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.setWorkingDirectory(folder.path());
    // Reads from the emulator's port into the existing file, so the read replaces it.
    cli.start(program, {"read", path, "--port", QString::number(Port), "--password", "1234"});
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), 0);

    // The history an installed program keeps under the redirected data folder.
    const ModuleHistory history(folder.filePath(QStringLiteral("dane/velmaro/historia")));
    const QList<HistoryEntry> kept = history.entries();
    QCOMPARE(kept.size(), 2);
    // Both entries come from one run, so their order is not relied on: they are told apart by
    // kind.
    const bool readFirst = kept[0].kind == HistoryKind::Read;
    const HistoryEntry &read = kept[readFirst ? 0 : 1];
    const HistoryEntry &replaced = kept[readFirst ? 1 : 0];
    QCOMPARE(read.kind, HistoryKind::Read);
    QCOMPARE(read.port, QStringLiteral("COM14"));
    QVERIFY2(read.answer.startsWith(ReadConfirmation), qPrintable(read.answer));
    // The read's kept content is what now stands in the file.
    QCOMPARE(ModuleHistory::content(read), readFileBytes(path));
    QCOMPARE(replaced.kind, HistoryKind::Replaced);
    QCOMPARE(ModuleHistory::content(replaced), old);
}

void HistoryTest::unwritableHistoryLeavesTheReadWhole_data()
{
    QTest::addColumn<bool>("diskFull");  // else the history folder is read-only
    QTest::newRow("full disk") << true;
    QTest::newRow("read-only history folder") << false;
}

void HistoryTest::unwritableHistoryLeavesTheReadWhole()
{
    QFETCH(bool, diskFull);
    PortsFolder ports;
    WindowFixture f;
    // Points the window at the emulator's port.
    f.window->setSetup({Port, 0, QString()});
    const ModuleHistory &history = f.window->history();
    QVERIFY(QDir().mkpath(history.folder()));
    Emulator module(Port, {"--pin", ModulePin});
    QVERIFY(module.start());

    QSignalSpy finished(&f.window->session(), &ModuleSession::finished);
    // Starts a read without waiting, so the fault can begin while it runs.
    f.startWithPassword(Qt::Key_R);
    {
        // Once the port is open: opening it writes a lock file.
        QTRY_VERIFY(f.control(QStringLiteral("LedGon"))->isVisible());
        // Only one of the two is made; either is released at the end of the block.
        std::unique_ptr<FullDisk> full;
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (diskFull)
            full = std::make_unique<FullDisk>();
        else
            readOnly = std::make_unique<ReadOnlyFolder>(history.folder());
        // The read must still finish within 20 seconds while the fault lasts.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);
        // The read itself counts as confirmed even though the history could not be written.
        QCOMPARE(finished.first().first().value<OperationReport>().outcome, Outcome::Confirmed);
    }
    // The single box is the module's confirmation, so no error box was shown.
    QCOMPARE(f.messageBoxes().size(), 1);
    QCOMPARE(f.messageBoxes().first()->text(), ReadConfirmation);
    QCOMPARE(f.values().simPin, ModulePin);
    // Nothing was written, not even a hidden file.
    QCOMPARE(QDir(history.folder()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // With room again, the next read is kept.
    QVERIFY(closeMessagesAndComeBack(f));
    QCOMPARE(runOperation(f, Qt::Key_R), Outcome::Confirmed);
    QCOMPARE(history.entries().size(), 1);
}

FAULTS_TEST_MAIN(HistoryTest)
#include "tst_history.moc"
