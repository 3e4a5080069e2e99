/*
 * Tests SettingsDocument and saveKeepingOld against real files in a QTemporaryDir. The save test
 * takes each case from a data table. It may first write an earlier file, then makes the target
 * folder or the history folder read-only through ReadOnlyFolder for one save. It then checks the
 * result code, the failure text, the bytes on disk and how many history entries were kept. The
 * other two tests open a document over a shared Configuration and ModuleHistory and check its
 * path, its name and the baseline the configuration compares against.
 */
#include "../e2e/disk_faults.h"

#include "config/configuration.h"
#include "config/module_history.h"
#include "config/settings_document.h"
#include "config/settings_file.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmaro;
using namespace velmaro::faults;

// Registers SaveResult with Qt's meta-type system, which QTest::addColumn and QFETCH need for a
// column of that type.
Q_DECLARE_METATYPE(velmaro::SaveResult)

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads like an empty
// one; the new-file row relies on this for its "before" bytes.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts from a fresh Configuration, so the returned values differ from the defaults only in
// simPin.
ModuleConfig withPin(const QString &pin)
{
    Configuration config;
    config.edit([&](ModuleConfig &values) { values.simPin = pin; });
    return config.values();
}

} // namespace

// The window's settings file: its name, its baseline, and saves that never
// lose the file they replace nor leave a copy of a file they did not replace.
class SettingsDocumentTest : public QObject {
    Q_OBJECT

private slots:
    void saveKeepsTheReplacedFileOnlyWhenItWasReplaced_data();
    void saveKeepsTheReplacedFileOnlyWhenItWasReplaced();
    void untitledDocumentHasNothingToSave();
    void unsavedSettingsCompareWithTheFileOnDisk_data();
    void unsavedSettingsCompareWithTheFileOnDisk();
};

// Each row says whether a file already exists, which folder is read-only and whether the save may
// skip the history copy, then gives the expected result, history entry count and failure text.
void SettingsDocumentTest::saveKeepsTheReplacedFileOnlyWhenItWasReplaced_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("folderReadOnly");
    QTest::addColumn<bool>("historyReadOnly");
    QTest::addColumn<bool>("withoutBackup");
    QTest::addColumn<SaveResult>("result");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("failure");

    QTest::newRow("new file") << false << false << false << false << SaveResult::Saved << 0 << QString();
    QTest::newRow("file replaced") << true << false << false << false << SaveResult::Saved << 1 << QString();
    // Only the write fails here, and the history copy must not stay behind either, so kept is 0.
    QTest::newRow("write fails: no copy stays") << true << true << false << false << SaveResult::WriteFailed << 0
                                                << QStringLiteral("brak uprawnień do zapisu");
    // The copy cannot be written, and without permission to skip it the save is refused and the
    // file keeps its old bytes.
    QTest::newRow("history unwritable") << true << false << true << false << SaveResult::BackupFailed << 0 << QString();
    QTest::newRow("history unwritable, saved without the copy")
        << true << false << true << true << SaveResult::Saved << 0 << QString();
}

void SettingsDocumentTest::saveKeepsTheReplacedFileOnlyWhenItWasReplaced()
{
    QFETCH(bool, fileThere);
    QFETCH(bool, folderReadOnly);
    QFETCH(bool, historyReadOnly);
    QFETCH(bool, withoutBackup);
    QFETCH(SaveResult, result);
    QFETCH(int, kept);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("klient")));
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("historia")));
    const QString path = root.filePath(QStringLiteral("klient/alarm.ust"));
    if (fileThere)
        QVERIFY(saveSettingsFile(withPin(QStringLiteral("1111")), path));
    const QByteArray before = readBytes(path);
    ModuleHistory history(root.filePath(QStringLiteral("historia")));
    const ModuleConfig saved = withPin(QStringLiteral("2222"));

    SaveOutcome got;
    {
        // The folders are read-only only inside this block; the ReadOnlyFolder objects end with
        // it, before the checks read any file.
        std::unique_ptr<ReadOnlyFolder> folder;
        std::unique_ptr<ReadOnlyFolder> historyFolder;
        if (folderReadOnly)
            folder = std::make_unique<ReadOnlyFolder>(root.filePath(QStringLiteral("klient")));
        if (historyReadOnly)
            historyFolder = std::make_unique<ReadOnlyFolder>(root.filePath(QStringLiteral("historia")));
        got = saveKeepingOld(history, saved, path, withoutBackup);
    }

    QCOMPARE(got.result, result);
    QTEST(got.failure, "failure");
    // Unless the save succeeded, the file must hold exactly the earlier bytes, which are empty in
    // the new-file row.
    QCOMPARE(readBytes(path), result == SaveResult::Saved ? encodeSettings(saved) : before);
    const QList<HistoryEntry> entries = history.entries();
    QCOMPARE(entries.size(), kept);
    // The one entry kept is of kind Replaced and holds the file as it was before the save.
    if (kept) {
        QCOMPARE(entries.first().kind, HistoryKind::Replaced);
        QCOMPARE(ModuleHistory::content(entries.first()), before);
    }
}

