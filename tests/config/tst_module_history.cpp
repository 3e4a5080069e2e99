/*
 * Exercises ModuleHistory, a folder that keeps one file per entry for module reads, programming
 * runs and files about to be overwritten. Each test builds a history in a fresh QTemporaryDir and
 * calls keep, keepBeforeReplacing, restore, remove or setAgeLimitDays. It then checks the result
 * through entries(), content() and the files on disk. Some tests read the folder through a second
 * ModuleHistory to show that the state lives on disk. Times are passed in explicitly, so file
 * names and age cut-offs come out the same on every run.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "config/module_history.h"

using namespace velmaro;

namespace {

// Fixed time with zero milliseconds; the expected file names below follow from it, so 10:00
// becomes 10-00-00-000.
const QDateTime Start(QDate(2026, 5, 4), QTime(10, 0));

// True only if the file opened and every byte was written; callers wrap it in QVERIFY so a failed
// setup stops the test.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file gives an empty array, so a comparison with the expected bytes then
// fails visibly.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The history folder: names, order, the limit by age and the files a save replaces.
class ModuleHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void keepsEverythingUntilAnAgeLimitIsSet();
    void namesTellTimeAndOperation();
    void entriesKnowTheirSource();
    void readsEntriesOfEarlierVersions();
    void keepsAReplacedFileOnlyWhenItDiffers_data();
    void keepsAReplacedFileOnlyWhenItDiffers();
    void restoreKeepsWhatStandsThereFirst();
    void folderAndFilesArePrivate();
};

void ModuleHistoryTest::keepsEverythingUntilAnAgeLimitIsSet()
{
    QTemporaryDir folder;
    const QDateTime now = QDateTime::currentDateTime();
    ModuleHistory history(folder.path());
    // Far more than the thousand entries an earlier version cut the history to.
    constexpr int Many = 1001;
    // Entries are one second apart, all about 400 days back, so their names differ and every one
    // is older than a 30-day limit.
    for (int n = 0; n < Many; ++n)
        QVERIFY(history.keep(HistoryKind::Read, QByteArray::number(n), QStringLiteral("COM1"), QString(),
                             now.addDays(-400).addSecs(n)));
    // Ten days old: the only entry that must survive a 30-day limit.
    QVERIFY(history.keep(HistoryKind::Programmed, "recent", QStringLiteral("COM1"), QString(), now.addDays(-10)));
    QCOMPARE(history.entries().size(), Many + 1);
    // A fresh folder has no limit, which is why all 1002 entries are still there.
    QCOMPARE(history.ageLimitDays(), std::nullopt);

    // Counts the 1001 back-dated entries that a 30-day limit would drop; the 10-day-old one is not
    // counted.
    QCOMPARE(history.olderThan(30, now), Many);
    // Setting the limit prunes at once, taking 1002 entries down to the single 10-day-old one.
    QVERIFY(history.setAgeLimitDays(30, now));
    QCOMPARE(history.entries().size(), 1);
    QCOMPARE(ModuleHistory::content(history.entries().first()), QByteArray("recent"));
    // The limit holds for every program of the user, and for what is kept later.
    ModuleHistory sameFolder(folder.path());
    QCOMPARE(sameFolder.ageLimitDays(), std::optional<int>(30));
    // keep still succeeds for a 31-day-old entry, yet the count stays at 1 because the limit
    // removes it.
    QVERIFY(sameFolder.keep(HistoryKind::Read, "old", QStringLiteral("COM1"), QString(), now.addDays(-31)));
    QCOMPARE(sameFolder.entries().size(), 1);

    // Clearing the limit with nullopt lets old entries stay, so the same 31-day-old keep now
    // raises the count to 2.
    QVERIFY(history.setAgeLimitDays(std::nullopt, now));
    QCOMPARE(history.ageLimitDays(), std::nullopt);
    QVERIFY(history.keep(HistoryKind::Read, "old", QStringLiteral("COM1"), QString(), now.addDays(-31)));
    QCOMPARE(history.entries().size(), 2);
}

void ModuleHistoryTest::namesTellTimeAndOperation()
{
    QTemporaryDir folder;
    ModuleHistory history(folder.path());
    QSignalSpy changed(&history, &ModuleHistory::changed);
    const auto read = history.keep(HistoryKind::Read, "a", QStringLiteral("COM2"), QStringLiteral("OK"), Start);
    const auto again = history.keep(HistoryKind::Programmed, "b", QStringLiteral("COM2"), QStringLiteral("OK"), Start);
    QVERIFY(read && again);
    // Each successful keep emits changed once.
    QCOMPARE(changed.size(), 2);
    // Names follow date_time-with-milliseconds_operation.wpis, so two different operations at the
    // same moment do not clash.
    QCOMPARE(QFileInfo(read->filePath).fileName(), QStringLiteral("2026-05-04_10-00-00-000_odczyt.wpis"));
    QCOMPARE(QFileInfo(again->filePath).fileName(), QStringLiteral("2026-05-04_10-00-00-000_programowanie.wpis"));
    // Same time and kind as the first entry, so a _2 suffix is added; an empty port and answer are
    // accepted.
    const auto third = history.keep(HistoryKind::Read, "c", QString(), QString(), Start);
    QCOMPARE(QFileInfo(third->filePath).fileName(), QStringLiteral("2026-05-04_10-00-00-000_odczyt_2.wpis"));
    // One file an entry: an entry costs one disk block, not two.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 3);

    const QList<HistoryEntry> entries = history.entries();
    QCOMPARE(entries.size(), 3);
    // With equal times, the first entry kept ("a") is listed last.
    QCOMPARE(ModuleHistory::content(entries.last()), QByteArray("a"));
    QVERIFY(history.remove(entries.first()));
    QCOMPARE(history.entries().size(), 2);
    // The removal adds a fourth signal after the three keeps.
    QCOMPARE(changed.size(), 4);
}

// What a module operation notes: the settings file, who kept it and where.
void ModuleHistoryTest::entriesKnowTheirSource()
{
    QTemporaryDir folder;
    // The history folder is a subfolder that does not exist when the history is constructed.
    ModuleHistory history(folder.filePath(QStringLiteral("historia")));
    history.setInstaller(QStringLiteral("Jan Nowak"));
    history.setMachine(QStringLiteral("laptop-2"));
    history.setSettingsFile(folder.filePath(QStringLiteral("klient.ust")));
    history.setSeriesMark(SeriesMark{QStringLiteral("Sklepy"), 3, QStringLiteral("Sklep\n12")});
    // Line ends in the settings and in the answer stay what they were.
    const QByteArray settings("Abonent\r\n601234567\r\n");
    // The answer keeps its LF and the content keeps its CR LF pairs, checked byte for byte below.
    QVERIFY(history.keep(HistoryKind::Programmed, settings, QStringLiteral("COM3"), QStringLiteral("OK\nlinie: 2"), Start));

    // A fresh instance reads the entry back, so every field must have been written into the
    // entry's one file.
    const QList<HistoryEntry> entries = ModuleHistory(history.folder()).entries();
    QCOMPARE(entries.size(), 1);
    const HistoryEntry &entry = entries.first();
    QCOMPARE(entry.kind, HistoryKind::Programmed);
    QCOMPARE(entry.time, Start);
    // The settings path is stored in absolute form.
    QCOMPARE(entry.originalPath, QFileInfo(folder.filePath(QStringLiteral("klient.ust"))).absoluteFilePath());
    QCOMPARE(entry.installer, QStringLiteral("Jan Nowak"));
    QCOMPARE(entry.machine, QStringLiteral("laptop-2"));
    QCOMPARE(entry.port, QStringLiteral("COM3"));
    QCOMPARE(entry.answer, QStringLiteral("OK\nlinie: 2"));
    QCOMPARE(entry.series, QStringLiteral("Sklepy"));
    QCOMPARE(entry.seriesNumber, 3);
    QCOMPARE(entry.label, QStringLiteral("Sklep\n12"));
    QCOMPARE(ModuleHistory::content(entry), settings);
    // The description joins fields with en dashes, drops the milliseconds and shows only the
    // settings file's name. It writes the series as name, ", nr" and the number, and turns the
    // label's newline into a space. The machine and the answer are left out.
    QCOMPARE(historyEntryDescription(entry),
             QStringLiteral("2026-05-04 10:00:00 – Programowanie – klient.ust – Sklepy, nr 3 – Sklep 12 – Jan Nowak – COM3"));
}

// Entries of earlier versions: a settings file and its JSON note beside it.
void ModuleHistoryTest::readsEntriesOfEarlierVersions()
{
    QTemporaryDir folder;
    // Earlier layout: content in a .ust file and the note in a .json file with the same stem.
    QVERIFY(writeBytes(folder.filePath(QStringLiteral("2026-05-04_10-00-00-000_programowanie.ust")), "old\r\n"));
    QVERIFY(writeBytes(folder.filePath(QStringLiteral("2026-05-04_10-00-00-000_programowanie.json")),
                       "{\"operacja\":\"programowanie\",\"czas\":\"2026-05-04T10:00:00.000\",\"port\":\"COM7\",\"seria\":\"S\",\"numer\":2}"));
    // A file whose note was lost still tells what it is; a note alone is nothing.
    QVERIFY(writeBytes(folder.filePath(QStringLiteral("2026-05-04_09-00-00-000_odczyt.ust")), "older\r\n"));
    // A .json note with no .ust beside it is ignored, and so is the truncated .wpis, which leaves
    // two entries.
    QVERIFY(writeBytes(folder.filePath(QStringLiteral("2026-05-04_11-00-00-000_odczyt.json")), "{}"));
    // Nor is a file cut before its note's end.
    QVERIFY(writeBytes(folder.filePath(QStringLiteral("2026-05-04_12-00-00-000_odczyt.wpis")), "{\"operacja\":\"odc"));
    ModuleHistory history(folder.path());

    const QList<HistoryEntry> entries = history.entries();
    QCOMPARE(entries.size(), 2);
    // Newest first: the 10:00 programming entry comes before the 09:00 read.
    QCOMPARE(entries[0].kind, HistoryKind::Programmed);
    QCOMPARE(entries[0].port, QStringLiteral("COM7"));
    QCOMPARE(entries[0].seriesNumber, 2);
    QCOMPARE(ModuleHistory::content(entries[0]), QByteArray("old\r\n"));
    QCOMPARE(entries[1].kind, HistoryKind::Read);
    // Without a note, the time comes from the file name: 09-00-00-000 gives Start minus 3600
    // seconds, and the kind comes from the name's suffix.
    QCOMPARE(entries[1].time, Start.addSecs(-3600));
    QVERIFY(entries[1].port.isEmpty());
    // A new entry never takes an old one's name.
    const auto kept = history.keep(HistoryKind::Programmed, "new", QString(), QString(), Start);
    // The stem of the earlier entry is already taken, so the new entry gets _2 even though its
    // extension differs.
    QCOMPARE(QFileInfo(kept->filePath).fileName(), QStringLiteral("2026-05-04_10-00-00-000_programowanie_2.wpis"));
    QVERIFY(history.remove(entries[0]));
    // Removing an earlier-layout entry deletes its .json note too.
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("2026-05-04_10-00-00-000_programowanie.json"))));
}

void ModuleHistoryTest::keepsAReplacedFileOnlyWhenItDiffers_data()
{
    // A null array means no file; an empty but non-null array means a zero-byte file.
    QTest::addColumn<QByteArray>("onDisk");  // null: no file there
    QTest::addColumn<bool>("kept");
    QTest::newRow("no file yet") << QByteArray() << false;
    QTest::newRow("the same bytes") << QByteArray("new\r\n") << false;
    QTest::newRow("another file") << QByteArray("old\r\n\xb9\r\n") << true;
    // An empty file still differs from the new bytes and is kept; only a missing file gives
    // nothing to keep.
    QTest::newRow("an empty file") << QByteArray("") << true;
}

void ModuleHistoryTest::keepsAReplacedFileOnlyWhenItDiffers()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(bool, kept);
    QTemporaryDir folder;
    ModuleHistory history(folder.filePath(QStringLiteral("historia")));
    const QString path = folder.filePath(QStringLiteral("klient.ust"));
    if (!onDisk.isNull())
        QVERIFY(writeBytes(path, onDisk));

    // Called before the caller writes the new bytes over path; the file on disk is compared with
    // them.
    const ModuleHistory::Backup backup = history.keepBeforeReplacing(path, "new\r\n", Start);

    // safe holds in every row, including rows where nothing needed keeping.
    QVERIFY(backup.safe);
    QCOMPARE(backup.kept.has_value(), kept);
    const QList<HistoryEntry> entries = history.entries();
    QCOMPARE(entries.size(), kept ? 1 : 0);
    if (kept) {
        // A Replaced entry records the file's absolute path and the bytes it had before.
        QCOMPARE(entries[0].kind, HistoryKind::Replaced);
        QCOMPARE(entries[0].originalPath, QFileInfo(path).absoluteFilePath());
        QCOMPARE(ModuleHistory::content(entries[0]), onDisk);
    }
}

void ModuleHistoryTest::restoreKeepsWhatStandsThereFirst()
{
    QTemporaryDir folder;
    ModuleHistory history(folder.filePath(QStringLiteral("historia")));
    const QString path = folder.filePath(QStringLiteral("klient.ust"));
    // Acts out a save: back up the old file, then overwrite it.
    QVERIFY(writeBytes(path, "last week\r\n"));
    QVERIFY(history.keepBeforeReplacing(path, "today\r\n", Start).kept);
    QVERIFY(writeBytes(path, "today\r\n"));

    // restore puts "last week" back, but first keeps the current "today" as a new entry, so
    // entries grow to two with the newer one first.
    QVERIFY(history.restore(history.entries().first()));

    QCOMPARE(readBytes(path), QByteArray("last week\r\n"));
    const QList<HistoryEntry> entries = history.entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(ModuleHistory::content(entries.first()), QByteArray("today\r\n"));
}

// Kept files hold module passwords and PINs.
void ModuleHistoryTest::folderAndFilesArePrivate()
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("historia"));
    // A folder made before the rule, open to everyone.
    QVERIFY(QDir().mkpath(folder));
    // A folder that already exists with wide permissions, which the history must narrow.
    QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7775)));
    ModuleHistory history(folder);

    const auto entry = history.keep(HistoryKind::Read, "1234\r\n", QStringLiteral("COM1"), QString(), Start);
    QVERIFY(entry);
    const auto userOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    // Only owner read, write and execute remain; Qt reports the current owner's bits under both
    // the Owner and User flags.
    QCOMPARE(QFileInfo(folder).permissions(), userOnly | QFile::ExeOwner | QFile::ExeUser);
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
        QCOMPARE(file.permissions(), userOnly);
    // The single entry leaves one file behind: no separate note and no temporary file.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(ModuleHistoryTest)
#include "tst_module_history.moc"
