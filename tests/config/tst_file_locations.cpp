/*
 * Checks where FileLocations puts the program's files for each layout: a build tree, an installed
 * tree, and a folder beside the program. It also checks how the user's setup file is seeded from
 * the shipped one, and that nothing is written at the file system root when no home folder is
 * known. init points XDG_CONFIG_HOME and XDG_DATA_HOME into a fresh temporary root before every
 * test, and cleanup restores them before it removes that root. Test data names files relative to
 * the root: createFiles makes them, and path turns each expected name into the absolute path the
 * FileLocations queries must return.
 */
#include "config/file_locations.h"
#include "config/module_history.h"
#include "support/core_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <unistd.h>

using namespace velmaro;

namespace {

// Bytes written into every file createFiles makes, so a seeded copy can be compared with the
// shipped one byte for byte.
const QByteArray ShippedSetup = "1\r\n31\r\n\"http://127.0.0.1:8080\"\r\n";

// Sets an environment variable until the returned guard goes.
auto environmentSetTo(const char *name, const QString &value)
{
    // Both the old value and whether it was set at all are kept, because an unset variable differs
    // from one set to empty; the guard puts back whichever state there was.
    const QByteArray previous = qgetenv(name);
    const bool had = qEnvironmentVariableIsSet(name);
    qputenv(name, value.toLocal8Bit());
    // The name is captured as a pointer, so it must outlive the guard; every caller here passes a
    // string literal.
    return qScopeGuard([name, previous, had] { had ? qputenv(name, previous) : qunsetenv(name); });
}
using EnvironmentGuard = decltype(environmentSetTo("", {}));

// Setting the variable to empty first only records its earlier state in the guard; the unset that
// follows then removes even that empty value.
auto environmentUnset(const char *name)
{
    auto guard = environmentSetTo(name, QString());
    qunsetenv(name);
    return guard;
}

} // namespace

// Every layout lives under one temporary root: the program's folder, an
// installed tree's data folder and the user's configuration and data
// folders (XDG_CONFIG_HOME=root/config, XDG_DATA_HOME=root/data).
class FileLocationsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void filesOfEachLayout_data();
    void filesOfEachLayout();
    void firstStartSeedsTheUsersSetup();
    void seedingKeepsTheUsersOwnSetup();
    void withNothingShippedTheUsersFolderIsStillMade();
    void dialogsStartInDocuments();
    void withoutAHomeNothingIsWrittenAtTheRoot();

private:
    // Cleaned so that expected paths and the ones FileLocations returns compare equal without
    // doubled separators or dot segments.
    QString path(const QString &relative) const { return QDir::cleanPath(m_root->filePath(relative)); }
    void createFiles(const QStringList &relativePaths) const;

    // Made anew in each init, so files from one data row never reach the next.
    std::unique_ptr<QTemporaryDir> m_root;
    // Optional so that cleanup, or a test that needs the variables gone, can end the guards early;
    // resetting an empty optional does nothing.
    std::optional<EnvironmentGuard> m_configHome;
    std::optional<EnvironmentGuard> m_dataHome;
};

void FileLocationsTest::init()
{
    // A fresh root for every test function and data row keeps the layouts apart.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_configHome.emplace(environmentSetTo("XDG_CONFIG_HOME", path(QStringLiteral("config"))));
    m_dataHome.emplace(environmentSetTo("XDG_DATA_HOME", path(QStringLiteral("data"))));
}

void FileLocationsTest::cleanup()
{
    // The variables are restored before the root goes, so no later code sees them pointing at a
    // removed folder.
    m_configHome.reset();
    m_dataHome.reset();
    m_root.reset();
}