void SettingsDocumentTest::untitledDocumentHasNothingToSave()
{
    QTemporaryDir root;
    ModuleHistory history(root.filePath(QStringLiteral("historia")));
    Configuration configuration;
    SettingsDocument document(configuration, history);
    const QString path = root.filePath(QStringLiteral("alarm.ust"));
    QVERIFY(saveSettingsFile(withPin(QStringLiteral("1111")), path));
    document.open(path, readBytes(path), {});
    // The name is the file's base name, without its folder.
    QCOMPARE(document.fileName(), QStringLiteral("alarm.ust"));
    QVERIFY(!document.needsName());
    // This edit leaves an unsaved change, so startUntitled below must also discard it.
    configuration.edit([](ModuleConfig &values) { values.simPin = QStringLiteral("2222"); });
    QVERIFY(configuration.isModified());
    // Captured after the edit; restoring it must still bring back the baseline read from the file.
    const SettingsDocument::State opened = document.state();
    QSignalSpy renamed(&document, &SettingsDocument::pathChanged);

    // Expected: no path, a name is needed, no unsaved change, the default PIN, and pathChanged
    // emitted exactly once.
    document.startUntitled();
    QVERIFY(document.path().isEmpty());
    QVERIFY(document.needsName());
    QVERIFY(!configuration.isModified());
    QCOMPARE(configuration.values().simPin, ModuleConfig().simPin);
    QCOMPARE(renamed.size(), 1);

    // Undoing gives back the file and what it held.
    document.restore(opened);
    QCOMPARE(document.path(), path);
    QCOMPARE(configuration.unmodifiedValues().simPin, QStringLiteral("1111"));
}

// Each row pairs the PIN on disk with the unsaved PIN passed to openUnsaved; modified is expected
// only when they differ, and the defaults serve as the baseline when there is no file.
void SettingsDocumentTest::unsavedSettingsCompareWithTheFileOnDisk_data()
{
    QTest::addColumn<QString>("onDisk");  // the file's PIN; empty: no file
    QTest::addColumn<QString>("unsaved");
    QTest::addColumn<bool>("modified");

    QTest::newRow("the file as it was") << QStringLiteral("1111") << QStringLiteral("2222") << true;
    // Another save has already made the file match the unsaved settings, so nothing counts as
    // modified.
    QTest::newRow("saved since by another window") << QStringLiteral("2222") << QStringLiteral("2222") << false;
    QTest::newRow("file gone: defaults") << QString() << QStringLiteral("2222") << true;
    QTest::newRow("file gone, defaults unsaved") << QString() << ModuleConfig().simPin << false;
}

void SettingsDocumentTest::unsavedSettingsCompareWithTheFileOnDisk()
{
    QFETCH(QString, onDisk);
    QFETCH(QString, unsaved);
    QFETCH(bool, modified);
    QTemporaryDir root;
    ModuleHistory history(root.filePath(QStringLiteral("historia")));
    Configuration configuration;
    SettingsDocument document(configuration, history);
    const QString path = root.filePath(QStringLiteral("alarm.ust"));
    if (!onDisk.isEmpty())
        QVERIFY(saveSettingsFile(withPin(onDisk), path));

    // The unsaved bytes become the current values, while the baseline is read from path as it is
    // now.
    document.openUnsaved(path, encodeSettings(withPin(unsaved)));
    QCOMPARE(document.path(), path);
    QCOMPARE(configuration.values().simPin, unsaved);
    QCOMPARE(configuration.isModified(), modified);
    // The baseline is the file's PIN, or the default PIN when no file exists.
    QCOMPARE(configuration.unmodifiedValues().simPin, onDisk.isEmpty() ? ModuleConfig().simPin : onDisk);
}

QTEST_GUILESS_MAIN(SettingsDocumentTest)
#include "tst_settings_document.moc"
