/*
 * Checks that the help file is split into HelpTexts entries, one per line. Each entry keeps the
 * text after the first '=', turns '|' into a CRLF line break and decodes bytes as Windows-1250.
 * Lines may end in CRLF, CR or LF, and entries past the last line stay empty. readHelpTexts does
 * the same from a file, and a missing file yields only empty entries.
 */
#include "config/help_texts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace velmaro;

class HelpTextsTest : public QObject {
    Q_OBJECT
private slots:
    void entry_data();
    void entry();
    void linesAndEntries();
    void readFromFile();
};

void HelpTextsTest::entry_data()
{
    // Each line becomes the first entry, followed by a fixed second line.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("text");
    QTest::newRow("key dropped") << QByteArray("Text5=Nowe") << "Nowe";
    QTest::newRow("bar breaks the line") << QByteArray("Text5=Pierwsza|druga") << "Pierwsza\r\ndruga";
    QTest::newRow("second = kept") << QByteArray("a=b=c") << "b=c";
    QTest::newRow("no = taken whole") << QByteArray("bez klucza") << "bez klucza";
    QTest::newRow("nothing after =") << QByteArray("Text6=") << "";
    QTest::newRow("empty line") << QByteArray() << "";
    // The expected text is written in UTF-8 while the line holds Windows-1250 bytes, so the
    // comparison checks the decoding.
    QTest::newRow("Windows-1250") << QByteArray("x=Has\xb3o \xb9\xea") << QString::fromUtf8("Hasło ąę");
}

void HelpTextsTest::entry()
{
    QFETCH(QByteArray, line);
    // The fixed second line shows that the first line's ending still separated two entries.
    const QByteArray content = line + "\r\nText6=PIN\r\n";
    const HelpTexts texts = parseHelpTexts(content);
    QTEST(texts[0], "text");
    QCOMPARE(texts[1], QStringLiteral("PIN"));
}

void HelpTextsTest::linesAndEntries()
{
    QByteArray content;
    // Line endings rotate by k % 3: CR for k = 1, LF for k = 2, CRLF for k = 3, and so on.
    for (int k = 1; k <= 27; ++k)
        content += "k" + QByteArray::number(k) + "=" + QByteArray::number(k) + QList<QByteArray>{"\r\n", "\r", "\n"}.at(k % 3);
    const HelpTexts texts = parseHelpTexts(content);
    for (int k = 1; k <= HelpEntryCount; ++k)
        QCOMPARE(texts[k - 1], QString::number(k));

    // Fewer lines leave the later entries empty; the last needs no line end.
    const HelpTexts few = parseHelpTexts("a=1\r\nb=2");
    QCOMPARE(few[1], QStringLiteral("2"));
    QCOMPARE(few[2], QString());
}

void HelpTextsTest::readFromFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pomoc_mini.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Edited on Linux: LF line ends, and the 26th entry still reached.
    file.write("Text5=Has\xb3o|modu\xb3u\n");
    // Every later line is numbered, so the last entry can be checked as well.
    for (int k = 2; k <= HelpEntryCount; ++k)
        file.write("k=" + QByteArray::number(k) + "\n");
    file.close();
    const HelpTexts texts = readHelpTexts(path);
    QCOMPARE(texts[0], QString::fromUtf8("Hasło\r\nmodułu"));
    QCOMPARE(texts[1], QStringLiteral("2"));
    QCOMPARE(texts[HelpEntryCount - 1], QString::number(HelpEntryCount));

    const HelpTexts missing = readHelpTexts(folder.filePath(QStringLiteral("brak.txt")));
    // A missing file yields no error, only empty entries.
    QVERIFY(std::all_of(missing.begin(), missing.end(), [](const QString &text) { return text.isEmpty(); }));
}

QTEST_GUILESS_MAIN(HelpTextsTest)
#include "tst_help_texts.moc"