// A name ending in "(read-only)" is made without write permission.
void FileLocationsTest::createFiles(const QStringList &relativePaths) const
{
    for (QString relative : relativePaths) {
        // For example "Velmaro/setup.txt (read-only)" sets readOnly and becomes
        // "Velmaro/setup.txt" before anything is made.
        const bool readOnly = relative.endsWith(QStringLiteral(" (read-only)"));
        relative.remove(QStringLiteral(" (read-only)"));
        // The parent folder is made first, so nested names such as "usr/share/velmaro/setup.txt"
        // can be written.
        QVERIFY(QDir().mkpath(QFileInfo(path(relative)).path()));
        QVERIFY(writeFileBytes(path(relative), ShippedSetup));
        // Write permission is taken away only after writing, because the file had to be written
        // first.
        if (readOnly)
            QVERIFY(QFile::setPermissions(path(relative), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
}

void FileLocationsTest::filesOfEachLayout_data()
{
    // The first two columns describe the layout made; each later column is the expected result of
    // one FileLocations query, relative to the root.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("helpTexts");
    QTest::addColumn<QString>("setupToWrite");
    QTest::addColumn<QString>("setupToRead");
    QTest::addColumn<QString>("manual");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("history");

    // In a build tree every file sits beside the program, and the setup is both read and written
    // in bin.
    QTest::newRow("build tree") << QStringList{"bin/setup.txt", "bin/pomoc_mini.txt", "bin/instrukcja_mini.pdf"} << "bin"
                                << "bin/pomoc_mini.txt" << "bin/setup.txt" << "bin/setup.txt"
                                << "bin/instrukcja_mini.pdf" << "bin/instrukcja_mini.pdf" << "bin/historia";
    // The program file itself is listed, so usr/bin exists as an installed program folder with
    // data under usr/share/velmaro.
    const QStringList installed{"usr/share/velmaro/setup.txt", "usr/share/velmaro/pomoc_mini.txt",
                                "usr/share/velmaro/instrukcja_mini.pdf", "usr/bin/velmaro"};
    // On a first start the setup and manual are read from the shared data, while writing and
    // downloading go to the user's configuration and data folders.
    QTest::newRow("installed, first start")
        << installed << "usr/bin" << "usr/share/velmaro/pomoc_mini.txt" << "config/velmaro/setup.txt"
        << "usr/share/velmaro/setup.txt" << "usr/share/velmaro/instrukcja_mini.pdf" << "data/velmaro/instrukcja_mini.pdf"
        << "data/velmaro/historia";
    // Once the user has their own setup and manual, those are read in place of the shipped ones.
    QTest::newRow("installed, the user's own files")
        << installed + QStringList{"config/velmaro/setup.txt", "data/velmaro/instrukcja_mini.pdf"} << "usr/bin"
        << "usr/share/velmaro/pomoc_mini.txt" << "config/velmaro/setup.txt" << "config/velmaro/setup.txt"
        << "data/velmaro/instrukcja_mini.pdf" << "data/velmaro/instrukcja_mini.pdf" << "data/velmaro/historia";
    // A read-only setup beside the program is still read there, but any writing goes to the user's
    // configuration folder.
    QTest::newRow("beside the program, setup.txt read-only")
        << QStringList{"Velmaro/setup.txt (read-only)", "Velmaro/pomoc_mini.txt", "Velmaro/instrukcja_mini.pdf"}
        << "Velmaro" << "Velmaro/pomoc_mini.txt" << "config/velmaro/setup.txt" << "Velmaro/setup.txt"
        << "Velmaro/instrukcja_mini.pdf" << "data/velmaro/instrukcja_mini.pdf" << "data/velmaro/historia";
    // A help file beside the program is preferred to the copy in the shared data.
    QTest::newRow("a file beside the program wins over the installed one")
        << installed + QStringList{"usr/bin/pomoc_mini.txt"} << "usr/bin" << "usr/bin/pomoc_mini.txt"
        << "config/velmaro/setup.txt" << "usr/share/velmaro/setup.txt" << "usr/share/velmaro/instrukcja_mini.pdf"
        << "data/velmaro/instrukcja_mini.pdf" << "data/velmaro/historia";
    // Even with nothing shipped, the read paths fall back to the program folder, and the write
    // paths to the user's folders.
    QTest::newRow("nothing shipped") << QStringList{} << "bin" << "bin/pomoc_mini.txt" << "config/velmaro/setup.txt"
                                     << "bin/setup.txt" << "bin/instrukcja_mini.pdf" << "data/velmaro/instrukcja_mini.pdf"
                                     << "data/velmaro/historia";
}

void FileLocationsTest::filesOfEachLayout()
{
    QFETCH(QStringList, files);
    QFETCH(QString, program);
    // Root ignores permission bits, so on that account the read-only row could not show its
    // expected setup path.
    if (geteuid() == 0 && QString::fromLatin1(QTest::currentDataTag()).contains(QStringLiteral("read-only")))
        QSKIP("root writes any file, so a read-only setup.txt counts as its own");
    createFiles(files);
    // The program folder is made even when no listed file lies in it, as in the "nothing shipped"
    // row.
    QVERIFY(QDir().mkpath(path(program)));
    // Built only after the files exist, so whatever it checks sees the row's layout.
    const FileLocations locations(path(program));

    QFETCH(QString, helpTexts);
    QFETCH(QString, setupToWrite);
    QFETCH(QString, setupToRead);
    QFETCH(QString, manual);
    QFETCH(QString, download);
    QCOMPARE(locations.helpTexts(), path(helpTexts));
    QCOMPARE(locations.setupFile(), path(setupToWrite));
    QCOMPARE(locations.setupFileToRead(), path(setupToRead));
    QCOMPARE(locations.manualToOpen(), path(manual));
    QCOMPARE(locations.downloadedManual(), path(download));
    QFETCH(QString, history);
    QCOMPARE(locations.historyFolder(), path(history));
    // Copies of unsaved settings go where the history goes.
    QCOMPARE(QFileInfo(locations.recoveryFolder()).path(), QFileInfo(path(history)).path());
}

// The shipped setup is read-only, so this also shows that the copy does not inherit that
// permission.
void FileLocationsTest::firstStartSeedsTheUsersSetup()
{
    createFiles({"usr/share/velmaro/setup.txt (read-only)", "usr/bin/velmaro"});
    const FileLocations locations(path(QStringLiteral("usr/bin")));

    QVERIFY(locations.prepareSetupFile());
    const QString own = path(QStringLiteral("config/velmaro/setup.txt"));
    QCOMPARE(readFileBytes(own), ShippedSetup);
    // The owner must be able to write the seeded copy, or later saves of the settings would fail.
    QVERIFY(QFileInfo(own).permissions() & QFile::WriteOwner);
    // After seeding, the user's copy is the one read.
    QCOMPARE(locations.setupFileToRead(), own);
}

void FileLocationsTest::seedingKeepsTheUsersOwnSetup()
{
    createFiles({"usr/share/velmaro/setup.txt", "usr/bin/velmaro"});
    const QString own = path(QStringLiteral("config/velmaro/setup.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(own).path()));
    // Different bytes from the shipped ones, so any overwrite by seeding would show.
    QVERIFY(writeFileBytes(own, "5\r\n20\r\n\"\"\r\n"));

    QVERIFY(FileLocations(path(QStringLiteral("usr/bin"))).prepareSetupFile());
    QCOMPARE(readFileBytes(own), QByteArray("5\r\n20\r\n\"\"\r\n"));
}

// The port dialog can then still store the user's choice.
void FileLocationsTest::withNothingShippedTheUsersFolderIsStillMade()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("bin"))));
    const FileLocations locations(path(QStringLiteral("bin")));

    // prepareSetupFile reports failure when there is nothing to copy, yet it still makes the
    // folder and creates no file.
    QVERIFY(!locations.prepareSetupFile());
    QVERIFY(QFileInfo(path(QStringLiteral("config/velmaro"))).isDir());
    QVERIFY(!QFile::exists(locations.setupFile()));
}

void FileLocationsTest::dialogsStartInDocuments()
{
    // The guard restores HOME when the test ends.
    const auto home = environmentSetTo("HOME", path(QStringLiteral("home")));
    QVERIFY(QDir().mkpath(path(QStringLiteral("home"))));
    // Without a Documents subfolder the home folder itself is used; once Documents exists it is
    // preferred.
    QCOMPARE(FileLocations::documentsFolder(), path(QStringLiteral("home")));
    QVERIFY(QDir().mkpath(path(QStringLiteral("home/Documents"))));
    QCOMPARE(FileLocations::documentsFolder(), path(QStringLiteral("home/Documents")));
}

// Without a home folder the platform names "/.config" and "/.local/share".
void FileLocationsTest::withoutAHomeNothingIsWrittenAtTheRoot()
{
    // A shipped setup exists, so the read path still has something to find.
    createFiles({"usr/share/velmaro/setup.txt", "usr/bin/velmaro"});
    // The guards from init go first, restoring the variables to their state before the test; the
    // local guards below then restore that same state when the test ends.
    m_configHome.reset();
    m_dataHome.reset();
    const auto configHome = environmentUnset("XDG_CONFIG_HOME");
    const auto dataHome = environmentUnset("XDG_DATA_HOME");
    const auto home = environmentUnset("HOME");
    // The folders the platform names when there is no home; their listings are compared before and
    // after, which works whether or not they already exist.
    const QStringList atRoot{QStringLiteral("/.config/velmaro"), QStringLiteral("/.local/share/velmaro/historia")};
    QStringList before;
    for (const QString &folder : atRoot)
        before << QDir(folder).entryList(QDir::Files);

    const FileLocations locations(path(QStringLiteral("usr/bin")));
    // With no user folders known, every write path is empty and seeding fails, but the shipped
    // setup is still found for reading.
    QCOMPARE(locations.setupFile(), QString());
    QVERIFY(!locations.prepareSetupFile());
    QCOMPARE(locations.setupFileToRead(), path(QStringLiteral("usr/share/velmaro/setup.txt")));
    QCOMPARE(locations.downloadedManual(), QString());
    // Module history gets no default folder either, and keeping an entry fails instead of writing
    // at the root.
    QCOMPARE(ModuleHistory::defaultFolder(), QString());
    QVERIFY(!ModuleHistory().keep(HistoryKind::Read, "1234\r\n", QStringLiteral("COM1"), QString()));

    QStringList after;
    for (const QString &folder : atRoot)
        after << QDir(folder).entryList(QDir::Files);
    QCOMPARE(after, before);
}

QTEST_GUILESS_MAIN(FileLocationsTest)
#include "tst_file_locations.moc"
