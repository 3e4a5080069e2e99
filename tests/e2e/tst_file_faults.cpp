/*
 * Drives the main window through WindowFixture with damaged, random, huge or misnamed settings
 * files, damaged setup and help files, and saves that fail on a full disk or a read-only folder.
 * Opening and saving go through the WindowFiles callbacks, which the tests replace so that no file
 * dialog appears. Results are checked by re-encoding the loaded values with encodeSettings and
 * splitting them into CRLF lines with fileLines. verifyNeverProgrammed closes most cases: both
 * programming shortcuts must stop at the findings dialog and leave the session idle.
 */
#include "app/window_files.h"
#include "disk_faults.h"
#include "window_faults.h"

#include <QAction>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextDocumentFragment>

#include "windows/findings_dialog.h"

using namespace velmaro;
using namespace velmaro::faults;

namespace {

// Every file encodeSettings writes has this many CRLF lines, so a load of any input must encode
// back to exactly this count.
constexpr int SettingsLines = 322;
// A file that is not a settings file; a failed save must leave these exact bytes in place.
const QByteArray OldFile = "the settings saved last week\r\n";

// The lines of a file the program wrote: each ends with CR LF; what
// follows the last line end is dropped.
QList<QByteArray> fileLines(const QByteArray &file)
{
    // Example: "a\r\nb\r\nc" gives ["a", "b"]; the "c" after the last line end is dropped.
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype end = file.indexOf("\r\n"); end >= 0; end = file.indexOf("\r\n", start)) {
        lines << file.mid(start, end - start);
        start = end + 2;
    }
    return lines;
}

// Ctrl+W and Ctrl+Shift+W on settings from a file that is not a settings
// file: the check names the file and offers no way to program; "Popraw"
// and "Anuluj" (Escape) send nothing.
void verifyNeverProgrammed(WindowFixture &f)
{
    // Plain Ctrl+W and Ctrl+Shift+W are both tried, so both programming commands are checked.
    const QList<Qt::KeyboardModifiers> programmings{Qt::ControlModifier, Qt::ControlModifier | Qt::ShiftModifier};
    for (const Qt::KeyboardModifiers keys : programmings) {
        // A window manager activates the window again once a dialog has gone.
        f.window->activateWindow();
        // The window must be active again before focusing Text5, or the key click would not reach
        // the window.
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        f.control(QStringLiteral("Text5"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, keys);
        FindingsDialog *dialog = f.window->findChild<FindingsDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        const auto *findings = dialog->findChild<QTableWidget *>(QStringLiteral("findings"));
        QCOMPARE(findings->item(0, 0)->text(), QStringLiteral("błąd"));
        QCOMPARE(findings->item(0, 1)->text(), QStringLiteral("Plik ustawień"));
        // The check offers no programming button at all, so the module cannot be reached from this
        // dialog.
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("program")));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("cancel"))->text(), QStringLiteral("Anuluj"));
        // Plain Ctrl+W leaves the dialog through the "fix" button, the other shortcut through
        // Escape; either way nothing may be sent and no password is asked.
        if (keys == Qt::ControlModifier)
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("fix")), Qt::LeftButton);
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!f.window->findChild<FindingsDialog *>());
        QVERIFY(!f.window->findChild<PasswordDialog *>());
        QVERIFY(!f.window->session().isBusy());
    }
}

QString tooltipText(const QWidget *control)
{
    // Tooltips are HTML; the plain text lets the tests compare them directly.
    return QTextDocumentFragment::fromHtml(control->toolTip()).toPlainText();
}

} // namespace

// The window's files when they are damaged, or cannot be written.
class FileFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void truncatedSettingsFileKeepsDefaultsAfterTheCut_data();
    void truncatedSettingsFileKeepsDefaultsAfterTheCut();
    void anyBytesLoadAndSaveWhole_data();
    void anyBytesLoadAndSaveWhole();
    void hugeFileIsNotReadWhole();
    void startsWithDamagedSetupAndHelpFiles_data();
    void startsWithDamagedSetupAndHelpFiles();
    void failedSaveKeepsTheOldFileAndTheSettings_data();
    void failedSaveKeepsTheOldFileAndTheSettings();
    void renamedPdfIsNeverProgrammed();
};

