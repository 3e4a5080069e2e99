/*
 * Checks a ModuleConfig for values the module would not take as meant, and returns findings. Each
 * finding is an error or a warning that names a field in the window's words and gives a Polish
 * explanation. A Checker holds a reference to the configuration and appends findings as run()
 * walks through it. The order is password and PIN, test times, special functions, subscribers,
 * then reaction rows, so the list comes out in window order. Several checks look across sections:
 * test times against the reaction rows that report them, and rows against earlier rows, test times
 * and subscribers' numbers. Free functions count the findings, summarise them and format each as a
 * line.
 */
#include "config_check.h"

#include "code_tables.h"
#include "module_config.h"
#include "polish_plural.h"
#include "secrets.h"
#include "settings_fields.h"
#include "text_files.h"
#include "values.h"

#include <QRegularExpression>
#include <optional>

namespace velmaro {

namespace {

using Severity = Finding::Severity;

// Test slot s (1-based) is reported by event code 40 + s. For example, slot 3 (C) is code 43.
constexpr int FirstTestEventCode = 41;
// Fewer digits than this cannot be a whole international number.
constexpr int FewestDialledDigits = 8;

// Tests UTF-16 code units, so any Polish letter fails. An empty string passes.
bool isPlainAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Digits only, whole, within the range: the module's form of a number.
std::optional<int> numberWithin(const QString &text, int lowest, int highest)
{
    // At most nine digits, so toInt cannot overflow int. Signs, spaces, decimals and empty text
    // are rejected. For example, "007" within 0..99 gives 7, and "1000" within 0..255 gives
    // nullopt.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    return value >= lowest && value <= highest ? std::optional<int>(value) : std::nullopt;
}

QString outOfRange(const QString &value, int lowest, int highest)
{
    return QStringLiteral("Moduł przyjmuje tu liczbę %2..%3, nie %1.").arg(quoted(value)).arg(lowest).arg(highest);
}

// "", "+" and the default "+48" all mean that the subscriber has no number.
bool hasNoNumber(const QString &phoneNumber)
{
    // Only these exact strings count. "+48 " with a trailing space counts as a number and then
    // fails the international pattern.
    return phoneNumber.isEmpty() || phoneNumber == u"+" || phoneNumber == u"+48";
}

// In ReactionList these are "SMS", "SMS+CLIP" and "CLIP+SMS". Codes 0 (BRAK) and 2 (CLIP) carry no
// text.
bool isSmsReaction(int code) { return code == 1 || code == 3 || code == 4; }

// Lives only as the temporary inside checkConfiguration. m_findings grows in the order the checks
// run.
class Checker {
public:
    explicit Checker(const ModuleConfig &config) : m_config(config) {}

    QList<Finding> run()
    {
        // Assigns rather than appends, so the password and PIN findings always open the list.
        m_findings = checkModulePassword(m_config.modulePassword) + checkSimPin(m_config.simPin);
        checkTestTimes();
        checkSpecialFunctions();
        for (int n = 1; n <= SubscriberCount; ++n)
            checkSubscriber(n);
        for (int row = 1; row <= ReactionRowCount; ++row)
            checkReactionRow(row);
        return m_findings;
    }

private:
    void error(const QString &field, const QString &explanation)
    {
        m_findings.append({Severity::Error, field, explanation});
    }
    void warning(const QString &field, const QString &explanation)
    {
        m_findings.append({Severity::Warning, field, explanation});
    }

    bool isSent(int row) const { return m_config.reaction(row).isSent(); }

    // Counts only rows that will be sent. For example, slot 2 looks for a sent row whose event's
    // leading number is 42.
    bool reportsTest(int slot) const
    {
        for (int row = 1; row <= ReactionRowCount; ++row) {
            if (isSent(row) && leadingNumber(m_config.reaction(row).eventCode) == FirstTestEventCode + slot - 1)
                return true;
        }
        return false;
    }

