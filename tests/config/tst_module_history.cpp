#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "config/module_history.h"

using namespace velmaro;

namespace {

const QDateTime Start(QDate(2026, 5, 4), QTime(10, 0));

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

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
    for (int n = 0; n < Many; ++n)
        QVERIFY(history.keep(HistoryKind::Read, QByteArray::number(n), QStringLiteral("COM1"), QString(),
                             now.addDays(-400).addSecs(n)));
    QVERIFY(history.keep(HistoryKind::Programmed, "recent", QStringLiteral("COM1"), QString(), now.addDays(-10)));
    QCOMPARE(history.entries().size(), Many + 1);
    QCOMPARE(history.ageLimitDays(), std::nullopt);

    QCOMPARE(history.olderThan(30, now), Many);
    QVERIFY(history.setAgeLimitDays(30, now));
    QCOMPARE(history.entries().size(), 1);
    QCOMPARE(ModuleHistory::content(history.entries().first()), QByteArray("recent"));
    // The limit holds for every program of the user, and for what is kept later.
    ModuleHistory sameFolder(folder.path());
    QCOMPARE(sameFolder.ageLimitDays(), std::optional<int>(30));
    QVERIFY(sameFolder.keep(HistoryKind::Read, "old", QStringLiteral("COM1"), QString(), now.addDays(-31)));
    QCOMPARE(sameFolder.entries().size(), 1);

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
    QCOMPARE(changed.size(), 2);
    QCOMPARE(QFileInfo(read->filePath).fileName(), QStringLiteral("2026-05-04_10-00-00-000_odczyt.ust"));
    QCOMPARE(QFileInfo(again->filePath).fileName(), QStringLiteral("2026-05-04_10-00-00-000_programowanie.ust"));
    const auto third = history.keep(HistoryKind::Read, "c", QString(), QString(), Start);
    QCOMPARE(QFileInfo(third->filePath).fileName(), QStringLiteral("2026-05-04_10-00-00-000_odczyt_2.ust"));

    // A file whose note was lost still tells what it is; a note alone is nothing.
    QVERIFY(QFile::remove(folder.filePath(QStringLiteral("2026-05-04_10-00-00-000_programowanie.json"))));
    QVERIFY(writeBytes(folder.filePath(QStringLiteral("2026-05-04_11-00-00-000_odczyt.json")), "{}"));
    const QList<HistoryEntry> entries = history.entries();
    QCOMPARE(entries.size(), 3);
    const auto programmed = std::find_if(entries.begin(), entries.end(),
                                         [](const HistoryEntry &entry) { return entry.kind == HistoryKind::Programmed; });
    QVERIFY(programmed != entries.end());
    QCOMPARE(programmed->time, Start);
    QVERIFY(programmed->port.isEmpty());

    QVERIFY(history.remove(entries.first()));
    QCOMPARE(history.entries().size(), 2);
    QCOMPARE(changed.size(), 4);
}

void ModuleHistoryTest::keepsAReplacedFileOnlyWhenItDiffers_data()
{
    QTest::addColumn<QByteArray>("onDisk");  // null: no file there
    QTest::addColumn<bool>("kept");
    QTest::newRow("no file yet") << QByteArray() << false;
    QTest::newRow("the same bytes") << QByteArray("new\r\n") << false;
    QTest::newRow("another file") << QByteArray("old\r\n\xb9\r\n") << true;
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

    const ModuleHistory::Backup backup = history.keepBeforeReplacing(path, "new\r\n", Start);

    QVERIFY(backup.safe);
    QCOMPARE(backup.kept.has_value(), kept);
    const QList<HistoryEntry> entries = history.entries();
    QCOMPARE(entries.size(), kept ? 1 : 0);
    if (kept) {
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
    QVERIFY(writeBytes(path, "last week\r\n"));
    QVERIFY(history.keepBeforeReplacing(path, "today\r\n", Start).kept);
    QVERIFY(writeBytes(path, "today\r\n"));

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
    QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7775)));
    ModuleHistory history(folder);

    const auto entry = history.keep(HistoryKind::Read, "1234\r\n", QStringLiteral("COM1"), QString(), Start);
    QVERIFY(entry);
    const auto userOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    QCOMPARE(QFileInfo(folder).permissions(), userOnly | QFile::ExeOwner | QFile::ExeUser);
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
        QCOMPARE(file.permissions(), userOnly);
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

QTEST_GUILESS_MAIN(ModuleHistoryTest)
#include "tst_module_history.moc"
