/*
 * Checks HistoryIndex, the SQLite index kept over a ModuleHistory folder. Fixture keeps three
 * entries that differ in kind, installer, port, time, series and settings file. Each test builds
 * an index over the folder, calls update, and then asks find or count with a HistoryQuery. Results
 * come newest first. Phone numbers match in any written form but only whole, text matches
 * regardless of case and Polish letters, and series match only by their full name. The index
 * follows files added or removed by hand, and it is rebuilt when damaged or of an older format.
 * historyLine's tab-separated layout is checked too.
 */
#include "../link/sample_configuration.h"
#include "config/history_index.h"
#include "config/history_search.h"
#include "config/module_history.h"
#include "config/settings_file.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace velmaro;

namespace {

// A fixed start keeps expected times and date filters exact; the fixture's entries fall at Start,
// Start plus 60 seconds and Start plus 120 seconds.
const QDateTime Start(QDate(2026, 5, 4), QTime(10, 0));

// Three entries: the sample programmed from klient.ust as module 2 of a
// series with a label by Anna, a read of default settings and a replaced file
// by Jan Nowak.
struct Fixture {
    QTemporaryDir folder;
    // Kept apart from the history folder, so settings file paths found in entries point outside
    // it.
    QTemporaryDir customer;  // where the installer keeps the customer's files
    ModuleHistory history{folder.path()};

    Fixture()
    {
        // The searched phone number and SMS text can only come from this sample configuration,
        // since nothing else in the fixture holds them.
        Configuration sample;
        fillSample(sample);
        history.setInstaller(QStringLiteral("Anna"));
        history.setSettingsFile(customer.filePath(QStringLiteral("klient.ust")));
        // The label holds a tab, which historyLine must not let split a column.
        history.setSeriesMark(SeriesMark{QStringLiteral("Osiedle Zielone"), 2, QStringLiteral("Sklep\t12")});
        history.keep(HistoryKind::Programmed, encodeSettings(sample.values()), QStringLiteral("COM3"),
                     QStringLiteral("Moduł potwierdził przyjęcie ustawień (odebrane linie: 0)"), Start);
        // Series, settings file and installer are changed between entries, so only the first entry
        // carries a series and a file.
        history.setSeriesMark(std::nullopt);
        history.setSettingsFile(QString());
        history.setInstaller(QStringLiteral("Jan Nowak"));
        history.keep(HistoryKind::Read, encodeSettings(Configuration().values()), QStringLiteral("COM4"),
                     QStringLiteral("Zakończono"), Start.addSecs(60));
        // A file with old content must exist, so keepBeforeReplacing has something to keep; this
        // gives the third, newest entry.
        const QString replaced = customer.filePath(QStringLiteral("biuro_rachunkowe.ust"));
        QFile file(replaced);
        if (file.open(QIODevice::WriteOnly))
            file.write("old");
        file.close();
        history.keepBeforeReplacing(replaced, "new", Start.addSecs(120));
    }
};

} // namespace

// A fresh index on every call; a failed update gives an empty list, which reads like no match.
QList<HistoryKind> kindsFound(const QString &folder, const HistoryQuery &query)
{
    HistoryIndex index(folder);
    QList<HistoryKind> kinds;
    if (!index.update())
        return {};
    for (const HistoryEntry &entry : index.find(query))
        kinds << entry.kind;
    return kinds;
}

// The history's index: what an installer types finds the entry, and the
// index follows the folder, which stays the record.
class HistorySearchTest : public QObject {
    Q_OBJECT

private slots:
    void findsByWhatTheInstallerRemembers_data();
    void findsByWhatTheInstallerRemembers();
    void findsByDays();
    void followsTheFolder();
    void rebuildsADamagedIndex();
    void rebuildsAnIndexOfAnOlderFormat();
    void listsOneEntryPerLine();
};