void FileFaultsTest::truncatedSettingsFileKeepsDefaultsAfterTheCut_data()
{
    QTest::addColumn<int>("wholeLines");
    QTest::addColumn<QByteArray>("rest");  // a partial line after them
    // Cuts from an empty file through a cut inside each part of the file, down to one missing last
    // line end.
    QTest::newRow("empty file") << 0 << QByteArray();
    QTest::newRow("passwords only") << 2 << QByteArray();
    QTest::newRow("cut in a test time") << 12 << QByteArray("07:3");
    QTest::newRow("up to the subscribers") << 26 << QByteArray();
    QTest::newRow("cut in subscriber 1") << 28 << QByteArray("6");
    QTest::newRow("cut in the reaction table") << 100 << QByteArray("1");
    QTest::newRow("last line end missing") << SettingsLines - 1 << QByteArray("x");
}

void FileFaultsTest::truncatedSettingsFileKeepsDefaultsAfterTheCut()
{
    QFETCH(int, wholeLines);
    QFETCH(QByteArray, rest);
    WindowFixture f;
    // full holds the lines of the fixture's values, defaults those of a default ModuleConfig; each
    // loaded line must match one of them.
    const QList<QByteArray> full = fileLines(encodeSettings(f.values()));
    const QList<QByteArray> defaults = fileLines(encodeSettings(ModuleConfig()));
    const QString path = f.folder.filePath(QStringLiteral("cut.ust"));
    QByteArray cut;
    for (const QByteArray &line : full.mid(0, wholeLines))
        cut += line + "\r\n";
    QVERIFY(writeFileBytes(path, cut + rest));
    // The open dialog is replaced by a callback that chooses the path at once.
    f.window->files().chooseOpenPath = [path](const WindowFiles::PathChosen &chosen) { chosen(path); };

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    // The fixture answers yes to the question about opening the file anyway.
    f.answerOpenAnyway(true);

    QVERIFY(f.messageBoxes().isEmpty());
    QCOMPARE(f.window->windowTitle(), QStringLiteral("VELMARO   |plik: cut.ust"));
    const QList<QByteArray> loaded = fileLines(encodeSettings(f.values()));
    QCOMPARE(loaded.size(), SettingsLines);
    for (int line = 1; line <= SettingsLines; ++line) {
        // A partial line is read by rules of its own, so the line right after the whole lines is
        // not compared.
        if (line == wholeLines + 1 && !rest.isEmpty())
            continue;  // the partial line: its own fallbacks
        // The module password is not reset by a load.
        const QByteArray &expected = line <= wholeLines || line == 1 ? full[line - 1] : defaults[line - 1];
        QVERIFY2(loaded[line - 1] == expected, qPrintable(QStringLiteral("line %1").arg(line)));
    }
    verifyNeverProgrammed(f);
}