    void checkTestTimes()
    {
        for (int slot = 1; slot <= TestTimeCount; ++slot) {
            const TestTime &test = m_config.testTimes[slot - 1];
            const QString field = FieldName::testTime(slot);
            // The branches are exclusive. A bad time on an enabled test is an error and hides the
            // "nobody reports it" warning. A value other than 0 or 1, such as a grey check box,
            // only warns.
            if (test.enabled == 1 && !parseTimeOfDay(test.time))
                error(field, QStringLiteral("%1 nie jest godziną.").arg(quoted(test.time)));
            else if (test.enabled == 1 && !reportsTest(slot))
                warning(field, QStringLiteral("Test jest włączony, ale żaden wiersz reakcji „%1” go nie zgłasza.")
                                   .arg(EventList::captionAt(*EventList::positionOfCode(FirstTestEventCode + slot - 1))));
            else if (test.enabled != 0 && test.enabled != 1)
                warning(field, QStringLiteral("Pole zaznaczone na szaro: test zostanie wysłany jako wyłączony."));
        }
    }

    // -1 gets its own message because it means nothing was chosen. Otherwise the range is
    // 0..count-1, so a count of 3 with value 3 reports "0..2".
    void checkChoice(const QString &caption, int value, int count)
    {
        if (value == -1)
            error(FieldName::special(caption), QStringLiteral("Nic nie wybrano: moduł dostałby -1."));
        else if (value < 0 || value >= count)
            error(FieldName::special(caption), outOfRange(QString::number(value), 0, count - 1));
    }

    void checkBox(const QString &caption, int value)
    {
        if (value != 0 && value != 1)
            error(FieldName::special(caption),
                  QStringLiteral("Pole zaznaczone na szaro (%1): moduł przyjmuje tylko 0 lub 1.").arg(value));
    }

    void checkNumber(const QString &field, const QString &value, int lowest, int highest)
    {
        if (!numberWithin(value, lowest, highest))
            error(field, outOfRange(value, lowest, highest));
    }

    // The counts 3 and 2 are the sizes of the IN8 and OUT3 choice lists. The three time and rate
    // fields take 0..255.
    void checkSpecialFunctions()
    {
        const SpecialFunctions &special = m_config.special;
        checkChoice(FieldName::In8Mode, special.in8Mode, 3);
        checkBox(FieldName::In5AllDay, special.in5AllDay);
        checkBox(FieldName::In6AllDay, special.in6AllDay);
        checkBox(FieldName::In7Delayed, special.in7Delayed);
        checkBox(FieldName::LoudMode, special.loudMode);
        checkChoice(FieldName::Out3Mode, special.out3Mode, 2);
        checkNumber(FieldName::special(FieldName::Out2Time), special.out2Time, 0, 255);
        checkNumber(FieldName::special(FieldName::Out3Time), special.out3Time, 0, 255);
        checkNumber(FieldName::special(FieldName::MaxEventsPerHour), special.maxEventsPerHour, 0, 255);
    }

    // The length check counts digits after the "+". "+48601234567" has 11 and passes, while
    // "+4860123" has 7 and warns. The defaults "", "+" and "+48" are skipped entirely.
    void checkPhoneNumber(int n)
    {
        static const QRegularExpression international(QStringLiteral("^\\+[0-9]+$"));
        const QString &number = m_config.subscriber(n).phoneNumber;
        const QString field = FieldName::subscriber(n, FieldName::PhoneNumber);
        if (hasNoNumber(number))
            return;
        if (!international.match(number).hasMatch())
            error(field, QStringLiteral("%1: dozwolony jest tylko „+” na początku i cyfry, "
                                        "np. +48601234567.").arg(quoted(number)));
        else if (number.size() - 1 < FewestDialledDigits)
            warning(field, QStringLiteral("%1 ma za mało cyfr, żeby go wybrać.").arg(quoted(number)));
    }