void HistorySearchTest::findsByWhatTheInstallerRemembers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("series");
    QTest::addColumn<QList<HistoryKind>>("found");

    const QList<HistoryKind> programmed{HistoryKind::Programmed};
    // Numbers written with a country code, a 0048 prefix, spaces or dashes still find the entry,
    // but a fragment does not.
    QTest::newRow("phone number in the settings") << "601234567" << "" << programmed;
    QTest::newRow("phone number with country code, as written") << "+48 601-234-567" << "" << programmed;
    QTest::newRow("phone number with 0048") << "0048 601 234 567" << "" << programmed;
    QTest::newRow("part of a phone number") << "234-567" << "" << QList<HistoryKind>{};
    QTest::newRow("SMS text, Windows-1250, any case") << "WEJŚCIE ŹRÓDŁO" << "" << programmed;
    QTest::newRow("SMS text without Polish letters") << "wejscie zrodlo" << "" << programmed;
    QTest::newRow("label") << "sklep" << "" << programmed;
    QTest::newRow("series name as text") << "zielone" << "" << programmed;
    // Series match ignores case but needs the whole name.
    QTest::newRow("series by its whole name") << "" << "osiedle zielone" << programmed;
    QTest::newRow("series by part of its name") << "" << "Osiedle" << QList<HistoryKind>{};
    QTest::newRow("text within a series") << "601234567" << "Osiedle Zielone" << programmed;
    QTest::newRow("file a programming came from") << "klient" << "" << programmed;
    // The installer of the second entry also kept the replaced file, so both are found, newest
    // first.
    QTest::newRow("installer") << "NOWAK" << "" << QList<HistoryKind>{HistoryKind::Replaced, HistoryKind::Read};
    // Matches the read kept 60 seconds after Start.
    QTest::newRow("time as the list shows it") << "2026-05-04 10:01:00" << "" << QList<HistoryKind>{HistoryKind::Read};
    QTest::newRow("name of a replaced file") << "biuro_rach" << "" << QList<HistoryKind>{HistoryKind::Replaced};
    QTest::newRow("nothing asked: everything, newest first")
        << "" << "" << QList<HistoryKind>{HistoryKind::Replaced, HistoryKind::Read, HistoryKind::Programmed};
    QTest::newRow("found nowhere") << "+48999888777" << "" << QList<HistoryKind>{};
}

void HistorySearchTest::findsByWhatTheInstallerRemembers()
{
    QFETCH(QString, text);
    QFETCH(QString, series);
    QFETCH(QList<HistoryKind>, found);

    Fixture f;
    HistoryQuery query;
    query.text = text;
    query.series = series;
    QCOMPARE(kindsFound(f.history.folder(), query), found);
}

void HistorySearchTest::findsByDays()
{
    QTemporaryDir folder;
    ModuleHistory history(folder.path());
    for (int day = 0; day < 5; ++day)
        QVERIFY(history.keep(HistoryKind::Read, "x", QString(), QString(), Start.addDays(day).addSecs(-36000 + day)));
    HistoryQuery days;
    days.since = Start.date().addDays(1);
    // Both ends are inclusive: days 1 to 3 are found and days 0 and 4 are not.
    days.until = Start.date().addDays(3);
    HistoryIndex index(folder.path());
    QVERIFY(index.update());
    QList<QDate> found;
    for (const HistoryEntry &entry : index.find(days))
        found << entry.time.date();
    QCOMPARE(found, (QList<QDate>{Start.date().addDays(3), Start.date().addDays(2), Start.date().addDays(1)}));
    // Paged, newest first.
    days.limit = 2;
    days.offset = 2;
    QCOMPARE(index.find(days).size(), 1);
    QCOMPARE(index.count(days), 3);
}

// Entries kept by another program, copied in or removed by hand.
void HistorySearchTest::followsTheFolder()
{
    Fixture f;
    HistoryIndex index(f.history.folder());
    QVERIFY(index.update());
    QCOMPARE(index.count({}), 3);
    // A second ModuleHistory on the same folder plays the part of another program.
    ModuleHistory other(f.history.folder());
    other.setInstaller(QStringLiteral("Zenon"));
    const auto kept = other.keep(HistoryKind::Read, "x", QStringLiteral("COM9"), QString(), Start.addDays(1));
    QVERIFY(kept);
    // Entries come newest first, so this removes the oldest file; one added and one removed keeps
    // the count at 3.
    QVERIFY(QFile::remove(f.history.entries().last().filePath));
    QVERIFY(index.update());
    HistoryQuery zenon;
    zenon.text = QStringLiteral("zenon");
    const QList<HistoryEntry> found = index.find(zenon);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().filePath, kept->filePath);
    QCOMPARE(index.count({}), 3);
}

