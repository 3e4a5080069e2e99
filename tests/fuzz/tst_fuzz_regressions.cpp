/*
 * Replays stored fuzz inputs as a data-driven Qt test. Each folder under tests/fuzz/corpus names a
 * target, and each file in it becomes one row. replay passes the file's bytes to the matching
 * entry point and fails when it returns false.
 */
#include "fuzz_targets.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Replays every seed and every input a fuzzer once crashed on.
class FuzzRegressionsTest : public QObject {
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

void FuzzRegressionsTest::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    const QDir corpus(QStringLiteral(VELMARO_SOURCE_DIR "/tests/fuzz/corpus"));
    // A row's name is folder/file, which shows the failing input directly.
    for (const QString &target : corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(corpus.filePath(target));
        for (const QString &file : folder.entryList(QDir::Files))
            QTest::newRow(qPrintable(target + u'/' + file)) << target << folder.filePath(file);
    }
}

void FuzzRegressionsTest::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (target == u"settings_file")
        QVERIFY(velmaro::fuzz::settingsFile(bytes));
    else if (target == u"setup_file")
        QVERIFY(velmaro::fuzz::setupFile(bytes));
    else if (target == u"help_texts")
        QVERIFY(velmaro::fuzz::helpTexts(bytes));
    else if (target == u"received_bytes")
        QVERIFY(velmaro::fuzz::receivedBytes(bytes));
    else
        QFAIL("no entry point for this corpus folder");
}

QTEST_GUILESS_MAIN(FuzzRegressionsTest)
#include "tst_fuzz_regressions.moc"
