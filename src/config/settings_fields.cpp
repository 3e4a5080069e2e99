/*
 * Names every setting as the window does and turns a ModuleConfig into a list of entries, each
 * holding a name, a shown value and a compared value; the comparison uses this form. placeOfField
 * reads such a name back into the area, number and caption it came from. The shown form turns
 * codes into list captions and check values into words. The compared form keeps numbers by value
 * and codes by number, so two sides differ only where the module would hold something different.
 */
#include "settings_fields.h"

#include "code_tables.h"
#include "module_config.h"
#include "values.h"

namespace velmaro {

namespace {

const QString Dash = QStringLiteral(" – ");
const QString TestTimes = QStringLiteral("Czasy testów");
const QString SpecialFunctionsWord = QStringLiteral("Funkcje specjalne");
const QString SubscriberWord = QStringLiteral("Abonent");
const QString ReactionWord = QStringLiteral("Reakcja");

} // namespace

namespace FieldName {

QString modulePassword() { return QStringLiteral("Hasło"); }
QString simPin() { return QStringLiteral("PIN"); }
QString settingsFile() { return QStringLiteral("Plik ustawień"); }

// The slot becomes a letter counted from A: slot 1 gives "[A]", slot 3 gives "[C]".
QString testTime(int slot) { return TestTimes + Dash + QStringLiteral("[%1]").arg(QChar(u'A' + slot - 1)); }

QString special(const QString &caption) { return SpecialFunctionsWord + Dash + caption; }

QString subscriber(int number, const QString &caption)
{
    return SubscriberWord + QStringLiteral(" %1").arg(number) + Dash + caption;
}

QString reaction(int row, const QString &caption) { return ReactionWord + QStringLiteral(" %1").arg(row) + Dash + caption; }

} // namespace FieldName

FieldPlace placeOfField(const QString &name)
{
    using Area = FieldPlace::Area;
    // Password and PIN are matched whole first, since their names have no dash to split at.
    if (name == FieldName::modulePassword())
        return {Area::ModulePassword, 0, QString()};
    if (name == FieldName::simPin())
        return {Area::SimPin, 0, QString()};
    // The head is everything before the first dash and the caption everything after it, later
    // dashes included: "Funkcje specjalne – OUT2 (SYRENA) – czas" gives the caption "OUT2 (SYRENA)
    // – czas".
    const QString head = name.section(Dash, 0, 0);
    const QString caption = name.section(Dash, 1);
    // For "Abonent 3" the word is "Abonent" and the number 3; a head with no trailing number, such
    // as "Funkcje specjalne", leaves isNumber false.
    const QString word = head.section(u' ', 0, -2);
    bool isNumber = false;
    const int number = head.section(u' ', -1).toInt(&isNumber);
    if (head == TestTimes && caption.size() == 3 && caption.front() == u'[' && caption.back() == u']') {
        // The letter is turned back into a slot, "[C]" into 3; a letter past TestTimeCount falls
        // through, and the name ends as no place.
        const int slot = caption[1].unicode() - u'A' + 1;
        if (slot >= 1 && slot <= TestTimeCount)
            return {Area::TestTime, slot, QString()};
    }
    if (head == SpecialFunctionsWord && !caption.isEmpty())
        return {Area::Special, 0, caption};
    if (isNumber && word == SubscriberWord && number >= 1 && number <= SubscriberCount)
        return {Area::Subscriber, number, caption};
    if (isNumber && word == ReactionWord && number >= 1 && number <= ReactionRowCount)
        return {Area::Reaction, number, caption};
    return {};
}

QString yesNo(int checkValue)
{
    switch (checkValue) {
    case 0:
        return QStringLiteral("nie");
    case 1:
        return QStringLiteral("tak");
    }
    // Any other value, such as a greyed box stores, is shown with its number: 2 gives "szare (2)".
    return QStringLiteral("szare (%1)").arg(checkValue);
}

// A list position as its caption; the stored number when there is none.
QString choice(int position, const QStringList &captions)
{
    // A position outside the list, -1 included, is shown as its number, so a value the list does
    // not know still appears and still compares.
    return position >= 0 && position < captions.size() ? captions.at(position) : QString::number(position);
}

QString shownTestTime(const TestTime &test)
{
    // Only 1 counts as enabled, so 0 and 2 both show as off; a time that does not parse is shown
    // as stored.
    if (test.enabled != 1)
        return QStringLiteral("wyłączony");
    const auto time = parseTimeOfDay(test.time);
    return time ? time->toString(QStringLiteral("HH:mm")) : test.time;
}

// A code as its caption, and the code itself when no caption fits.
QString eventShown(const QString &code)
{
    // A code whose leading number is 0, a blank one included, shows as empty.
    if (leadingNumber(code) == 0)
        return QString();
    const auto position = EventList::positionOfCode(leadingNumber(code));
    return position ? EventList::captionAt(*position) : code;
}

QString reactionShown(const QString &code)
{
    const auto caption = ReactionList::caption(leadingNumber(code));
    // An empty caption counts as none, so the code is shown in its place.
    return caption && !caption->isEmpty() ? *caption : code;
}

QString addresseeShown(const ModuleConfig &config, const QString &number)
{
    const auto n = wholeNumberWithin(leadingNumber(number), 1, SubscriberCount);
    // Outside 1..SubscriberCount, a number whose leading value is 0 shows as empty and anything
    // else as the stored text.
    if (!n)
        return leadingNumber(number) == 0 ? QString() : number;
    return subscriberLabel(*n, config.subscriber(*n).phoneNumber);
}

QList<Difference> differences(const QList<FieldValue> &before, const QList<FieldValue> &after)
{
    QList<Difference> found;
    // Pairs by position, checking only as many entries as the shorter list holds; a difference
    // takes the field name from the before side. Both lists must therefore hold the same fields in
    // the same order.
    for (qsizetype k = 0; k < std::min(before.size(), after.size()); ++k) {
        if (before[k].compared != after[k].compared)
            found.append({before[k].field, before[k].value, after[k].value});
    }
    return found;
}

QList<FieldValue> readableFields(const ModuleConfig &config)
{
    QList<FieldValue> fields;
    const auto text = [&fields](const QString &field, const QString &value) { fields.append({field, value, value}); };
    const auto number = [&fields](const QString &field, const QString &value) {
        // Compared through plainDecimal, so "05" and "5" count as equal while the shown value
        // keeps the stored form.
        fields.append({field, value, plainDecimal(value)});
    };
    // A code shown as its caption is still compared by its number.
    const auto coded = [&fields](const QString &field, const QString &shown, const QString &code) {
        fields.append({field, shown, plainDecimal(code)});
    };
    // The order of these calls is the order of the list, which differences relies on when it pairs
    // two sides.
    text(FieldName::modulePassword(), config.modulePassword);
    text(FieldName::simPin(), config.simPin);
    for (int slot = 1; slot <= TestTimeCount; ++slot)
        text(FieldName::testTime(slot), shownTestTime(config.testTimes[slot - 1]));

    const SpecialFunctions &special = config.special;
    text(FieldName::special(FieldName::In8Mode), choice(special.in8Mode, In8ModeList::captions()));
    text(FieldName::special(FieldName::In5AllDay), yesNo(special.in5AllDay));
    text(FieldName::special(FieldName::In6AllDay), yesNo(special.in6AllDay));
    text(FieldName::special(FieldName::In7Delayed), yesNo(special.in7Delayed));
    text(FieldName::special(FieldName::LoudMode), yesNo(special.loudMode));
    text(FieldName::special(FieldName::Out3Mode), choice(special.out3Mode, {"bistabilny", "monostabilny"}));
    number(FieldName::special(FieldName::Out2Time), special.out2Time);
    number(FieldName::special(FieldName::Out3Time), special.out3Time);
    number(FieldName::special(FieldName::MaxEventsPerHour), special.maxEventsPerHour);

    for (int n = 1; n <= SubscriberCount; ++n) {
        const Subscriber &subscriber = config.subscriber(n);
        text(FieldName::subscriber(n, FieldName::PhoneNumber), subscriber.phoneNumber);
        number(FieldName::subscriber(n, FieldName::ClipSeconds), subscriber.clipSeconds);
        number(FieldName::subscriber(n, FieldName::PauseSeconds), subscriber.pauseSeconds);
        number(FieldName::subscriber(n, FieldName::RepeatCount), subscriber.repeatCount);
        // Control compares as a yes or no derived from mayControl, not as the raw options text.
        text(FieldName::subscriber(n, FieldName::Control), yesNo(subscriber.mayControl() ? 1 : 0));
    }
    for (int row = 1; row <= ReactionRowCount; ++row) {
        const ReactionEntry &entry = config.reaction(row);
        coded(FieldName::reaction(row, FieldName::Event), eventShown(entry.eventCode), entry.eventCode);
        coded(FieldName::reaction(row, FieldName::Reaction), reactionShown(entry.reactionCode), entry.reactionCode);
        coded(FieldName::reaction(row, FieldName::Addressee), addresseeShown(config, entry.subscriberNo),
              entry.subscriberNo);
        text(FieldName::reaction(row, FieldName::SmsText), entry.smsText);
    }
    return fields;
}

} // namespace velmaro
