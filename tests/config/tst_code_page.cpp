/*
 * Tests the program's Windows-1250 conversion, its reading of text files, settings round trips and
 * the quoting of text in messages. The conversions `toWindows1250` and `fromWindows1250` are
 * checked byte by byte and character by character against ICU's codec. `decodeTextFile` is given
 * files as other editors save them and must choose between UTF-8 and the code page, and report any
 * byte-order mark. Settings are encoded and read back for every pair of Polish letters. `init`
 * skips only the two ICU comparisons when Qt has no windows-1250 codec.
 */
#include "config/configuration.h"
#include "config/settings_file.h"
#include "config/text_files.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace velmaro;

namespace {

// Nine lower-case letters and their nine capitals. Each is the first letter of one data row and
// the second letter in that row's loop, so 18 × 18 = 324 pairs are tried.
const QString PolishLetters = QString::fromUtf8("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");

} // namespace

// The program's own Windows-1250 table against ICU's (where Qt has ICU), files
// saved by other editors, and text quoted in messages.
class CodePageTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyByteReadsAsIcuReadsIt();
    void everyCharacterWritesAsIcuWritesIt();
    void texts_data();
    void texts();
    void filesFromOtherEditors_data();
    void filesFromOtherEditors();
    void everyPairOfPolishLettersReadsBack_data();
    void everyPairOfPolishLettersReadsBack();
    void quotedTextIsVisible_data();
    void quotedTextIsVisible();
};

void CodePageTest::init()
{
    // `init` runs before every test function. Only the two functions named here need ICU; the
    // other tests run on any Qt.
    const QByteArray name = QTest::currentTestFunction();
    if (name.startsWith("everyByte") || name.startsWith("everyCharacter"))
        if (!QStringDecoder("windows-1250").isValid())
            QSKIP("This Qt has no ICU to compare with");
}

void CodePageTest::everyByteReadsAsIcuReadsIt()
{
    // All 256 bytes in order. Each byte is decoded alone against a freshly made ICU decoder. The
    // whole array must then come back byte for byte from a round trip through `toWindows1250`.
    QByteArray everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += char(byte);
    for (const char byte : everyByte) {
        QStringDecoder icu("windows-1250");
        QCOMPARE(fromWindows1250(QByteArray(1, byte)), icu.decode(QByteArray(1, byte)));
    }
    QCOMPARE(toWindows1250(fromWindows1250(everyByte)), everyByte);
}

void CodePageTest::everyCharacterWritesAsIcuWritesIt()
{
    // Walks every code point of the first plane, skipping surrogates, which a single `QChar`
    // cannot stand for. Where ICU reports an error, the program's encoder must write "?" instead.
    // The first mismatch fails with its code point, e.g. 0x2c prints as "U+002c".
    for (char32_t code = 0; code < 0x10000; ++code) {
        if (QChar::isSurrogate(code))
            continue;
        const QString character{QChar(char16_t(code))};
        // A new encoder for each character, so `hasError` speaks of this character only.
        QStringEncoder icu("windows-1250");
        const QByteArray byIcu = icu.encode(character);
        const QByteArray expected = icu.hasError() ? QByteArray("?") : byIcu;
        if (toWindows1250(character) != expected)
            QFAIL(qPrintable(QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0'))));
    }
}

void CodePageTest::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Polish letters") << QString::fromUtf8("Zażółć gęślą jaźń ŁŚŻ")
                                    << QByteArray("Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1 \xa3\x8c\xaf");
    // A character beyond the first plane is a surrogate pair, yet must become one "?" rather than
    // two. A lone surrogate of either half also gives one "?".
    QTest::newRow("outside the first plane is one ?") << QString::fromUtf8("a😀b") << QByteArray("a?b");
    QTest::newRow("lone high surrogate") << QStringLiteral("a") + QChar(0xd83d) << QByteArray("a?");
    QTest::newRow("lone low surrogate") << QChar(0xde00) + QStringLiteral("b") << QByteArray("?b");
    QTest::newRow("letters of other code pages") << QString::fromUtf8("āΩж€") << QByteArray("???\x80");
}

void CodePageTest::texts()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(toWindows1250(text), bytes);
}

