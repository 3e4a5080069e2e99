/*
 * Checks compareSettings, which lines up two ComparedSettings built from a file, a module read or
 * what programming sent. It reports each field that differs, and each field it could not compare
 * together with a reason. In the table test, side B is installed() with a single Change applied,
 * so each row's expected differences come from that change alone. Further tests cover the Polish
 * wording helpers and judgeProgramming, which turns settings plus file and checkConfiguration
 * findings into a permission.
 */
#include "config/programming_policy.h"
#include "config/settings_comparison.h"

#include <QTest>
#include <functional>

using namespace velmaro;

using Change = std::function<void(ModuleConfig &)>;
// Registering the std::function type lets each data row carry its own edit.
Q_DECLARE_METATYPE(Change)

namespace
{

// Field names as the comparison reports them, matched against the notCompared entries.
const QString Password = QStringLiteral("Hasło");
const QString Pin = QStringLiteral("PIN");

// A module set up as installers do: subscriber 1 gets an SMS when input 1
// goes to ground; the SIM has a PIN.
ModuleConfig installed()
{
    ModuleConfig values;
    values.modulePassword = QStringLiteral("Kw7tz2");
    values.simPin = QStringLiteral("1234");
    values.subscriber(1).phoneNumber = QStringLiteral("+48601234567");
    values.reaction(1) = {QStringLiteral("21"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Alarm")};
    return values;
}

// Always starts from installed(), so a row's expectation reflects only its own change.
ModuleConfig changed(const Change &change)
{
    ModuleConfig values = installed();
    change(values);
    return values;
}

// "field|before|after" of each difference.
QStringList summary(const QList<Difference> &found)
{
    QStringList lines;
    for (const Difference &difference : found)
        lines << difference.field + u'|' + difference.before + u'|' + difference.after;
    return lines;
}

QStringList fieldsOf(const QList<NotCompared> &left)
{
    QStringList fields;
    for (const NotCompared &field : left)
        fields << field.field;
    return fields;
}

// Settings means side B comes from a file; the other two mean a module read whose answer did or
// did not include the PIN.
enum class Side { Settings, ModuleWithPin, ModuleWithoutPin };

// Settings whose records a module holds as they are; what records change is
// the records' own suite's matter.
ComparedSettings settings(const ModuleConfig &values)
{
    return ComparedSettings::fromSettings(values, values);
}

ComparedSettings sideOf(Side side, const ModuleConfig &values)
{
    if (side == Side::Settings)
        return settings(values);
    // The bool tells fromModuleRead whether the read carried the PIN.
    return ComparedSettings::fromModuleRead(values, side == Side::ModuleWithPin);
}

} // namespace

Q_DECLARE_METATYPE(Side)
Q_DECLARE_METATYPE(ProgrammingVerdict::Permission)
Q_DECLARE_METATYPE(Finding)

class SettingsComparisonTest : public QObject
{
    Q_OBJECT

private slots:
    void comparison_data();
    void comparison();
    void everySettingButThePasswordIsCompared();
    void checkAfterProgrammingLeavesThePinOut_data();
    void checkAfterProgrammingLeavesThePinOut();
    void wording();
    void programmingPolicy_data();
    void programmingPolicy();
};

void SettingsComparisonTest::comparison_data()
{
    QTest::addColumn<QString>("pinA");  // side A: settings from a file, with this PIN
    QTest::addColumn<Change>("change"); // made to side B
    QTest::addColumn<Side>("sideB");
    QTest::addColumn<QStringList>("differences");
    QTest::addColumn<QStringList>("notCompared");

    const Change none = [](ModuleConfig &) {};
    const QString pin = QStringLiteral("1234");
    const QStringList passwordOnly{Password};
    const QStringList passwordAndPin{Password, Pin};
    // The password is never compared, so every row lists it under notCompared even when both sides
    // match.
    QTest::newRow("same file") << pin << none << Side::Settings << QStringList() << passwordOnly;
    QTest::newRow("password between files")
        << pin << Change([](ModuleConfig &v) { v.modulePassword = QStringLiteral("9999"); }) << Side::Settings
        << QStringList() << passwordOnly;
    // A read never carries the password: the module's one is empty.
    QTest::newRow("password against a read") << pin << Change([](ModuleConfig &v) { v.modulePassword.clear(); })
                                             << Side::ModuleWithPin << QStringList() << passwordOnly;
    // A read that carries the PIN has it compared like any other field.
    QTest::newRow("PIN the module sent") << pin << Change([](ModuleConfig &v) { v.simPin = QStringLiteral("4321"); })
                                         << Side::ModuleWithPin << QStringList{"PIN|1234|4321"} << passwordOnly;
    // Without a PIN record the module's PIN is not compared, and it joins the password under
    // notCompared.
    QTest::newRow("no PIN record") << pin << Change([](ModuleConfig &v) { v.simPin = QStringLiteral("????"); })
                                   << Side::ModuleWithoutPin << QStringList() << passwordAndPin;
    QTest::newRow("unknown PIN against the module's")
        << QStringLiteral("????") << Change([](ModuleConfig &v) { v.simPin = QStringLiteral("4321"); })
        << Side::ModuleWithPin << QStringList() << passwordAndPin;
    QTest::newRow("PIN between files") << pin << Change([](ModuleConfig &v) { v.simPin = QStringLiteral("0000"); })
                                       << Side::Settings << QStringList{"PIN|1234|0000"} << passwordOnly;
    // Numbers as the module reads them.
    QTest::newRow("reaction code 01") << pin << Change([](ModuleConfig &v) {
        // Numbers compare by value, so 01 against 1 is no difference.
        v.reaction(1).reactionCode = QStringLiteral("01");
    }) << Side::ModuleWithPin << QStringList()
                                      << passwordOnly;
    QTest::newRow("event and addressee 021, 01") << pin << Change([](ModuleConfig &v) {
        v.reaction(1).eventCode = QStringLiteral("021");
        v.reaction(1).subscriberNo = QStringLiteral("01");
    }) << Side::Settings << QStringList() << passwordOnly;
    QTest::newRow("CLIP seconds 030") << pin << Change([](ModuleConfig &v) {
        v.subscriber(2).clipSeconds = QStringLiteral("030");
    }) << Side::Settings << QStringList()
                                      << passwordOnly;
    // The before value 30 is the default of a ModuleConfig, since installed() does not set it.
    QTest::newRow("events per hour 31") << pin << Change([](ModuleConfig &v) {
        v.special.maxEventsPerHour = QStringLiteral("31");
    }) << Side::ModuleWithPin << QStringList{"Funkcje specjalne – Max. ilość zdarzeń na godz.|30|31"}
                                        << passwordOnly;
    // Texts exactly.
    QTest::newRow("SMS text case") << pin
                                   << Change([](ModuleConfig &v) { v.reaction(1).smsText = QStringLiteral("alarm"); })
                                   << Side::ModuleWithPin << QStringList{"Reakcja 1 – Treść SMS|Alarm|alarm"}
                                   << passwordOnly;
    // Phone numbers compare as text, so +48 and 0048 differ.
    QTest::newRow("phone number 0048") << pin << Change([](ModuleConfig &v) {
        v.subscriber(1).phoneNumber = QStringLiteral("0048601234567");
    }) << Side::Settings << QStringList{"Abonent 1 – Numer telefonu|+48601234567|0048601234567"}
                                       << passwordOnly;
    // A row programming skips ("BRAK") is nothing the module holds...
    const Change skippedRowText = [](ModuleConfig &v) {
        // The event code 22 appears in the expected difference by its description text, not as the
        // number.
        v.reaction(5) = {QStringLiteral("22"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("stare")};
    };
    QTest::newRow("skipped row against a read")
        << pin << skippedRowText << Side::ModuleWithPin << QStringList() << passwordOnly;
    // ...but is part of a file.
    QTest::newRow("skipped row between files")
        << pin << skippedRowText << Side::Settings
        << QStringList{"Reakcja 5 – Zdarzenie||Pobudzenie Wej 2-podanie masy", "Reakcja 5 – Treść SMS||stare"} << passwordOnly;
}

void SettingsComparisonTest::comparison()
{
    QFETCH(QString, pinA);
    QFETCH(Change, change);
    QFETCH(Side, sideB);
    ModuleConfig a = installed();
    a.simPin = pinA;
    // Side A is always a settings file with the row's PIN.
    const Comparison comparison = compareSettings(settings(a), sideOf(sideB, changed(change)));
    QTEST(summary(comparison.differences), "differences");
    QTEST(fieldsOf(comparison.notCompared), "notCompared");
    // Every field that was not compared must carry a reason.
    for (const NotCompared &left : comparison.notCompared)
        QVERIFY(!left.reason.isEmpty());
}

// Every setting changed at once: each one a difference, once, but the password.
void SettingsComparisonTest::everySettingButThePasswordIsCompared()
{
    ModuleConfig other;
    other.modulePassword = QStringLiteral("x");
    other.simPin = QStringLiteral("9876");
    for (TestTime &test : other.testTimes)
        test = {1, QStringLiteral("12:34:00")};
    other.special = {1, 1, 0, 1, 2, 0, QStringLiteral("21"), QStringLiteral("31"), QStringLiteral("41")};
    for (int n = 1; n <= SubscriberCount; ++n)
        other.subscriber(n) = {QStringLiteral("+4860000000%1").arg(n), QStringLiteral("10"), QStringLiteral("11"),
                               QStringLiteral("2"), QStringLiteral("00000001")};
    for (int row = 1; row <= ReactionRowCount; ++row)
        other.reaction(row) = {QStringLiteral("22"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("SMS")};

    // known is a default ModuleConfig with only a PIN set, so every field of other differs from
    // it.
    ModuleConfig known;
    known.simPin = QStringLiteral("1234");
    const Comparison comparison =
        compareSettings(settings(known), ComparedSettings::fromModuleRead(other, true));
    QStringList expected;
    // The differences must come in the same order as readableFields, minus the password.
    for (const FieldValue &field : readableFields(other))
        expected << field.field;
    expected.removeOne(Password);
    QStringList found;
    for (const Difference &difference : comparison.differences)
        found << difference.field;
    QCOMPARE(found, expected);
}

// Programming never sends the PIN: its check says so, and whether "Prześlij PIN" has work to do.
void SettingsComparisonTest::checkAfterProgrammingLeavesThePinOut_data()
{
    QTest::addColumn<QString>("sentPin");
    QTest::addColumn<QString>("modulePin");
    QTest::addColumn<Side>("module");
    QTest::addColumn<QString>("reason");

    const QString unsent = QStringLiteral("programowanie nie wysyła PIN-u");
    const QString other = unsent + QStringLiteral("; moduł ma inny PIN – ustawia go „Prześlij PIN”");
    QTest::newRow("same PIN") << "1234" << "1234" << Side::ModuleWithPin << unsent;
    QTest::newRow("another PIN") << "1234" << "9999" << Side::ModuleWithPin << other;
    QTest::newRow("no PIN record") << "1234" << "????" << Side::ModuleWithoutPin << unsent;
    // When the sent PIN is unknown, no mismatch with the module's PIN is reported.
    QTest::newRow("unknown PIN sent") << "????" << "9999" << Side::ModuleWithPin << unsent;
}

void SettingsComparisonTest::checkAfterProgrammingLeavesThePinOut()
{
    QFETCH(QString, sentPin);
    QFETCH(QString, modulePin);
    QFETCH(Side, module);
    const ModuleConfig sent = changed([&](ModuleConfig &v) { v.simPin = sentPin; });
    const ModuleConfig held = changed([&](ModuleConfig &v) {
        v.simPin = modulePin;
        // A read carries no password, matching the table test above.
        v.modulePassword.clear();
    });

    // sentByProgramming marks side A as what programming sent, which leaves the PIN uncompared
    // whatever the module reports.
    const Comparison comparison =
        compareSettings(ComparedSettings::sentByProgramming(sent, sent), sideOf(module, held));

    QCOMPARE(summary(comparison.differences), QStringList());
    // The PIN comes after the password, so last() gives the PIN's reason.
    QCOMPARE(fieldsOf(comparison.notCompared), (QStringList{Password, Pin}));
    QTEST(comparison.notCompared.last().reason, "reason");
}

void SettingsComparisonTest::wording()
{
    const Difference text{QStringLiteral("Reakcja 1 – Treść SMS"), QStringLiteral("Alarm"), QStringLiteral("a\tb")};
    // A tab in a value is shown as <TAB>, and both values are wrapped in Polish quotation marks.
    QCOMPARE(differenceLine(text, SentName, ModuleHoldsName),
             QStringLiteral("Reakcja 1 – Treść SMS: wysłano „Alarm”, moduł zawiera „a<TAB>b”"));
    // {{text}, {}} means one difference and no not-compared fields.
    QCOMPARE(comparisonSummary({{text}, {}}), QStringLiteral("Różnice: 1"));
    QCOMPARE(comparisonSummary({}), QStringLiteral("Ustawienia są takie same"));
    QCOMPARE(verificationSummary({}), QStringLiteral("Moduł zawiera dokładnie te ustawienia"));
    QCOMPARE(verificationSummary({text, text}),
             QStringLiteral("Moduł zawiera inne ustawienia niż wysłane – różnice: 2"));
    QVERIFY(notComparedLine({Pin, QStringLiteral("moduł nie przysłał PIN-u")})
                .startsWith(QStringLiteral("Nie porównano: PIN – ")));
}

void SettingsComparisonTest::programmingPolicy_data()
{
    using Permission = ProgrammingVerdict::Permission;
    QTest::addColumn<Change>("change");
    QTest::addColumn<QList<Finding>>("fileFindings");
    QTest::addColumn<Permission>("permission");

    const Change none = [](ModuleConfig &) {};
    const QList<Finding> noFile;
    const Finding binary{Finding::Severity::Error, QStringLiteral("Plik ustawień"), QStringLiteral("NUL")};
    QTest::newRow("clean") << none << noFile << Permission::Free;
    QTest::newRow("warning only") << Change([](ModuleConfig &v) { v.reaction(1).smsText.clear(); }) << noFile
                                  << Permission::Free;
    // An error finding from checkConfiguration lets programming go ahead only when the user
    // insists.
    QTest::newRow("error") << Change([](ModuleConfig &v) { v.subscriber(1).phoneNumber = QStringLiteral("+48 601"); })
                           << noFile << Permission::Insisted;
    // A blank in the password needs insisting, whereas the control characters below block
    // programming outright.
    QTest::newRow("password with a blank")
        << Change([](ModuleConfig &v) { v.modulePassword = QStringLiteral("12 34"); }) << noFile
        << Permission::Insisted;
    // A file-level error finding blocks programming whatever the settings hold.
    QTest::newRow("not a settings file") << none << QList<Finding>{binary} << Permission::Never;
    // Each control character yields two rows, one for the password and one for the PIN, and both
    // must be Never.
    for (const char16_t control : {u'\x01', u'\t', u'\r', u'\x1f', u'\x7f'}) {
        const QString text = QStringLiteral("12") + QChar(control) + QStringLiteral("34");
        QTest::addRow("password with %d", int(control))
            << Change([text](ModuleConfig &v) { v.modulePassword = text; }) << noFile << Permission::Never;
        QTest::addRow("PIN with %d", int(control))
            << Change([text](ModuleConfig &v) { v.simPin = text; }) << noFile << Permission::Never;
    }
}

void SettingsComparisonTest::programmingPolicy()
{
    QFETCH(Change, change);
    QFETCH(QList<Finding>, fileFindings);
    const ModuleConfig settings = changed(change);
    // Findings about the file and the configuration's own findings are judged together.
    const ProgrammingVerdict verdict = judgeProgramming(settings, fileFindings + checkConfiguration(settings));
    QTEST(verdict.permission, "permission");
    // A reason is present exactly when the permission is Never.
    QCOMPARE(verdict.reason.isEmpty(), verdict.permission != ProgrammingVerdict::Permission::Never);
}

QTEST_GUILESS_MAIN(SettingsComparisonTest)
#include "tst_settings_comparison.moc"