    void checkSubscriber(int n)
    {
        const Subscriber &subscriber = m_config.subscriber(n);
        checkPhoneNumber(n);
        checkNumber(FieldName::subscriber(n, FieldName::ClipSeconds), subscriber.clipSeconds, 0, 60);
        checkNumber(FieldName::subscriber(n, FieldName::PauseSeconds), subscriber.pauseSeconds, 0, 60);
        checkNumber(FieldName::subscriber(n, FieldName::RepeatCount), subscriber.repeatCount, 0, 60);
        // Must be exactly eight characters of 0 or 1, the form toggleControl writes ("00000001" or
        // "00000000").
        static const QRegularExpression options(QStringLiteral("^[01]{8}$"));
        if (!options.match(subscriber.options).hasMatch())
            error(FieldName::subscriber(n, FieldName::Control),
                  QStringLiteral("Słowo opcji %1 musi mieć 8 znaków „0” lub „1”.").arg(quoted(subscriber.options)));
    }

    // The first sent row before this one with the same event and addressee.
    std::optional<int> earlierTwin(int row) const
    {
        // Compares leading numbers, so "21" and "21 " count as the same event. Only sent rows
        // above this one count, and the first found is reported. For example, if rows 2 and 5
        // match row 7, the warning names row 2.
        const ReactionEntry &entry = m_config.reaction(row);
        for (int other = 1; other < row; ++other) {
            const ReactionEntry &earlier = m_config.reaction(other);
            if (isSent(other) && leadingNumber(earlier.eventCode) == leadingNumber(entry.eventCode)
                && leadingNumber(earlier.subscriberNo) == leadingNumber(entry.subscriberNo))
                return other;
        }
        return std::nullopt;
    }

    void checkEvent(int row, const QString &code)
    {
        const QString field = FieldName::reaction(row, FieldName::Event);
        // Only 0 or one of the 24 listed events passes. 0 is not in the table, so it is let
        // through separately and then warned about as "no event".
        const auto event = numberWithin(code, 0, 99);
        if (!event || (*event != 0 && !EventList::positionOfCode(*event))) {
            error(field, QStringLiteral("Nieznany kod zdarzenia %1.").arg(quoted(code)));
            return;
        }
        if (*event == 0) {
            warning(field, QStringLiteral("Brak zdarzenia: wiersz zostanie wysłany, ale nic go nie wywoła."));
            return;
        }
        // The twin warning does not stop the test-time check below. One row can get both warnings.
        if (const auto twin = earlierTwin(row))
            warning(field, QStringLiteral("To samo zdarzenie i ten sam adresat co w wierszu %1.").arg(*twin));
        // Event 45 gives slot 5. Non-test events land outside the slot range, for example 21 gives
        // -19, and are skipped.
        const int slot = *event - FirstTestEventCode + 1;
        if (slot >= 1 && slot <= TestTimeCount && m_config.testTimes[slot - 1].enabled != 1)
            warning(field, QStringLiteral("Czas testu [%1] nie jest włączony w „Czasy testów”.").arg(QChar(u'A' + slot - 1)));
    }

    void checkAddressee(int row, const QString &number)
    {
        const QString field = FieldName::reaction(row, FieldName::Addressee);
        // 0 parses but means no subscriber was picked. Anything above SubscriberCount, or any
        // non-digit text, is an error.
        const auto n = numberWithin(number, 0, SubscriberCount);
        if (!n)
            error(field, QStringLiteral("Nieznany abonent %1: moduł zna abonentów 1..8.").arg(quoted(number)));
        else if (*n == 0)
            warning(field, QStringLiteral("Nie wybrano abonenta."));
        else if (hasNoNumber(m_config.subscriber(*n).phoneNumber))
            warning(field, QStringLiteral("Abonent %1 nie ma numeru telefonu.").arg(*n));
    }

    void checkSmsText(int row, const QString &text, bool sendsSms)
    {
        const QString field = FieldName::reaction(row, FieldName::SmsText);
        // The three checks are independent. A text with a tab that is also too long gets both
        // errors.
        if (hasControlCharacter(text))
            error(field, QStringLiteral("Zawiera znak sterujący (np. tabulator): moduł dostałby tekst ucięty."));
        if (text.size() > LongestSmsText)
            error(field, QStringLiteral("Ma %1; moduł zachowa tylko %2.").arg(counted(text.size(), characterForms())).arg(LongestSmsText));
        if (sendsSms && text.isEmpty())
            warning(field, QStringLiteral("Reakcja SMS bez treści."));
    }