void CodePageTest::filesFromOtherEditors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // `utf8` is whether `decodeTextFile` chose UTF-8; `mark` is whether it found a leading
    // byte-order mark and left it out of the text.
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<bool>("mark");

    QTest::newRow("Windows-1250") << QByteArray("Za\xbf\xf3\xb3\xe6\r\n") << QString::fromUtf8("Zażółć\r\n") << false << false;
    QTest::newRow("ASCII") << QByteArray("1234\r\n") << "1234\r\n" << false << false;
    QTest::newRow("Notepad UTF-8: mark and ASCII") << QByteArray("\xef\xbb\xbf" "1234\r\n") << "1234\r\n" << true << true;
    QTest::newRow("Notepad UTF-8: mark and Polish letters")
        << QByteArray("\xef\xbb\xbf" "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87") << QString::fromUtf8("Zażółć") << true << true;
    QTest::newRow("UTF-8 without a mark") << QByteArray("\xc5\x81\xc3\xb3" "d\xc5\xba") << QString::fromUtf8("Łódź") << true << false;
    // A mark alone does not decide: bytes after it that are not UTF-8 still read as the code page,
    // with the mark reported.
    QTest::newRow("a mark, then Windows-1250")
        << QByteArray("\xef\xbb\xbf" "Za\xbf\xf3\xb3\xe6") << QString::fromUtf8("Zażółć") << false << true;
    // "ÓŁ" is D3 A3, valid UTF-8 for a Cyrillic letter the code page has not.
    QTest::newRow("Windows-1250 that is valid UTF-8") << QByteArray("ALARM P\xd3\xa3NOC")
                                                      << QString::fromUtf8("ALARM PÓŁNOC") << false << false;
    // Valid UTF-8 without a mark, whose character the code page lacks, is read as code page bytes:
    // two characters, not one.
    QTest::newRow("UTF-8 beyond the code page, no mark")
        << QByteArray("\xd0\x96") << QString::fromUtf8("Đ–") << false << false;
    QTest::newRow("UTF-8 beyond the code page after a mark")
        << QByteArray("\xef\xbb\xbf\xd0\x96") << QString::fromUtf8("Ж") << true << true;
    // Only the first mark goes; a second is text, and shows as such.
    QTest::newRow("two marks") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf" "a") << QString(QChar(0xfeff)) + u'a' << true << true;
}

void CodePageTest::filesFromOtherEditors()
{
    QFETCH(QByteArray, bytes);
    const DecodedText decoded = decodeTextFile(bytes);
    // `QTEST` compares with the data column of that name.
    QTEST(decoded.text, "text");
    QTEST(decoded.encoding == TextEncoding::Utf8, "utf8");
    QTEST(decoded.byteOrderMark, "mark");
}

void CodePageTest::everyPairOfPolishLettersReadsBack_data()
{
    QTest::addColumn<QChar>("first");
    for (const QChar letter : PolishLetters)
        QTest::newRow(qPrintable(QString(letter))) << letter;
}

// A settings file the program writes reads back as written and writes the
// same bytes again, whichever two letters stand side by side.
void CodePageTest::everyPairOfPolishLettersReadsBack()
{
    QFETCH(QChar, first);
    for (const QChar second : PolishLetters) {
        const QString pair = QString(first) + second;
        // The pair goes into reaction 1's `smsText`, is encoded, and is applied to a fresh
        // `Configuration`. The second check catches text that reads back right but would be saved
        // as different bytes.
        Configuration written;
        written.edit([&](ModuleConfig &values) { values.reaction(1).smsText = pair; });
        const QByteArray bytes = encodeSettings(written.values());
        Configuration read;
        applySettings(read, bytes);
        QVERIFY2(read.values().reaction(1).smsText == pair, qPrintable(pair));
        QVERIFY2(encodeSettings(read.values()) == bytes, qPrintable(pair));
    }
}

void CodePageTest::quotedTextIsVisible_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // `quoted` wraps text in „ ”. A control character shows as its hex byte (NUL as <00>, ESC as
    // <1B>), while a format character or lone surrogate shows as <U+XXXX>. A soft hyphen and
    // characters beyond the first plane are kept as they are.
    QTest::newRow("plain") << QString::fromUtf8("Łódź 1") << QString::fromUtf8("„Łódź 1”");
    QTest::newRow("NUL does not cut") << QStringLiteral("12") + QChar(0) + QStringLiteral("34") << QString::fromUtf8("„12<00>34”");
    QTest::newRow("terminal escape") << QStringLiteral("\x1b[2J+48") << QString::fromUtf8("„<1B>[2J+48”");
    QTest::newRow("right-to-left override") << QString::fromUtf8("abc\u202Etxt") << QString::fromUtf8("„abc<U+202E>txt”");
    QTest::newRow("byte-order mark inside") << QString(QChar(0xfeff)) + u'a' << QString::fromUtf8("„<U+FEFF>a”");
    QTest::newRow("soft hyphen of the code page") << QString::fromUtf8("a\u00ADb") << QString::fromUtf8("„a\u00ADb”");
    QTest::newRow("outside the first plane") << QString::fromUtf8("a😀") << QString::fromUtf8("„a😀”");
    QTest::newRow("lone surrogate") << QString(QChar(0xd83d)) << QString::fromUtf8("„<U+D83D>”");
}

void CodePageTest::quotedTextIsVisible()
{
    QFETCH(QString, text);
    QTEST(quoted(text), "shown");
}

QTEST_GUILESS_MAIN(CodePageTest)
#include "tst_code_page.moc"
