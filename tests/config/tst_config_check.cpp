/*
 * Tests the configuration checks. checkConfiguration turns a ModuleConfig into findings, each with
 * a severity, a field name and an explanation, and hasErrors tells whether any finding is an
 * error. Each findings row starts from installed(), applies one change and compares the result, as
 * "severity|field" lines from summary, with the expected list in order. sniffSettingsFile inspects
 * raw file bytes and reports only errors. placeOfField maps a finding's field name back to an
 * editor area and number.
 */
#include "config/config_check.h"
#include "config/configuration.h"
#include "config/settings_fields.h"
#include "config/settings_file.h"

#include <QTest>
#include <functional>

using namespace velmaro;

using Change = std::function<void(ModuleConfig &)>;
// Registers the lambda type so that QTest can carry it in a data column.
Q_DECLARE_METATYPE(Change)

namespace {

// A module set up as installers do: subscriber 1 gets an SMS for the daily
// test at 07:30 and an SMS and a call when input 1 goes to ground.
ModuleConfig installed()
{
    ModuleConfig values;
    values.modulePassword = QStringLiteral("Kw7tz2");
    values.subscriber(1).phoneNumber = QStringLiteral("+48601234567");
    // Test time A is enabled. Reaction 1 reports event 41 ("Test o godz. A") as reaction 1 (SMS)
    // to subscriber 1, so the time and its reporting row match.
    values.testTimes[0] = {1, QStringLiteral("07:30:00")};
    values.reaction(1) = {QStringLiteral("41"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Test OK")};
    values.reaction(2) = {QStringLiteral("21"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("Alarm wejście 1")};
    return values;
}

// "severity|field" of each finding; every finding explains itself.
QStringList summary(const QList<Finding> &findings)
{
    QStringList lines;
    for (const Finding &finding : findings) {
        // A finding without an explanation adds an extra line, so the comparison fails even when
        // its severity and field are right.
        if (finding.explanation.isEmpty())
            lines << QStringLiteral("no explanation for ") + finding.field;
        lines << severityText(finding.severity) + u'|' + finding.field;
    }
    return lines;
}

QByteArray fileOf(const ModuleConfig &values) { return encodeSettings(values); }

} // namespace

class ConfigCheckTest : public QObject {
    Q_OBJECT

private slots:
    void cleanConfigurationsHaveNoFindings();
    void findings_data();
    void findings();
    void sniff_data();
    void sniff();
    void everyFieldHasItsPlace();
};

void ConfigCheckTest::cleanConfigurationsHaveNoFindings()
{
    // Neither the default configuration nor the installed one may produce any finding.
    QCOMPARE(summary(checkConfiguration(ModuleConfig())), QStringList());
    QCOMPARE(summary(checkConfiguration(installed())), QStringList());
}

void ConfigCheckTest::findings_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("expected");

    // Each row gives the change applied to installed() and the findings it must cause, in the
    // order checkConfiguration reports them.
    const auto row = [](const char *name, const Change &change, const QStringList &expected) {
        QTest::newRow(name) << change << expected;
    };
    const QString password = QStringLiteral("Hasło");
    // Control characters in the password are errors. A blank, Polish letters or 17 characters only
    // warn.
    row("password with a TAB", [](ModuleConfig &v) { v.modulePassword = "ab\tcd"; }, {"błąd|" + password});
    row("password with a line end", [](ModuleConfig &v) { v.modulePassword = "1234\r"; }, {"błąd|" + password});
    row("password with a blank", [](ModuleConfig &v) { v.modulePassword = "ala ma"; }, {"ostrzeżenie|" + password});
    row("password with Polish letters", [](ModuleConfig &v) { v.modulePassword = QStringLiteral("żółw1"); },
        {"ostrzeżenie|" + password});
    row("password of 17 characters", [](ModuleConfig &v) { v.modulePassword = QString(17, u'7'); },
        {"ostrzeżenie|" + password});

    // Field names join the area and the field with an en dash, and must match it exactly.
    const QString phone = QStringLiteral("Abonent 2 – Numer telefonu");
    row("phone number with letters", [](ModuleConfig &v) { v.subscriber(2).phoneNumber = "abc601x"; },
        {"błąd|" + phone});
    // Blanks, dashes, letters or a missing leading + make an error. "+4860123" is well formed but
    // too short to dial, so it only warns.
    row("phone number with blanks and dashes",
        [](ModuleConfig &v) { v.subscriber(2).phoneNumber = "+48 512-345-678"; }, {"błąd|" + phone});
    row("phone number without +", [](ModuleConfig &v) { v.subscriber(2).phoneNumber = "601234567"; },
        {"błąd|" + phone});
    row("phone number too short to dial", [](ModuleConfig &v) { v.subscriber(2).phoneNumber = "+4860123"; },
        {"ostrzeżenie|" + phone});
    // Cutting subscriber 1 back to the bare +48 prefix warns on both rows addressed to it, under
    // each row's addressee field.
    row("reactions to a subscriber without a number",
        [](ModuleConfig &v) { v.subscriber(1).phoneNumber = "+48"; },
        {"ostrzeżenie|Reakcja 1 – CLIP / SMS do", "ostrzeżenie|Reakcja 2 – CLIP / SMS do"});
    row("reaction to no subscriber", [](ModuleConfig &v) { v.reaction(2).subscriberNo = "0"; },
        {"ostrzeżenie|Reakcja 2 – CLIP / SMS do"});
    // Subscriber 0 (nobody) only warns, while subscriber 9 is an error.
    row("subscriber 9", [](ModuleConfig &v) { v.reaction(2).subscriberNo = "9"; },
        {"błąd|Reakcja 2 – CLIP / SMS do"});

    // Row 2 uses reaction 3 (SMS+CLIP), so an empty text warns. With reaction 2 (CLIP alone) the
    // same empty text causes no finding.
    row("SMS reaction without text", [](ModuleConfig &v) { v.reaction(2).smsText.clear(); },
        {"ostrzeżenie|Reakcja 2 – Treść SMS"});
    row("CLIP reaction without text", [](ModuleConfig &v) { v.reaction(2) = {"21", "2", "1", ""}; }, {});
    // A 57-character text is an error, and so is a TAB inside the text.
    row("SMS text of 57 characters", [](ModuleConfig &v) { v.reaction(1).smsText = QString(57, u'x'); },
        {"błąd|Reakcja 1 – Treść SMS"});
    row("SMS text with a TAB", [](ModuleConfig &v) { v.reaction(1).smsText = "Test\tOK"; },
        {"błąd|Reakcja 1 – Treść SMS"});
    // Copying row 2 into row 5 repeats both event and subscriber, and the later row gets the
    // warning. Pointing the copy at subscriber 2 leaves nothing to report.
    row("same event and subscriber twice", [](ModuleConfig &v) { v.reaction(5) = v.reaction(2); },
        {"ostrzeżenie|Reakcja 5 – Zdarzenie"});
    row("same event, another subscriber",
        [](ModuleConfig &v) {
            v.subscriber(2).phoneNumber = "+48501234567";
            v.reaction(5) = v.reaction(2);
            v.reaction(5).subscriberNo = "2";
        },
        {});

    // Test times and reaction rows are cross-checked. Enabling time B with no row to report it
    // warns under the time. Disabling time A while row 1 still reports it warns under that row's
    // event.
    row("test time ticked, no row reports it", [](ModuleConfig &v) { v.testTimes[1].enabled = 1; },
        {"ostrzeżenie|Czasy testów – [B]"});
    row("test row, its time not ticked", [](ModuleConfig &v) { v.testTimes[0].enabled = 0; },
        {"ostrzeżenie|Reakcja 1 – Zdarzenie"});
    // Sending the test row as reaction 0 (BRAK) gives two warnings, one for time A and one for row
    // 1's reaction.
    row("test row sent as BRAK", [](ModuleConfig &v) { v.reaction(1).reactionCode = "0"; },
        {"ostrzeżenie|Czasy testów – [A]", "ostrzeżenie|Reakcja 1 – Reakcja"});
    // An enabled value of 2 (a greyed box) only warns for a test time, but it is an error for the
    // IN 6 box further down.
    row("greyed test box", [](ModuleConfig &v) { v.testTimes[3].enabled = 2; },
        {"ostrzeżenie|Czasy testów – [D]"});
    // Event 0 with a live reaction only warns. Event 30, absent from EventList, is an error, and
    // so is reaction 5, which ReactionList holds only with an empty caption.
    row("reaction without an event", [](ModuleConfig &v) { v.reaction(7) = {"0", "2", "1", ""}; },
        {"ostrzeżenie|Reakcja 7 – Zdarzenie"});
    row("unknown event code", [](ModuleConfig &v) { v.reaction(2).eventCode = "30"; },
        {"błąd|Reakcja 2 – Zdarzenie"});
    row("unknown reaction code", [](ModuleConfig &v) { v.reaction(2).reactionCode = "5"; },
        {"błąd|Reakcja 2 – Reakcja"});

    // Subscriber numbers must be numbers in range. 75 s of CLIP and the word "trzy" are errors, as
    // is a four-character options word where the default has eight.
    row("CLIP of 75 s", [](ModuleConfig &v) { v.subscriber(1).clipSeconds = "75"; },
        {"błąd|Abonent 1 – CLIP przez"});
    row("repeat count not a number", [](ModuleConfig &v) { v.subscriber(4).repeatCount = "trzy"; },
        {"błąd|Abonent 4 – Ilość razy"});
    row("options word cut short", [](ModuleConfig &v) { v.subscriber(8).options = "0001"; },
        {"błąd|Abonent 8 – Sterowanie"});
    row("nothing chosen for IN8 and OUT 3",
        [](ModuleConfig &v) {
            // -1 means no mode chosen, which is one error each for IN8 and OUT 3.
            v.special.in8Mode = -1;
            v.special.out3Mode = -1;
        },
        {"błąd|Funkcje specjalne – Uzbrojenie/rozbrojenie IN8", "błąd|Funkcje specjalne – OUT 3"});
    row("greyed IN 6 box", [](ModuleConfig &v) { v.special.in6AllDay = 2; },
        {"błąd|Funkcje specjalne – IN 6 (24 godziny)"});
    row("special numbers out of range",
        [](ModuleConfig &v) {
            // An OUT2 time of 300 and an empty events-per-hour limit are both errors.
            v.special.out2Time = "300";
            v.special.maxEventsPerHour = "";
        },
        {"błąd|Funkcje specjalne – OUT2 (SYRENA) – czas", "błąd|Funkcje specjalne – Max. ilość zdarzeń na godz."});
}

void ConfigCheckTest::findings()
{
    QFETCH(Change, change);
    QFETCH(QStringList, expected);
    ModuleConfig values = installed();
    change(values);
    // Findings must match line for line. hasErrors must be true exactly when some expected line is
    // tagged "błąd".
    QCOMPARE(summary(checkConfiguration(values)), expected);
    QCOMPARE(hasErrors(checkConfiguration(values)), expected.join(u'\n').contains(QStringLiteral("błąd|")));
}

void ConfigCheckTest::sniff_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("findings");

    // A file that encodeSettings writes from installed() is the reference input; the other rows
    // damage it or replace it.
    const QByteArray whole = fileOf(installed());
    ModuleConfig old;
    old.modulePassword = QStringLiteral("hasło stare");
    old.special.in8Mode = -1;
    // old holds values checkConfiguration would flag: a blank in the password, no IN8 mode,
    // unknown codes, and quotes and commas in the text. Its file still sniffs clean, because
    // sniffing judges the file's form and not its values.
    old.reaction(4) = {"30", "9", "0", "tekst, \"z\" przecinkami"};
    QTest::newRow("a settings file") << whole << 0;
    QTest::newRow("old, odd values, well formed") << fileOf(old) << 0;
    QTest::newRow("LF line ends") << QByteArray(whole).replace("\r\n", "\n") << 0;
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("two lines of text") << QByteArray("Lista\r\nzakupów\r\n") << 1;
    // Cutting the file before row 2's text is one error, and so is dropping the final CRLF. Text
    // after complete settings is ignored.
    QTest::newRow("cut in the reaction table") << whole.left(whole.indexOf("Alarm")) << 1;
    QTest::newRow("last line end missing") << whole.chopped(2) << 1;
    QTest::newRow("a note after the settings") << whole + "notatka\r\n" << 0;
    // 400 repeats of three short lines give 1200 lines of plain numbers, which counts as one
    // error.
    QTest::newRow("text of many lines") << QByteArray("1234\r\n4321\r\n1\r\n").repeated(400) << 1;
    QTest::newRow("test times not times") << QByteArray(whole).replace("07:30:00", "07.30") << 1;
    // Replacing everything before the first CR with a sentence gives the finding about the first
    // line.
    QTest::newRow("first line a sentence") << "To jest plik z notatkami klienta" + whole.mid(whole.indexOf('\r')) << 1;
    // 3000 NUL bytes is the only row expected to give more than one finding; it gives three.
    QTest::newRow("NUL bytes") << QByteArray(3000, '\0') << 3;
    QByteArray binary = whole;
    // A single 0x01 byte at offset 200 is enough to make an error.
    binary[200] = '\x01';
    QTest::newRow("one control byte") << binary << 1;
}

void ConfigCheckTest::sniff()
{
    QFETCH(QByteArray, content);
    QFETCH(int, findings);
    const QList<Finding> found = sniffSettingsFile(content);
    QCOMPARE(found.size(), findings);
    for (const Finding &finding : found) {
        // Every sniff finding is an error. Its field is Hasło when the explanation is about the
        // first line, otherwise the whole settings file.
        QCOMPARE(finding.severity, Finding::Severity::Error);
        const bool aboutFirstLine = finding.explanation.startsWith(QStringLiteral("Pierwszy wiersz"));
        QCOMPARE(finding.field, aboutFirstLine ? QStringLiteral("Hasło") : QStringLiteral("Plik ustawień"));
    }
}

// "Popraw" finds the field of a finding by its name.
void ConfigCheckTest::everyFieldHasItsPlace()
{
    using Area = FieldPlace::Area;
    // Every name readableFields lists for installed() must map to some area, so each listed field
    // can be located.
    for (const FieldValue &field : readableFields(installed())) {
        const FieldPlace place = placeOfField(field.field);
        QVERIFY2(place.area != Area::None, qPrintable(field.field));
    }
    const auto same = [](const FieldPlace &place, Area area, int number, const QString &caption) {
        return place.area == area && place.number == number && place.caption == caption;
    };
    // The password has neither number nor caption. Test times are numbered from their letter, so
    // [H] is 8. Special fields keep number 0 and carry their caption. Subscriber and reaction
    // fields take the number from the name.
    QVERIFY(same(placeOfField(QStringLiteral("Hasło")), Area::ModulePassword, 0, QString()));
    QVERIFY(same(placeOfField(QStringLiteral("Czasy testów – [H]")), Area::TestTime, 8, QString()));
    QVERIFY(same(placeOfField(QStringLiteral("Funkcje specjalne – OUT2 (SYRENA) – czas")), Area::Special, 0,
                 FieldName::Out2Time));
    QVERIFY(same(placeOfField(QStringLiteral("Abonent 3 – Numer telefonu")), Area::Subscriber, 3, FieldName::PhoneNumber));
    QVERIFY(same(placeOfField(QStringLiteral("Reakcja 64 – Treść SMS")), Area::Reaction, 64, FieldName::SmsText));
    // Reaction 65, subscriber 0, time [I] and the whole-file name all lie outside the known ranges
    // and map to no area.
    for (const char *nowhere : {"Plik ustawień", "Reakcja 65 – Treść SMS", "Abonent 0 – Przerwa", "Czasy testów – [I]"})
        QCOMPARE(placeOfField(QString::fromUtf8(nowhere)).area, Area::None);
}

QTEST_GUILESS_MAIN(ConfigCheckTest)
#include "tst_config_check.moc"
