#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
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

class CliTest : public QObject {
    Q_OBJECT
private slots:
    void help();
    void usageErrors_data();
    void usageErrors();
    void newWritesTheDefaultFile();
    void resaveAppliesTheLoaderRules();
    void fileErrors();
    void checkListsFindings_data();
    void checkListsFindings();
    void diffListsDifferingFields();

private:
    Run run(const QStringList &arguments);
    QTemporaryDir m_folder;
};

Run CliTest::run(const QStringList &arguments)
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

void CliTest::help()
{
    const Run result = run({QStringLiteral("--help")});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.out.contains(QStringLiteral("velmaro-cli new PLIK")));
    QVERIFY(result.out.contains(QStringLiteral("velmaro-cli resave WEJŚCIE WYJŚCIE")));
    QCOMPARE(result.err, QString());
}

void CliTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"programuj"};
    QTest::newRow("new without a file") << QStringList{"new"};
    QTest::newRow("new with two files") << QStringList{"new", "a", "b"};
    QTest::newRow("resave with one file") << QStringList{"resave", "a"};
}

void CliTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err.count(u'\n'), 1);
    QVERIFY(result.err.size() > 1);
    QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), QStringList());
}

void CliTest::newWritesTheDefaultFile()
{
    const Run result = run({QStringLiteral("new"), QStringLiteral("Nowy.UST")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFileBytes(m_folder.filePath(QStringLiteral("Nowy.ust"))), readFileBytes(fixture(QStringLiteral("new.ust"))));
    QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("Nowy.UST"))));
}

void CliTest::resaveAppliesTheLoaderRules()
{
    // Polish texts, odd codes, values the controls do not take, numbers the
    // editors cut and a telephone number too short to keep.
    const Run result = run({QStringLiteral("resave"), fixture(QStringLiteral("odd.ust")), QStringLiteral("x.txt")});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFileBytes(m_folder.filePath(QStringLiteral("x.txt.ust"))),
             readFileBytes(fixture(QStringLiteral("odd-resaved.ust"))));
}

void CliTest::fileErrors()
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

void CliTest::checkListsFindings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");

    const QByteArray fresh = readFileBytes(fixture(QStringLiteral("new.ust")));
    // Subscriber 1's number: the first "+48" line.
    const auto withNumber = [&fresh](const QByteArray &number) {
        return QByteArray(fresh).replace(fresh.indexOf("\r\n+48\r\n") + 2, 3, number);
    };
    QTest::newRow("clean") << fresh << 0 << QStringList{"Błędy: 0, ostrzeżenia: 0"};
    QTest::newRow("number too short")
        << withNumber("+4860123") << 1
        << QStringList{"ostrzeżenie: Abonent 1 – Numer telefonu – „+4860123” ma za mało cyfr, żeby go wybrać.",
                       "Błędy: 0, ostrzeżenia: 1"};
    QTest::newRow("number with letters")
        << withNumber("+48 6O1 234") << 2
        << QStringList{"błąd: Abonent 1 – Numer telefonu – „+48 6O1 234”: dozwolony jest tylko „+” na początku i "
                       "cyfry, np. +48601234567.",
                       "Błędy: 1, ostrzeżenia: 0"};
    QTest::newRow("not a settings file")
        << QByteArray(QStringEncoder("windows-1250").encode(QStringLiteral("Zamówienie: czujki 4 szt.\r\nsyrena\r\n"))) << 2
        << QStringList{"błąd: Plik ustawień – Pełnych wierszy: 2 zamiast 322 – plik jest ucięty albo to inny plik.",
                       "błąd: Plik ustawień – Pierwszy wiersz „Zamówienie: czujki 4” nie może być hasłem modułu.",
                       "ostrzeżenie: Hasło – Zawiera odstęp: łatwo go pominąć przy wpisywaniu.",
                       "ostrzeżenie: Hasło – Zawiera znaki spoza ASCII (np. polskie litery): moduł może ich nie przyjąć.",
                       "ostrzeżenie: Hasło – Ma 25 znaków; moduł może nie przyjąć hasła dłuższego niż 16.",
                       "Błędy: 2, ostrzeżenia: 3"};
}

void CliTest::checkListsFindings()
{
    QFETCH(QByteArray, content);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    const QString path = m_folder.filePath(QStringLiteral("klient.ust"));
    QVERIFY(writeFileBytes(path, content));

    const Run result = run({QStringLiteral("check"), path});

    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, lines.join(u'\n') + u'\n');
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(readFileBytes(path), content);
}

void CliTest::diffListsDifferingFields()
{
    const QByteArray fresh = readFileBytes(fixture(QStringLiteral("new.ust")));
    QStringList lines = QString::fromLatin1(fresh).split(QStringLiteral("\r\n"));
    lines[10] = QStringLiteral("07:30:00");  // test time A, not ticked: no difference
    lines[2] = QStringLiteral(" 1 ");        // ticked
    lines[25] = QStringLiteral("40");        // events per hour
    lines[26] = QStringLiteral("+48601234567");
    lines[66 + 4 * 2] = QStringLiteral("21");  // row 3
    lines[67 + 4 * 2] = QStringLiteral("1");
    QVERIFY(writeFileBytes(m_folder.filePath(QStringLiteral("a.ust")), fresh));
    QVERIFY(writeFileBytes(m_folder.filePath(QStringLiteral("b.ust")), lines.join(QStringLiteral("\r\n")).toLatin1()));

    const Run same = run({QStringLiteral("diff"), QStringLiteral("a.ust"), QStringLiteral("a.ust")});
    QCOMPARE(same.out, QStringLiteral("Ustawienia są takie same\n"));
    QCOMPARE(same.exitCode, 0);

    const Run different = run({QStringLiteral("diff"), QStringLiteral("a.ust"), QStringLiteral("b.ust")});
    QCOMPARE(different.err, QString());
    QCOMPARE(different.out, QStringLiteral("Czasy testów – [A]: A „wyłączony”, B „07:30”\n"
                                           "Funkcje specjalne – Max. ilość zdarzeń na godz.: A „30”, B „40”\n"
                                           "Abonent 1 – Numer telefonu: A „+48”, B „+48601234567”\n"
                                           "Reakcja 3 – Zdarzenie: A „”, B „Pobudzenie Wej 1-podanie masy”\n"
                                           "Reakcja 3 – Reakcja: A „BRAK”, B „SMS”\n"
                                           "Różnice: 5\n"));
    QCOMPARE(different.exitCode, 1);

    const Run missing = run({QStringLiteral("diff"), QStringLiteral("a.ust"), QStringLiteral("brak.ust")});
    QCOMPARE(missing.exitCode, 2);
    QCOMPARE(missing.err, QStringLiteral("Nie można odczytać pliku: brak.ust\n"));
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
