#include "../link/sample_configuration.h"
#include "config/history_search.h"
#include "config/module_history.h"
#include "config/settings_file.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace velmaro;

namespace {

const QDateTime Start(QDate(2026, 5, 4), QTime(10, 0));

// Three entries: the sample programmed as module 2 of a series with a label,
// a read of default settings, and a replaced file.
struct Fixture {
    QTemporaryDir folder;
    QTemporaryDir customer;  // where the installer keeps the customer's files
    ModuleHistory history{folder.path()};

    Fixture()
    {
        Configuration sample;
        fillSample(sample);
        history.setSeriesMark(SeriesMark{QStringLiteral("Osiedle Zielone"), 2, QStringLiteral("Sklep\t12")});
        history.keep(HistoryKind::Programmed, encodeSettings(sample.values()), QStringLiteral("COM3"),
                     QStringLiteral("Moduł potwierdził przyjęcie ustawień (odebrane linie: 0)"), Start);
        history.setSeriesMark(std::nullopt);
        history.keep(HistoryKind::Read, encodeSettings(Configuration().values()), QStringLiteral("COM4"),
                     QStringLiteral("Zakończono"), Start.addSecs(60));
        const QString replaced = customer.filePath(QStringLiteral("biuro_rachunkowe.ust"));
        QFile file(replaced);
        if (file.open(QIODevice::WriteOnly))
            file.write("old");
        file.close();
        history.keepBeforeReplacing(replaced, "new", Start.addSecs(120));
    }
};

} // namespace

class HistorySearchTest : public QObject {
    Q_OBJECT

private slots:
    void findsByWhatTheInstallerRemembers_data();
    void findsByWhatTheInstallerRemembers();
    void listsOneEntryPerLine();
};

void HistorySearchTest::findsByWhatTheInstallerRemembers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("series");
    QTest::addColumn<QList<HistoryKind>>("found");

    const QList<HistoryKind> programmed{HistoryKind::Programmed};
    QTest::newRow("phone number in the settings") << "601234567" << "" << programmed;
    QTest::newRow("phone number with country code, as written") << "+48 601-234-567" << "" << programmed;
    QTest::newRow("SMS text, Windows-1250, any case") << "WEJŚCIE ŹRÓDŁO" << "" << programmed;
    QTest::newRow("label") << "sklep" << "" << programmed;
    QTest::newRow("series name as text") << "zielone" << "" << programmed;
    QTest::newRow("series by its whole name") << "" << "osiedle zielone" << programmed;
    QTest::newRow("series by part of its name") << "" << "Osiedle" << QList<HistoryKind>{};
    QTest::newRow("text within a series") << "601234567" << "Osiedle Zielone" << programmed;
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
    QList<HistoryKind> kinds;
    for (const HistoryEntry &entry : HistorySearch(f.history).find(text, series))
        kinds << entry.kind;
    QCOMPARE(kinds, found);
}

void HistorySearchTest::listsOneEntryPerLine()
{
    Fixture f;
    const QList<HistoryEntry> entries = f.history.entries();
    const QStringList programmed = historyLine(entries.last()).split(u'\t');
    QCOMPARE(programmed.size(), 7);
    QCOMPARE(programmed.at(0), QStringLiteral("2026-05-04 10:00:00"));
    QCOMPARE(programmed.at(1), QStringLiteral("Programowanie"));
    QCOMPARE(programmed.mid(3, 3), (QStringList{"Osiedle Zielone", "2", "Sklep 12"}));
    QCOMPARE(programmed.at(6), QStringLiteral("Moduł potwierdził przyjęcie ustawień (odebrane linie: 0)"));
    // Outside a series the series' columns are empty; a replaced file shows where it was.
    const QStringList replaced = historyLine(entries.first()).split(u'\t');
    QCOMPARE(replaced.mid(2, 4), (QStringList{f.customer.filePath(QStringLiteral("biuro_rachunkowe.ust")), "", "", ""}));
}

QTEST_GUILESS_MAIN(HistorySearchTest)
#include "tst_history_search.moc"