void FileFaultsTest::anyBytesLoadAndSaveWhole_data()
{
    QTest::addColumn<QByteArray>("content");
    // A fixed seed makes the random rows the same on every run.
    QRandomGenerator random(20091);
    for (int round = 1; round <= 4; ++round) {
        // bounded(1, 20000) gives 1 to 19999 bytes, so no random row is empty.
        QByteArray bytes(random.bounded(1, 20000), Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        QTest::newRow(qPrintable(QStringLiteral("random %1").arg(round))) << bytes;
    }
    QTest::newRow("only line ends") << QByteArray(5000, '\r');
    QTest::newRow("NUL bytes") << QByteArray(3000, '\0');
    QTest::newRow("LF line ends only") << QByteArray("1234\n4321\n1\n").repeated(400);
}

void FileFaultsTest::anyBytesLoadAndSaveWhole()
{
    QFETCH(QByteArray, content);
    WindowFixture f;
    const QString path = f.folder.filePath(QStringLiteral("odd.ust"));
    QVERIFY(writeFileBytes(path, content));
    f.window->files().chooseOpenPath = [path](const WindowFiles::PathChosen &chosen) { chosen(path); };
    f.window->files().chooseSavePath = [path](const WindowFiles::PathChosen &chosen) { chosen(path); };
    const QString before = f.settingsOnScreen();
    const QString title = f.window->windowTitle();

    // Asked, and declined: nothing changes.
    f.window->findChild<QAction *>(QStringLiteral("odczytust"))->trigger();
    f.answerOpenAnyway(false);
    QCOMPARE(f.settingsOnScreen(), before);
    QCOMPARE(f.window->windowTitle(), title);

    QElapsedTimer clock;
    clock.start();
    f.window->findChild<QAction *>(QStringLiteral("odczytust"))->trigger();
    f.answerOpenAnyway(true);
    // Saving to the same path replaces the random bytes with the encoding of what was loaded.
    f.window->findChild<QAction *>(QStringLiteral("zapiszustjako"))->trigger();

    qInfo("load and save took %lld ms", clock.elapsed());
    QVERIFY(f.messageBoxes().isEmpty());
    QCOMPARE(fileLines(readFileBytes(path)).size(), SettingsLines);
    // The saved bytes must equal a fresh encoding of the values on screen, so nothing from the
    // input survives outside the parsed fields.
    QCOMPARE(readFileBytes(path), encodeSettings(f.values()));
    verifyNeverProgrammed(f);
}

void FileFaultsTest::hugeFileIsNotReadWhole()
{
    WindowFixture f;
    const QString path = f.folder.filePath(QStringLiteral("dysk.img"));
    // 256 MiB; the file is sparse, so it costs disk space only as far as the filesystem allocates
    // it.
    constexpr qint64 Size = 256 * 1024 * 1024;
    {
        QFile image(path);
        QVERIFY(image.open(QIODevice::WriteOnly));
        QVERIFY(image.resize(Size));  // zeros without a line end, taking no room
    }
    f.window->files().chooseOpenPath = [path](const WindowFiles::PathChosen &chosen) { chosen(path); };
    QElapsedTimer clock;
    clock.start();

    f.window->loadSettings();
    f.answerOpenAnyway(true);

    qInfo("loading took %lld ms", clock.elapsed());
    // The password line may hold at most 16 MiB, a sixteenth of the file, so the loader does not
    // keep the whole unbroken run of zeros.
    QVERIFY(f.values().modulePassword.size() < Size / 16);
    QCOMPARE(f.values().simPin, QStringLiteral("????"));
}

void FileFaultsTest::startsWithDamagedSetupAndHelpFiles_data()
{
    QTest::addColumn<QByteArray>("setupFile");
    QTest::addColumn<QByteArray>("helpFile");
    QTest::addColumn<QString>("portShown");
    QTest::addColumn<QStringList>("tooltips");  // of Text5, Text6, Command2, Command4

    // Each row gives the port expected in the status bar and the plain tooltips of four controls
    // after starting with these files.
    QTest::newRow("cut in the first lines") << QByteArray("1") << QByteArray("a=one\r\nb=tw")
                                            << "Port COM: 1" << QStringList{"one", "tw", "", ""};
    // A port of 300 shows as 0, and lone CR line ends still split the help file into three
    // entries.
    QTest::newRow("port too large, lone CR lines")
        << QByteArray("300\r\n31\r\n\"http://x\"\r\n") << QByteArray("a=one\rb=two\rc=three\r")
        << "Port COM: 0" << QStringList{"one", "two", "three", ""};
    QTest::newRow("NUL bytes") << QByteArray(64, '\0') << QByteArrayLiteral("a=one\r\n\0\0=two\r\n")
                               << "Port COM: 0" << QStringList{"one", "two", "", ""};
    // From a setup file whose quote never closes the port 7 is still read; in the help file "a|b"
    // turns into a two-line tooltip.
    QTest::newRow("quote never closed") << QByteArray("\"7,\r\n") << QByteArray("=\r\n==\r\na|b\r\n")
                                        << "Port COM: 7" << QStringList{"", "=", "a\nb", ""};
}

void FileFaultsTest::startsWithDamagedSetupAndHelpFiles()
{
    QFETCH(QByteArray, setupFile);
    QFETCH(QByteArray, helpFile);
    QFETCH(QString, portShown);
    QFETCH(QStringList, tooltips);

    WindowFixture f(setupFile, helpFile);

    QCOMPARE(f.control<QStatusBar>(QStringLiteral("Status1"))->currentMessage(), portShown);
    const QStringList controls{"Text5", "Text6", "Command2", "Command4"};
    for (int k = 0; k < controls.size(); ++k)
        QCOMPARE(tooltipText(f.control(controls[k])), tooltips[k]);
}

void FileFaultsTest::failedSaveKeepsTheOldFileAndTheSettings_data()
{
    QTest::addColumn<bool>("diskFull");  // else the folder is read-only
    QTest::addColumn<bool>("saveAs");    // else Ctrl+S on the file loaded
    QTest::newRow("full disk, save as") << true << true;
    QTest::newRow("full disk, Ctrl+S") << true << false;
    QTest::newRow("read-only folder, save as") << false << true;
    QTest::newRow("read-only folder, Ctrl+S") << false << false;
}

void FileFaultsTest::failedSaveKeepsTheOldFileAndTheSettings()
{
    QFETCH(bool, diskFull);
    QFETCH(bool, saveAs);
    WindowFixture f;
    QTemporaryDir location;
    const QString path = location.filePath(QStringLiteral("klient.ust"));
    // The old file sits in a separate temporary folder, so only this folder is made read-only.
    QVERIFY(writeFileBytes(path, OldFile));
    f.window->files().chooseSavePath = [path](const WindowFiles::PathChosen &chosen) { chosen(path); };
    if (!saveAs) {
        // The file is the current one: loading it resets what it lacks.
        f.window->files().chooseOpenPath = [path](const WindowFiles::PathChosen &chosen) { chosen(path); };
        f.window->loadSettings();
        f.answerOpenAnyway(true);
        // After loading, the sample values make the settings differ from the file, so a save would
        // change it.
        fillSample(f.window->configuration());
    }
    // Snapshot of the settings, which must survive the failed save and later be saved unchanged.
    const QByteArray settings = encodeSettings(f.values());

    {
        // The fault lives only inside this block; leaving the block removes it before the retry
        // below.
        std::unique_ptr<FullDisk> full;
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (diskFull)
            full = std::make_unique<FullDisk>();
        else
            readOnly = std::make_unique<ReadOnlyFolder>(location.path());
        if (saveAs)
            f.window->findChild<QAction *>(QStringLiteral("zapiszustjako"))->trigger();
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        // The old file cannot be kept in the history either: the user is
        // asked, and saves anyway.
        if (diskFull) {
            // On a full disk a question comes first; it is answered yes so that the real write is
            // attempted.
            QCOMPARE(f.messageBoxes().size(), 1);
            QMessageBox *question = f.messageBoxes().first();
            QCOMPARE(question->text(),
                     QStringLiteral("Nie można zachować poprzedniej wersji pliku w historii!\nZapisać mimo to?"));
            QAbstractButton *yes = question->button(QMessageBox::Yes);
            QCOMPARE(yes->text(), QStringLiteral("&Tak"));
            QTest::mouseClick(yes, Qt::LeftButton, {}, yes->rect().center());
            QTRY_VERIFY(!question->isVisible());
        }
    }

    // After the failed write exactly one message box remains, the write error.
    QCOMPARE(f.messageBoxes().size(), 1);
    QCOMPARE(f.messageBoxes().first()->text(), QStringLiteral("Błąd zapisu pliku!"));
    QCOMPARE(f.messageBoxes().first()->windowTitle(), QStringLiteral("Velmaro"));
    QCOMPARE(f.messageBoxes().first()->icon(), QMessageBox::Warning);
    QCOMPARE(readFileBytes(path), OldFile);
    // No temporary or hidden files stay beside the old file, which must still hold its old bytes.
    QCOMPARE(QDir(location.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"klient.ust"});
    QCOMPARE(encodeSettings(f.values()), settings);
    // Nothing was replaced, so the history keeps nothing.
    const QList<HistoryEntry> kept = f.window->history().entries();
    QVERIFY(std::none_of(kept.begin(), kept.end(),
                         [](const HistoryEntry &entry) { return entry.kind == HistoryKind::Programmed; }));

    // Once there is room again, the same command saves what was kept.
    f.closeMessageBoxes();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(f.messageBoxes().isEmpty());
    QCOMPARE(readFileBytes(path), settings);
}

// A PDF renamed to .ust and opened anyway: neither programming reaches the
// module, whatever is chosen.
void FileFaultsTest::renamedPdfIsNeverProgrammed()
{
    PortsFolder ports;
    WindowFixture f;
    // The window is set up to reach the emulator started next, so anything sent to the module
    // would show there.
    f.window->setSetup({Port, 0, QString()});
    Emulator emulator(Port);
    QVERIFY(emulator.start());
    const QString path = f.folder.filePath(QStringLiteral("umowa.ust"));
    // Text lines starting with "%PDF-1.4" followed by binary bytes, repeated 40 times.
    QVERIFY(writeFileBytes(path, QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Length 9 >>\nstream\n\0\t\x01x\n")
                                     .repeated(40)));
    f.window->files().chooseOpenPath = [path](const WindowFiles::PathChosen &chosen) { chosen(path); };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    f.answerOpenAnyway(true);
    // The first line of the file is taken as the module password.
    QCOMPARE(f.values().modulePassword, QStringLiteral("%PDF-1.4"));

    verifyNeverProgrammed(f);

    emulator.stop();
    // The emulator is stopped first, so its list of received commands is complete; it must be
    // empty and the history must record nothing.
    QCOMPARE(emulator.receivedCommands(), Commands());
    QVERIFY(f.window->history().entries().isEmpty());
}

FAULTS_TEST_MAIN(FileFaultsTest)
#include "tst_file_faults.moc"
