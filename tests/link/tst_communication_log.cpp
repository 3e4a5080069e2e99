/*
 * Tests CommunicationLog, the trace of line traffic, case by case. The cases cover how bytes
 * appear with control characters spelled out, and how each line carries its time, direction arrow
 * and current operation. They also cover how repeated polling folds into one line per poll, and
 * how the trace keeps at most MaximumLines entries while stating how many it dropped. The
 * remaining cases cover how passwords and the PIN are masked unless asked for, and which time a
 * sent line takes. Each test builds its own log and uses QSignalSpy to count the appended and
 * lastLineChanged signals.
 */
#include <QSignalSpy>
#include <QTest>

#include "config/text_files.h"
#include "line/communication_log.h"

using namespace velmaro;

// The trace's own rules: what a line shows, polling folded, the bound.
class CommunicationLogTest : public QObject {
    Q_OBJECT

private slots:
    void controlCharactersAreShown_data();
    void controlCharactersAreShown();
    void linesTellTimeDirectionAndOperation();
    void pollingKeepsOneLinePerPoll();
    void keepsItsBound();
    void passwordsMaskedUnlessShown_data();
    void passwordsMaskedUnlessShown();
    void sentLineTakesTheTimeItsFirstCharacterWent();
};

void CommunicationLogTest::controlCharactersAreShown_data()
{
    // visibleText spells CR, LF and TAB by name and other controls as two-digit hex, and keeps
    // printable text. Bytes that Windows-1250 leaves undefined also come out as hex.
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("shown");
    QTest::newRow("command") << QByteArray("GET\r") << "GET<CR>";
    QTest::newRow("record with TABs") << QByteArray("E01\t61\t1\r") << "E01<TAB>61<TAB>1<CR>";
    QTest::newRow("LF of a CR LF module") << QByteArray("\nOK") << "<LF>OK";
    QTest::newRow("other controls and DEL") << QByteArray("\x01\x1b\x7f") << "<01><1B><7F>";
    QTest::newRow("Polish letters stay") << QByteArray("\xb9\xea\xa3") << "ąęŁ";
    QTest::newRow("bytes the code page leaves undefined") << QByteArray("\x81\x83\x88\x90\x98") << "<81><83><88><90><98>";
    // The explicit length keeps the trailing NUL byte, which a C string would cut off.
    QTest::newRow("blank and NUL") << QByteArray(" \0", 2) << " <00>";
}

void CommunicationLogTest::controlCharactersAreShown()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, shown);
    QCOMPARE(visibleText(fromWindows1250(wire)), shown);
}

void CommunicationLogTest::linesTellTimeDirectionAndOperation()
{
    CommunicationLog log;
    QSignalSpy appended(&log, &CommunicationLog::appended);
    log.setOperation(QStringLiteral("Odczyt"));
    log.appendSent(QStringLiteral("GET\r"));
    // A received line is shown with <CR> at its end even though the text passed in has none.
    log.append(QStringLiteral("OK"));
    log.setOperation(QString());
    // Once the operation is cleared, lines carry no bracketed tag, so this line shows only its
    // arrow.
    log.append(QStringLiteral("late"));

    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 3);
    const QString time = QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ");
    QVERIFY(QRegularExpression(QStringLiteral("^") + time + QStringLiteral("\\[Odczyt\\] → GET<CR>$")).match(lines[0]).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^") + time + QStringLiteral("\\[Odczyt\\] ← OK<CR>$")).match(lines[1]).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^") + time + QStringLiteral("← late<CR>$")).match(lines[2]).hasMatch());
    QCOMPARE(appended.size(), 3);
    QCOMPARE(appended.last().first().toString(), lines[2]);
    // text() joins the lines with CR LF and ends with one more.
    QCOMPARE(log.text(), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void CommunicationLogTest::pollingKeepsOneLinePerPoll()
{
    CommunicationLog log;
    QSignalSpy changed(&log, &CommunicationLog::lastLineChanged);
    for (int poll = 0; poll < 3; ++poll) {
        // Passing true marks a polling operation, which puts all traffic of one poll into a single
        // entry, so three polls give three entries.
        log.setOperation(QStringLiteral("Sygnał GSM"), true);
        log.appendSent(QStringLiteral("g\r"));
        log.append(QStringLiteral("15,00"));
        log.append(QStringLiteral("OK"));
        log.setOperation(QString());
    }

    QCOMPARE(log.entries().size(), 3);
    QVERIFY(log.lines().last().endsWith(QStringLiteral("[Sygnał GSM] → g<CR>  ← 15,00<CR>OK<CR>")));
    // Two signals per poll for the two received lines that extend the entry, so 3 × 2 = 6.
    QCOMPARE(changed.size(), 6);
    QCOMPARE(changed.last().first().toString(), log.lines().last());
}

void CommunicationLogTest::keepsItsBound()
{
    CommunicationLog log;
    for (int n = 1; n <= CommunicationLog::MaximumLines + 2; ++n)
        log.append(QString::number(n));
    QCOMPARE(log.entries().size(), CommunicationLog::MaximumLines);
    QCOMPARE(log.entries().first().text, QStringLiteral("3\r"));
    // Never silently: the trace begins by saying how many lines went.
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), CommunicationLog::MaximumLines + 1);
    QCOMPARE(lines.first(), QStringLiteral("(pominięto najstarsze linie: 2)"));
    QVERIFY(lines[1].endsWith(QStringLiteral("← 3<CR>")));
    QVERIFY(log.text().startsWith(QStringLiteral("(pominięto najstarsze linie: 2)\r\n")));
    // After clear() a single appended line shows without a header, so the dropped count is reset
    // as well.
    log.clear();
    log.append(QStringLiteral("x"));
    QCOMPARE(log.lines().size(), 1);
}

