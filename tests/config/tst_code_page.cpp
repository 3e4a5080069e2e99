#include "config/text_files.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace velmaro;

// The program's own Windows-1250 table against ICU's, where Qt has ICU.
class CodePageTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyByteReadsAsIcuReadsIt();
    void everyCharacterWritesAsIcuWritesIt();
    void texts_data();
    void texts();
};

void CodePageTest::init()
{
    if (!QStringDecoder("windows-1250").isValid())
        QSKIP("This Qt has no ICU to compare with");
}

void CodePageTest::everyByteReadsAsIcuReadsIt()
{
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
    for (char32_t code = 0; code < 0x10000; ++code) {
        if (QChar::isSurrogate(code))
            continue;
        const QString character{QChar(char16_t(code))};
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

QTEST_GUILESS_MAIN(CodePageTest)
#include "tst_code_page.moc"
