/*
 * Tests where an installed program finds its shipped files and where it writes the user's own
 * files. init builds a fake install tree with usr/bin, and with usr/share/velmaro holding a setup
 * file and a help file. It points HOME and the XDG config and data folders into a temporary root
 * and makes "/" the working folder. cleanup undoes those changes, so each test starts from an
 * empty home. Every test builds a MainWindow from a FileLocations given the usr/bin folder, then
 * checks what the window reads, where its file dialogs open and which settings files appear.
 */
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>

#include "app/main_window.h"
#include "config/settings_file.h"
#include "support/core_texts.h"

using namespace velmaro;

// The main window of an installed program, started from another folder by a
// user whose home folder is still empty (HOME and the XDG folders point into
// a temporary root).
class FilePlacesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartFindsShippedFilesAndSeedsTheUsersSetup();
    void fileDialogsStartInDocumentsThenInTheLastFolderAlsoAfterARestart();
    void portableCopyKeepsQtsOwnSettingsBesideItself();

private:
    // Joins a relative name to the temporary root and cleans it, so it compares equal to
    // QDir::absolutePath results, e.g. "home/Documents" gives "<root>/home/Documents".
    QString path(const QString &relative) const { return QDir::cleanPath(m_root->filePath(relative)); }
    void setEnvironment(const char *name, const QString &relative);
    QFileDialog *openDialogWithCtrlO(MainWindow &window);

    // Created anew in every init so each test gets an untouched tree; resetting it in cleanup
    // deletes the whole tree.
    std::unique_ptr<QTemporaryDir> m_root;
    // Each variable set by setEnvironment, with the value it had before; cleanup writes these
    // back.
    QList<QPair<QByteArray, QByteArray>> m_previousEnvironment;
    QString m_previousFolder;
};

void FilePlacesTest::setEnvironment(const char *name, const QString &relative)
{
    // The old value is recorded before anything can fail, so cleanup restores the variable even
    // when the mkpath check below ends the helper early.
    m_previousEnvironment.append({name, qgetenv(name)});
    QVERIFY(QDir().mkpath(path(relative)));
    qputenv(name, path(relative).toLocal8Bit());
}