    void checkReactionRow(int row)
    {
        const ReactionEntry &entry = m_config.reaction(row);
        const QString field = FieldName::reaction(row, FieldName::Reaction);
        // An unsent row is checked no further. It warns only if it still holds an event whose
        // leading number is non-zero.
        if (!isSent(row)) {
            if (leadingNumber(entry.eventCode) != 0)
                warning(field, QStringLiteral("Reakcja „BRAK”: ten wiersz nie zostanie wysłany do modułu."));
            return;
        }
        // An unknown reaction is an error, but the row's other fields are still checked. With no
        // parsed reaction, sendsSms is false, so an empty text does not also warn.
        const auto reaction = numberWithin(entry.reactionCode, 0, ReactionList::Count - 1);
        if (!reaction)
            error(field, QStringLiteral("Nieznany kod reakcji %1.").arg(quoted(entry.reactionCode)));
        checkEvent(row, entry.eventCode);
        checkAddressee(row, entry.subscriberNo);
        checkSmsText(row, entry.smsText, reaction && isSmsReaction(*reaction));
    }

    // A reference, not a copy, so the configuration must outlive the Checker. That holds here
    // because checkConfiguration runs it at once.
    const ModuleConfig &m_config;
    QList<Finding> m_findings;
};

} // namespace

QString severityText(Finding::Severity severity)
{
    return severity == Severity::Error ? QStringLiteral("błąd") : QStringLiteral("ostrzeżenie");
}

bool hasErrors(const QList<Finding> &findings)
{
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding &finding) { return finding.severity == Severity::Error; });
}

QString findingsCount(const QList<Finding> &findings)
{
    // Only two severities exist, so every finding that is not an error is counted as a warning.
    const auto errors = std::count_if(findings.begin(), findings.end(),
                                      [](const Finding &finding) { return finding.severity == Severity::Error; });
    return QStringLiteral("Błędy: %1, ostrzeżenia: %2").arg(errors).arg(findings.size() - errors);
}

QList<Finding> checkConfiguration(const ModuleConfig &config) { return Checker(config).run(); }

QString findingLine(const Finding &finding)
{
    return QStringLiteral("%1: %2 – %3").arg(severityText(finding.severity), finding.field, finding.explanation);
}

// Each check appends on its own, so one password can collect several findings. An empty password
// yields none.
QList<Finding> checkModulePassword(const QString &password)
{
    const QString field = FieldName::modulePassword();
    QList<Finding> findings;
    if (hasControlCharacter(password))
        findings.append({Severity::Error, field,
                         QStringLiteral("Zawiera znak sterujący (np. tabulator, koniec wiersza): moduł dostałby "
                                        "inne hasło niż wpisane.")});
    if (password.contains(u' '))
        findings.append({Severity::Warning, field, QStringLiteral("Zawiera odstęp: łatwo go pominąć przy wpisywaniu.")});
    if (!isPlainAscii(password))
        findings.append({Severity::Warning, field,
                         QStringLiteral("Zawiera znaki spoza ASCII (np. polskie litery): moduł może ich nie przyjąć.")});
    if (password.size() > LongestModulePassword)
        findings.append({Severity::Warning, field,
                         QStringLiteral("Ma %1; moduł może nie przyjąć hasła dłuższego niż %2.")
                             .arg(counted(password.size(), characterForms())).arg(LongestModulePassword)});
    return findings;
}

// Spaces, non-ASCII characters and length are not checked here, only control characters.
QList<Finding> checkSimPin(const QString &pin)
{
    if (!hasControlCharacter(pin))
        return {};
    return {{Severity::Error, FieldName::simPin(),
             QStringLiteral("Zawiera znak sterujący (np. tabulator, koniec wiersza): moduł dostałby inny PIN niż "
                            "wpisany.")}};
}

} // namespace velmaro