void HistorySearchTest::rebuildsADamagedIndex()
{
    Fixture f;
    QVERIFY(HistoryIndex(f.history.folder()).update());
    const QString file = f.history.folder() + QStringLiteral("/indeks/indeks.sqlite");
    QVERIFY(QFileInfo::exists(file));
    {
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Overwritten with junk; the fresh index in kindsFound must rebuild it to find anything.
        damaged.write(QByteArray(4096, 'x'));
    }
    HistoryQuery number;
    number.text = QStringLiteral("601234567");
    QCOMPARE(kindsFound(f.history.folder(), number), QList<HistoryKind>{HistoryKind::Programmed});
}

// What an older program indexed is not trusted, though the folder is as it was.
void HistorySearchTest::rebuildsAnIndexOfAnOlderFormat()
{
    Fixture f;
    QVERIFY(HistoryIndex(f.history.folder()).update());
    {
        QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        older.setDatabaseName(f.history.folder() + QStringLiteral("/indeks/indeks.sqlite"));
        QVERIFY(older.open());
        QSqlQuery query(older);
        // A changed installer and a lowered format number would show up in results if the old
        // index were trusted.
        QVERIFY(query.exec(QStringLiteral("UPDATE entries SET installer = 'Stary'")));
        QVERIFY(query.exec(QStringLiteral("UPDATE meta SET value = 1 WHERE name = 'format'")));
        older.close();
    }
    // Called only after the block, once no QSqlDatabase object still uses the connection.
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    HistoryIndex index(f.history.folder());
    QVERIFY(index.update());
    QCOMPARE(index.count({}), 3);
    for (const HistoryEntry &entry : index.find({}))
        QVERIFY2(entry.installer != QStringLiteral("Stary"), qPrintable(entry.filePath));
    HistoryQuery anna;
    anna.text = QStringLiteral("anna");
    // Only the programmed entry's installer matches, so the values came from the folder again.
    QCOMPARE(index.count(anna), 1);
}

void HistorySearchTest::listsOneEntryPerLine()
{
    Fixture f;
    const QList<HistoryEntry> entries = f.history.entries();
    QCOMPARE(entries.size(), 3);
    // The oldest entry comes last; it has nine columns: time, kind, settings file, series name,
    // module number, label, result, installer and port.
    const QStringList programmed = historyLine(entries.last()).split(u'\t');
    QCOMPARE(programmed.size(), 9);
    QCOMPARE(programmed.at(2), f.customer.filePath(QStringLiteral("klient.ust")));
    QCOMPARE(programmed.at(0), QStringLiteral("2026-05-04 10:00:00"));
    QCOMPARE(programmed.at(1), QStringLiteral("Programowanie"));
    // The tab inside the label comes out as a space.
    QCOMPARE(programmed.mid(3, 3), (QStringList{"Osiedle Zielone", "2", "Sklep 12"}));
    QCOMPARE(programmed.mid(6), (QStringList{"Moduł potwierdził przyjęcie ustawień (odebrane linie: 0)", "Anna", "COM3"}));
    // Outside a series the series' columns are empty; a replaced file shows where it was.
    const QStringList replaced = historyLine(entries.first()).split(u'\t');
    // For a replaced file, the file column holds where it was, and the three series columns are
    // empty.
    QCOMPARE(replaced.mid(2, 4), (QStringList{f.customer.filePath(QStringLiteral("biuro_rachunkowe.ust")), "", "", ""}));
}

QTEST_GUILESS_MAIN(HistorySearchTest)
#include "tst_history_search.moc"
