#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/core_texts.h"

using namespace velmaro;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

QString fixture(const QString &name)
{
    return QStringLiteral(VELMARO_SOURCE_DIR "/tests/cli/fixtures/") + name;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void help();
    void usageErrors_data();
    void usageErrors();
    void newWritesTheDefaultFile();
    void resaveAppliesTheLoaderRules();
    void fileErrors();

private:
    Run run(const QStringList &arguments);
    QTemporaryDir m_folder;
};

Run TestCli::run(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    process.start(QStringLiteral(VELMARO_BIN_DIR "/velmaro-cli"), arguments);
    Run result;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

void TestCli::help()
{
    const Run result = run({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.contains(QStringLiteral("velmaro-cli new PLIK")));
    QVERIFY(result.out.contains(QStringLiteral("velmaro-cli resave WEJŚCIE WYJŚCIE")));
    QCOMPARE(result.err, QString());
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"program"};
    QTest::newRow("new without a file") << QStringList{"new"};
    QTest::newRow("new with two files") << QStringList{"new", "a", "b"};
    QTest::newRow("resave with one file") << QStringList{"resave", "a"};
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err.count(u'\n'), 1);
    QVERIFY(result.err.size() > 1);
    QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), QStringList());
}

void TestCli::newWritesTheDefaultFile()
{
    const Run result = run({QStringLiteral("new"), QStringLiteral("Nowy.UST")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFileBytes(m_folder.filePath(QStringLiteral("Nowy.ust"))), readFileBytes(fixture(QStringLiteral("new.ust"))));
    QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("Nowy.UST"))));
}

void TestCli::resaveAppliesTheLoaderRules()
{
    // Polish texts, odd codes, values the controls do not take, numbers the
    // editors cut and a telephone number too short to keep.
    const Run result = run({QStringLiteral("resave"), fixture(QStringLiteral("odd.ust")), QStringLiteral("x.txt")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFileBytes(m_folder.filePath(QStringLiteral("x.txt.ust"))),
             readFileBytes(fixture(QStringLiteral("odd-resaved.ust"))));
}

void TestCli::fileErrors()
{
    const Run missing = run({QStringLiteral("resave"), QStringLiteral("brak.ust"), QStringLiteral("wynik")});
    QCOMPARE(missing.exitCode, 2);
    QVERIFY(missing.err.contains(QStringLiteral("brak.ust")));
    QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("wynik.ust"))));

    // No room beside this name for the temporary file: the old file stays.
    const QString kept = QString(250, u'k') + QStringLiteral(".ust");
    QVERIFY(writeFileBytes(m_folder.filePath(kept), "old\r\n"));
    const Run unwritable = run({QStringLiteral("new"), kept});
    QCOMPARE(unwritable.exitCode, 2);
    QCOMPARE(unwritable.err.count(u'\n'), 1);
    QCOMPARE(readFileBytes(m_folder.filePath(kept)), QByteArray("old\r\n"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
