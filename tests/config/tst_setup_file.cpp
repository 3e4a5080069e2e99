/*
 * Checks how the setup text of port number, signal scale and manual address is parsed, encoded,
 * written and read back. parse() runs a table of byte inputs through parseSetup with Current as
 * the starting values. Any field that the text omits or refuses must come back with Current's
 * value. The other tests share one temporary folder: encoded values round-trip through a real
 * file, a missing file returns the starting values whole, and a write that cannot finish leaves
 * the earlier file untouched.
 */
#include "config/setup_file.h"
#include "support/core_texts.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmaro;

namespace {

// Starting values for every parse: a row that expects 7, 9 or "old" shows a field the text left
// unchanged.
const SetupValues Current{7, 9, QStringLiteral("old")};

} // namespace

class SetupFileTest : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void encodeAndReadBack();
    void missingFileKeepsValues();
    void failedWriteKeepsOldFile();

private:
    // One folder serves every file test, and QTemporaryDir removes it with its contents when the
    // test object goes.
    QTemporaryDir m_folder;
};

void SetupFileTest::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("address");
    QTest::newRow("three lines") << QByteArray("3\r\n31\r\n\"http://127.0.0.1:8080\"\r\n") << 3 << 31
                                 << "http://127.0.0.1:8080";
    // The empty line still counts as the first field, so 5 lands in the scale and the port stays
    // 7.
    QTest::newRow("empty first line keeps the port") << QByteArray("\r\n5\r\n\"a\"\r\n") << 7 << 5 << "a";
    QTest::newRow("missing fields keep values") << QByteArray("4\r\n") << 4 << 9 << "old";
    QTest::newRow("empty file") << QByteArray() << 7 << 9 << "old";
    // A comma ends a field as a line end does, but a comma inside quotes stays in the address.
    QTest::newRow("commas on one line") << QByteArray("3,5,\"x,y\"\r\n") << 3 << 5 << "x,y";
    QTest::newRow("text after closing quote dropped") << QByteArray("1\r\n2\r\n\"a,b\"junk\r\n") << 1 << 2 << "a,b";
    QTest::newRow("unquoted address trimmed") << QByteArray("1\r\n2\r\n  http://a b  \r\n") << 1 << 2 << "http://a b";
    QTest::newRow("unquoted address ends at comma") << QByteArray("1\r\n2\r\nhttp://a,b\r\n") << 1 << 2 << "http://a";
    QTest::newRow("unterminated quote") << QByteArray("1\r\n2\r\n\"abc\r\n") << 1 << 2 << "abc";
    QTest::newRow("quoted port") << QByteArray("\"3\"\r\n") << 3 << 9 << "old";
    // 300 and 256 do not fit in a byte, so they are refused rather than cut to 255, while 255
    // itself is accepted two rows down.
    QTest::newRow("numbers above a byte kept") << QByteArray("300\r\n256\r\n") << 7 << 9 << "old";
    QTest::newRow("negative port kept") << QByteArray("-1\r\n") << 7 << 9 << "old";
    QTest::newRow("largest byte") << QByteArray("255\r\n255\r\n") << 255 << 255 << "old";
    // Non-numeric text gives 0 instead of keeping the starting value, and here the empty second
    // line gives 0 for the scale as well.
    QTest::newRow("text is 0") << QByteArray("abc\r\n\r\n") << 0 << 0 << "old";
    QTest::newRow("LF line ends") << QByteArray("3\n4\n\"x\"\n") << 3 << 4 << "x";
    QTest::newRow("mixed line ends") << QByteArray("3\n4\r\n\"x\"\r") << 3 << 4 << "x";
    // CR LF, a lone LF and a lone CR all end a line, and the last line needs no ending.
    QTest::newRow("lone CR ends a line") << QByteArray("3\r4\r\"x\"") << 3 << 4 << "x";
    // The address is read one byte per character rather than as UTF-8, and the byte 0xB9 becomes
    // ą.
    QTest::newRow("Polish address") << QByteArray("1\r\n2\r\n\"http://x/\xb9\"\r\n") << 1 << 2
                                    << QString::fromUtf8("http://x/ą");
}

void SetupFileTest::parse()
{
    QFETCH(QByteArray, content);
    const SetupValues values = parseSetup(content, Current);
    QTEST(int(values.portNumber), "port");
    QTEST(int(values.signalScale), "scale");
    QTEST(values.manualBaseAddress, "address");
}

void SetupFileTest::encodeAndReadBack()
{
    const SetupValues values{3, 31, QString::fromUtf8("http://127.0.0.1:8080/ą,b")};
    // Encoding ends every field with CR LF, always quotes the address, so its comma survives, and
    // writes ą back as the single byte 0xB9.
    QCOMPARE(encodeSetup(values), QByteArray("3\r\n31\r\n\"http://127.0.0.1:8080/\xb9,b\"\r\n"));

    const QString path = m_folder.filePath(QStringLiteral("setup.txt"));
    QVERIFY(writeSetupFile(path, values));
    // Reading the written file must give back all three fields, which checks writeSetupFile and
    // readSetupFile together and not only encodeSetup.
    const SetupValues read = readSetupFile(path, Current);
    QCOMPARE(read.portNumber, values.portNumber);
    QCOMPARE(read.signalScale, values.signalScale);
    QCOMPARE(read.manualBaseAddress, values.manualBaseAddress);
}

void SetupFileTest::missingFileKeepsValues()
{
    // The file is never created, so the read must return the starting values rather than zeroed
    // fields.
    const SetupValues values = readSetupFile(m_folder.filePath(QStringLiteral("brak.txt")), Current);
    QCOMPARE(values.portNumber, Current.portNumber);
    QCOMPARE(values.signalScale, Current.signalScale);
    QCOMPARE(values.manualBaseAddress, Current.manualBaseAddress);
}

void SetupFileTest::failedWriteKeepsOldFile()
{
    // No room for the temporary file beside this name, for root too.
    const QString path = m_folder.filePath(QString(251, u's') + ".txt");
    // Known content is planted first, so that after the failed write the test can tell whether the
    // old file survived.
    QVERIFY(writeFileBytes(path, "1\r\n"));
    // writeSetupFile must report false when it cannot create its temporary file beside the target,
    // and the target must be neither truncated nor replaced.
    QVERIFY(!writeSetupFile(path, Current));
    QCOMPARE(readFileBytes(path), QByteArray("1\r\n"));
}

QTEST_GUILESS_MAIN(SetupFileTest)
#include "tst_setup_file.moc"