void FilePlacesTest::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    for (const char *folder : {"usr/bin", "usr/share/velmaro"})
        QVERIFY(QDir().mkpath(path(QLatin1String(folder))));
    // The shipped setup has CRLF line ends; the first test expects these exact bytes in the user's
    // config folder.
    QVERIFY(writeFileBytes(path(QStringLiteral("usr/share/velmaro/setup.txt")), "3\r\n31\r\n\"http://127.0.0.1:8080\"\r\n"));
    // Raw non-UTF-8 bytes with a '|' inside; the first test expects the tooltip's plain text to
    // match its expected string, with a line break where the '|' stands.
    QVERIFY(writeFileBytes(path(QStringLiteral("usr/share/velmaro/pomoc_mini.txt")), "Text5=Has\xb3o dost\xeapu|do modu\xb3u\r\n"));
    // With HOME and both XDG folders inside the root, nothing the program writes can reach the
    // real user's folders.
    setEnvironment("HOME", QStringLiteral("home"));
    setEnvironment("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
    setEnvironment("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
    m_previousFolder = QDir::currentPath();
    // Starting from "/" means files cannot be found or written relative to the working folder by
    // chance; the first test checks that no setup.txt appears there.
    QVERIFY(QDir::setCurrent(QStringLiteral("/")));
}

void FilePlacesTest::cleanup()
{
    // The working folder is restored before the root is deleted, so the process is not left inside
    // a removed folder.
    QDir::setCurrent(m_previousFolder);
    // qputenv with an empty saved value sets the variable to empty; it does not unset it.
    for (const auto &[name, value] : m_previousEnvironment)
        qputenv(name.constData(), value);
    m_previousEnvironment.clear();
    m_root.reset();
}

void FilePlacesTest::firstStartFindsShippedFilesAndSeedsTheUsersSetup()
{
    // Only the bin folder is given; setup and help lie in usr/share/velmaro, and the window must
    // reach them from there.
    MainWindow window{FileLocations(path(QStringLiteral("usr/bin")))};

    // The port shown comes from the first line of the shipped setup file.
    QCOMPARE(window.findChild<QStatusBar *>(QStringLiteral("Status1"))->currentMessage(), QStringLiteral("Port COM: 3"));
    // The help comes once the program runs.
    QTRY_COMPARE(QTextDocumentFragment::fromHtml(window.findChild<QLineEdit *>(QStringLiteral("Text5"))->toolTip()).toPlainText(),
                 QStringLiteral("Hasło dostępu\ndo modułu"));
    // On first start the shipped setup is copied unchanged into XDG_CONFIG_HOME/velmaro.
    QCOMPARE(readFileBytes(path(QStringLiteral("home/.config/velmaro/setup.txt"))),
             QByteArray("3\r\n31\r\n\"http://127.0.0.1:8080\"\r\n"));
    QVERIFY(!QFile::exists(QStringLiteral("/setup.txt")));
}

QFileDialog *FilePlacesTest::openDialogWithCtrlO(MainWindow &window)
{
    QWidget *focused = QApplication::focusWidget();
    // QApplication::focusWidget returns null while no widget has focus, so the key then goes to
    // the window itself.
    QTest::keyClick(focused ? focused : &window, Qt::Key_O, Qt::ControlModifier);
    auto *dialog = window.findChild<QFileDialog *>();
    // A missing or hidden dialog gives null, so the caller's QVERIFY fails instead of
    // dereferencing a stale dialog.
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

void FilePlacesTest::fileDialogsStartInDocumentsThenInTheLastFolderAlsoAfterARestart()
{
    // Documents exists, so the first dialog is expected to open there.
    QVERIFY(QDir().mkpath(path(QStringLiteral("home/Documents"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("customers"))));
    Configuration written;
    QVERIFY(saveSettingsFile(written.values(), path(QStringLiteral("customers/alarm.ust"))));
    MainWindow window{FileLocations(path(QStringLiteral("usr/bin")))};
    window.show();
    // Ctrl+O is only sent after the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QFileDialog *dialog = openDialogWithCtrlO(window);
    QVERIFY(dialog);
    QCOMPARE(dialog->directory().absolutePath(), path(QStringLiteral("home/Documents")));
    // What is checked is where the dialogs start, not how a name is typed.
    dialog->selectFile(path(QStringLiteral("customers/alarm.ust")));
    static_cast<QDialog *>(dialog)->accept();
    // The title showing the file name proves the chosen file was opened.
    QTRY_COMPARE(window.windowTitle(), QStringLiteral("VELMARO   |plik: alarm.ust"));
    // Waiting until the dialog is destroyed means the next findChild can only find the new one.
    QTRY_VERIFY(!window.findChild<QFileDialog *>());

    dialog = openDialogWithCtrlO(window);
    QVERIFY(dialog);
    // The second dialog opens in the folder of the file opened last.
    QCOMPARE(dialog->directory().absolutePath(), path(QStringLiteral("customers")));
    dialog->reject();
    QTRY_VERIFY(!window.findChild<QFileDialog *>());

    // Also after a restart, as long as the folder is there.
    for (const QString &expected : {QStringLiteral("customers"), QStringLiteral("home/Documents")}) {
        MainWindow restarted{FileLocations(path(QStringLiteral("usr/bin")))};
        restarted.show();
        QVERIFY(QTest::qWaitForWindowActive(&restarted));
        dialog = openDialogWithCtrlO(restarted);
        QVERIFY(dialog);
        QCOMPARE(dialog->directory().absolutePath(), path(expected));
        dialog->reject();
        QVERIFY(QDir(path(QStringLiteral("customers"))).removeRecursively());
    }
}

// The file dialog remembers its state through Qt's own settings; from a
// portable copy none of it may reach the host's configuration.
void FilePlacesTest::portableCopyKeepsQtsOwnSettingsBesideItself()
{
    const QString portable = path(QStringLiteral("stick/Velmaro"));
    QVERIFY(QDir().mkpath(portable));
    QVERIFY(writeFileBytes(portable + QStringLiteral("/setup.txt"), "3\r\n31\r\n\"\"\r\n"));
    // QSettings::setPath affects every QSettings created afterwards in the process; the guard puts
    // the user-scope path back to the standard config location when the test ends.
    const auto restore = qScopeGuard([] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    });
    const FileLocations files(portable);
    // Called before the window exists, so the file dialog's state is stored beside the portable
    // copy.
    files.keepQtSettingsBesideAPortableCopy();
    {
        // The window lives in its own block and is destroyed before the settings file is
        // inspected.
        MainWindow window{files};
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QFileDialog *dialog = openDialogWithCtrlO(window);
        QVERIFY(dialog);
        dialog->reject();
        QTRY_VERIFY(!window.findChild<QFileDialog *>());
    }

    // Reads back the file name of Qt's own user-scope "QtProject" settings under the redirected
    // path.
    const QString qtSettings = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    // That file must lie inside the portable folder and exist; the message names the path that was
    // found.
    QVERIFY2(qtSettings.startsWith(portable + u'/') && QFile::exists(qtSettings), qPrintable(qtSettings));
    // No QtProject file or folder may appear in the host's config folder.
    QCOMPARE(QDir(path(QStringLiteral("home/.config"))).entryList({QStringLiteral("QtProject*")}, QDir::AllEntries),
             QStringList());
}

QTEST_MAIN(FilePlacesTest)
#include "tst_file_places.moc"