void CommunicationLogTest::passwordsMaskedUnlessShown_data()
{
    QTest::addColumn<QString>("direction");  // sent, received or dropped
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");
    // Each character of a secret becomes one star, control characters included. "ab cd" gives five
    // stars, and a line cut short masks only what arrived.
    QTest::newRow("access password") << "sent" << "pass 1234\r" << "→ pass ****<CR>";
    QTest::newRow("new module password") << "sent" << "Spass ab cd\r" << "→ Spass *****<CR>";
    QTest::newRow("control character counts") << "sent" << "Spass a\tb\r" << "→ Spass ***<CR>";
    QTest::newRow("cut short") << "sent" << "pass 12" << "→ pass **";
    QTest::newRow("other commands as sent") << "sent" << "GET\r" << "→ GET<CR>";
    QTest::newRow("SIM PIN") << "sent" << "PIN\t1234\r" << "→ PIN<TAB>****<CR>";
    // A module may echo what it gets, and its settings carry the PIN.
    QTest::newRow("password echoed") << "received" << "pass 1234" << "← pass ****<CR>";
    QTest::newRow("new password echoed") << "received" << "Spass 99" << "← Spass **<CR>";
    QTest::newRow("PIN among the settings") << "received" << "PIN\t4321" << "← PIN<TAB>****<CR>";
    QTest::newRow("other lines as received") << "received" << "A01\t+48" << "← A01<TAB>+48<CR>";
    // A dropped line is shown as received, marked as left out, and masked the same way.
    QTest::newRow("echo left out") << "dropped" << "pass 1234\r" << "← (pominięte) pass ****<CR>";
}

void CommunicationLogTest::passwordsMaskedUnlessShown()
{
    QFETCH(QString, direction);
    QFETCH(QString, text);
    QFETCH(QString, masked);
    CommunicationLog log;
    QSignalSpy appended(&log, &CommunicationLog::appended);
    if (direction == u"sent")
        log.appendSent(text);
    else if (direction == u"received")
        log.append(text);
    else
        log.appendDropped(text);
    QVERIFY2(log.lines().first().endsWith(masked), qPrintable(log.lines().first()));
    QVERIFY(log.text().endsWith(masked + QStringLiteral("\r\n")));
    QVERIFY(appended.first().first().toString().endsWith(masked));
    // With Passwords::Shown no star appears, so the secret is shown as it was.
    QVERIFY(!log.lines(Passwords::Shown).first().contains(u'*'));
}

// The time is when the first character went out, not when the CR did.
void CommunicationLogTest::sentLineTakesTheTimeItsFirstCharacterWent()
{
    CommunicationLog log;
    // The noted start applies only to the next sent line. The line after it, with no note, takes
    // the time at which it is added.
    log.noteSendingStarted();
    const QDateTime started = QDateTime::currentDateTime();
    // The CR goes out once the clock has moved on.
    QTRY_VERIFY(QDateTime::currentDateTime() > started);
    log.appendSent(QStringLiteral("GET\r"));
    QVERIFY(log.entries().last().time <= started);
    // Without a start noted the line takes the time it is added.
    log.appendSent(QStringLiteral("U\r"));
    QVERIFY(log.entries().last().time > started);
}

QTEST_GUILESS_MAIN(CommunicationLogTest)
#include "tst_communication_log.moc"
