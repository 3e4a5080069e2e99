/*
 * Converts module settings to and from the tab-separated records and commands sent to and from the
 * module, with text carried in Windows-1250. The encoders read a ModuleConfig. Each decoder
 * applies one received record to a Configuration through edit(), replaying number fields character
 * by character as typing would, so the stored text and the reaction grid's cells end up as if
 * typed. heldByModule runs encoders and decoders back to back on fresh defaults to predict what a
 * read of the module returns; settingsSide and sentSide pair that with the settings for
 * comparison.
 */
#include "records.h"

#include "answer.h"

#include "config/code_tables.h"
#include "config/configuration.h"
#include "config/text_files.h"
#include "config/values.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <array>

namespace velmaro {

namespace {

constexpr QChar Tab = u'\t';

bool isWithin(int value, int first, int last) { return value >= first && value <= last; }

// The walk shared by "O01", the "E" and the "A" records: the fields start
// at position 5 (position 4 is skipped whatever it holds) and each TAB moves
// on to the next field, counted from 0.
template<typename Apply>
void walkFields(const QString &line, Apply apply)
{
    if (line.size() < 5)
        return;
    qsizetype field = 0;
    // Example: "A01\t+48\tX" gives "+48" to field 0 and "X" to field 1; two tabs in a row leave a
    // field empty, and a tab itself never reaches apply.
    for (qsizetype i = 4; i < line.size(); ++i) {
        if (line[i] == Tab)
            ++field;
        else
            apply(field, line[i]);
    }
}

// A digit gives its value, any other character 0.
int characterValue(QChar c) { return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : 0; }

// "O01" fields that take one character's value: list indices and check
// boxes, with the highest value each accepts.
struct ChoiceField {
    qsizetype field;
    int SpecialFunctions::*member;
    int highest;
};
// Field 8 lies past the eight fields of "O01": it is the O02 value that heldByModule appends to
// the same line. A digit above highest is ignored, so a "5" in field 1 keeps the earlier value; a
// non-digit counts as 0 and is accepted.
constexpr std::array<ChoiceField, 6> ChoiceFields{{
    {0, &SpecialFunctions::in8Mode, 2},
    {1, &SpecialFunctions::in7Delayed, 2},
    {2, &SpecialFunctions::in6AllDay, 2},
    {3, &SpecialFunctions::loudMode, 2},
    {4, &SpecialFunctions::out3Mode, 1},
    {8, &SpecialFunctions::in5AllDay, 2},
}};

// "O01" fields 6..8 are the special number fields themselves: every
// character appended runs the field's rule, as a keystroke would.
constexpr qsizetype FirstNumberField = 5;
// Fields 5, 6 and 7 counted from 0, in this order.
constexpr std::array<Configuration::SpecialNumber, 3> NumberFields{
    Configuration::SpecialNumber::Out2Time, Configuration::SpecialNumber::Out3Time,
    Configuration::SpecialNumber::MaxEventsPerHour};

// A scanner fed the whole text from its start, used to resync once a rule has changed the text.
LeadingNumberScanner scannerOf(const QString &text)
{
    LeadingNumberScanner scanner;
    for (const QChar c : text)
        scanner.append(c);
    return scanner;
}

// Replays received characters into a special number as typing would. The scanner tracks the
// leading number of the text so far; when settle() returns true, the scanner is rebuilt from the
// field's current text, so later characters scan against what the field now holds.
class TypedNumber {
public:
    // The walk empties the field first.
    explicit TypedNumber(LinkedNumber number) : m_number(std::move(number)) { m_number.type(QString()); }

    void append(QChar c)
    {
        m_number.text.append(c);
        m_scanner.append(c);
        if (m_number.settle(m_scanner.value()))
            m_scanner = scannerOf(m_number.text);
    }

    const LinkedNumber &number() const { return m_number; }

private:
    LinkedNumber m_number;
    LeadingNumberScanner m_scanner;
};

// A reaction field whose grid cell follows the number after every character.
struct FollowedNumber {
    QString text;
    LeadingNumberScanner scanner;

    // Returns the leading number after this character, so the caller sees each intermediate value:
    // "12" gives 1, then 12.
    double append(QChar c)
    {
        text.append(c);
        scanner.append(c);
        return scanner.value();
    }
};

} // namespace

QByteArray encodeWireText(const QString &text) { return toWindows1250(text); }

QString decodeWireText(const QByteArray &bytes) { return fromWindows1250(bytes); }

QString encodeTestTimeRecord(const ModuleConfig &config, int slot)
{
    if (!isWithin(slot, 1, TestTimeCount))
        return {};
    const TestTime &test = config.testTimes[slot - 1];
    // A disabled slot goes out with minutes "60", which decodeTestTimeRecord reads back as
    // disabled.
    QString time = QStringLiteral("00:60");
    if (test.enabled == 1) {
        const auto parsed = parseTimeOfDay(test.time);
        // A time that does not parse goes out as its first five characters unchanged. Example:
        // slot 2 enabled at 7:05 gives "T02\t07:05".
        time = parsed ? parsed->toString(QStringLiteral("HH:mm")) : test.time.left(5);
    }
    return QStringLiteral("T0") + QString::number(slot) + Tab + time;
}

QString encodeSpecialRecord1(const ModuleConfig &config)
{
    const SpecialFunctions &special = config.special;
    // Eight fields after the tag: five choices, then the three number texts, at the positions
    // ChoiceFields and NumberFields expect.
    return QStringList{QStringLiteral("O01"),
                       QString::number(special.in8Mode),
                       QString::number(special.in7Delayed),
                       QString::number(special.in6AllDay),
                       QString::number(special.loudMode),
                       QString::number(special.out3Mode),
                       special.out2Time,
                       special.out3Time,
                       special.maxEventsPerHour}
        .join(Tab);
}

QString encodeSpecialRecord2(const ModuleConfig &config)
{
    return QStringLiteral("O02") + Tab + QString::number(config.special.in5AllDay);
}

QString encodeReactionRecord(const ModuleConfig &config, int row)
{
    if (!isWithin(row, 1, ReactionRowCount))
        return {};
    const ReactionEntry &entry = config.reaction(row);
    // Row 3 is tagged "E03".
    return QStringList{QStringLiteral("E%1").arg(row, 2, 10, QLatin1Char('0')), entry.eventCode, entry.reactionCode,
                       entry.subscriberNo, entry.smsText}
        .join(Tab);
}

QString encodeSubscriberRecord(const ModuleConfig &config, int number)
{
    if (!isWithin(number, 1, SubscriberCount))
        return {};
    const Subscriber &subscriber = config.subscriber(number);
    // An empty phone number goes out as "+".
    const QString phone = subscriber.phoneNumber.isEmpty() ? QStringLiteral("+") : subscriber.phoneNumber;
    return QStringList{QStringLiteral("A0") + QString::number(number), phone, subscriber.options,
                       subscriber.clipSeconds, subscriber.pauseSeconds, subscriber.repeatCount}
        .join(Tab);
}

QString passwordCommand(const QString &accessPassword) { return QStringLiteral("pass ") + accessPassword; }

QString newPasswordCommand(const QString &modulePassword) { return QStringLiteral("Spass ") + modulePassword; }

QString pinCommand(const QString &simPin) { return QStringLiteral("PIN") + Tab + simPin; }

bool isRealClockLine(const QString &line)
{
    static const QRegularExpression date(QStringLiteral("^([0-9]{4})[^0-9]([0-9]{2})[^0-9]([0-9]{2})$"));
    static const QRegularExpression time(QStringLiteral("^([0-9]{2})[^0-9]([0-9]{2})[^0-9]([0-9]{2})$"));
    // Date, a separator, time: shorter lines share characters between the two.
    constexpr qsizetype ShortestClockLine = 19;
    // With fewer than 19 characters the date (first 10) and the time (last 8) would overlap.
    if (line.size() < ShortestClockLine)
        return false;
    const QRegularExpressionMatch day = date.match(line.left(10));
    const QRegularExpressionMatch hour = time.match(line.right(8));
    if (!day.hasMatch() || !hour.hasMatch())
        return false;
    const auto part = [](const QRegularExpressionMatch &match, int n) { return match.captured(n).toInt(); };
    // Separators may be any non-digit. The patterns alone would accept month 13 or hour 25, which
    // QDate and QTime reject.
    return QDate(part(day, 1), part(day, 2), part(day, 3)).isValid()
        && QTime(part(hour, 1), part(hour, 2), part(hour, 3)).isValid();
}

QString clockCommand(const QDate &date, const QTime &time)
{
    // No zero padding: month 3, day 5 and 9:07:00 come out as ".../3/5 9:7:0".
    return QStringLiteral("D %1/%2/%3 %4:%5:%6")
        .arg(date.year())
        .arg(date.month())
        .arg(date.day())
        .arg(time.hour())
        .arg(time.minute())
        .arg(time.second());
}

void decodeTestTimeRecord(Configuration &config, int slot, const QString &line)
{
    if (!isWithin(slot, 1, TestTimeCount))
        return;
    config.edit([&](ModuleConfig &values) {
        // In "T01\t12:30" index 7 and 8 hold the minutes, "30", and index 4 to 8 the time.
        TestTime &test = values.testTimes[slot - 1];
        // Minutes "60" mark a disabled slot; its time stays as it was.
        if (line.mid(7, 2) == u"60") {
            test.enabled = 0;
            return;
        }
        // An unparsable time leaves the stored time but still enables the slot.
        if (const auto time = parseTimeOfDay(line.mid(4, 5)))
            test.time = formatTimeOfDay(*time);
        test.enabled = 1;
    });
}

void decodeSpecialRecord(Configuration &config, const QString &line)
{
    // The numbers start from the current special numbers, emptied by TypedNumber, and the choices
    // from the current values. A number field absent from the line therefore ends empty, while an
    // absent choice keeps its value.
    std::array<TypedNumber, NumberFields.size()> numbers{TypedNumber(config.specialNumber(NumberFields[0])),
                                                         TypedNumber(config.specialNumber(NumberFields[1])),
                                                         TypedNumber(config.specialNumber(NumberFields[2]))};
    SpecialFunctions choices = config.values().special;
    walkFields(line, [&](qsizetype field, QChar c) {
        if (field >= FirstNumberField && field < FirstNumberField + qsizetype(numbers.size())) {
            numbers[field - FirstNumberField].append(c);
            return;
        }
        for (const ChoiceField &choice : ChoiceFields) {
            if (choice.field == field && characterValue(c) <= choice.highest)
                choices.*choice.member = characterValue(c);
        }
    });
    // All choices land in one edit; the numbers follow afterwards through setSpecialNumber.
    config.edit([&](ModuleConfig &values) {
        for (const ChoiceField &choice : ChoiceFields)
            values.special.*choice.member = choices.*choice.member;
    });
    for (std::size_t k = 0; k < numbers.size(); ++k)
        config.setSpecialNumber(NumberFields[k], numbers[k].number());
}

void decodeReactionRecord(Configuration &config, int row, const QString &line)
{
    if (!isWithin(row, 1, ReactionRowCount))
        return;
    // The cells are not emptied first: each keeps its text until a
    // character of its field gives it a new one.
    FollowedNumber event, subscriber;
    QString reactionCode, smsText;
    std::optional<QString> eventCell;
    std::optional<int> addressee;
    bool smsReceived = false;
    walkFields(line, [&](qsizetype field, QChar c) {
        switch (field) {
        case 0:
            // The event cell changes only when the number read so far has a caption in every slot;
            // a later prefix without one keeps the last caption found.
            if (auto caption = EventList::captionInAllSlots(event.append(c)))
                eventCell = std::move(caption);
            break;
        case 1:
            reactionCode.append(c);
            break;
        case 2: {
            const double number = subscriber.append(c);
            // The check that n equals number keeps a value with a fraction from picking an
            // addressee.
            if (const auto n = wholeNumberWithin(number, 1, SubscriberCount); n && *n == number)
                addressee = n;
            break;
        }
        case 3:
            smsText.append(c);
            smsReceived = true;
            break;
        default:
            break;
        }
    });

    config.edit([&](ModuleConfig &values) {
        // The stored row is replaced by the received texts, so a field missing from the line
        // becomes empty there while its grid cell keeps its old text.
        values.reaction(row) = {event.text, reactionCode, subscriber.text, smsText};
    });
    ReactionGrid &grid = config.grid();
    if (eventCell)
        grid.setCell(row, ReactionGrid::EventColumn, *eventCell);
    // The module sends the code as one digit: its caption shows as when the
    // row is loaded from a file.
    if (const auto caption = reactionCode.isEmpty() ? std::nullopt : ReactionList::cellCaption(reactionCode))
        grid.setCell(row, ReactionGrid::ReactionColumn, *caption);
    // The label uses the phone number as stored after the edit above.
    if (addressee)
        grid.setCell(row, ReactionGrid::AddresseeColumn,
                     subscriberLabel(*addressee, config.values().subscriber(*addressee).phoneNumber));
    // The SMS cell changes only when the line carried SMS characters; an empty field 3 leaves it
    // as it was.
    if (smsReceived)
        grid.setCell(row, ReactionGrid::SmsColumn, smsText);
}

void decodeSubscriberRecord(Configuration &config, int number, const QString &line)
{
    if (!isWithin(number, 1, SubscriberCount))
        return;
    // Field order on the wire: the options come second.
    constexpr std::array<QString Subscriber::*, 5> fields{&Subscriber::phoneNumber, &Subscriber::options,
                                                          &Subscriber::clipSeconds, &Subscriber::pauseSeconds,
                                                          &Subscriber::repeatCount};
    // Fields the line lacks stay empty, and characters past the fifth field are dropped.
    Subscriber received;
    for (const auto field : fields)
        (received.*field).clear();
    walkFields(line, [&](qsizetype field, QChar c) {
        if (field < qsizetype(fields.size()))
            (received.*fields[field]).append(c);
    });
    // The subscriber is replaced whole.
    config.edit([&](ModuleConfig &values) { values.subscriber(number) = received; });
}

void decodePinRecord(Configuration &config, const QString &line)
{
    // In "PIN\t1234" this takes "1234"; a shorter line gives a shorter PIN.
    config.edit([&](ModuleConfig &values) { values.simPin = line.mid(4, 4); });
}

// The three characters from index 11.
QString moduleErrorCode(const QString &line) { return line.mid(11, 3); }

ModuleConfig heldByModule(const ModuleConfig &settings)
{
    QStringList records;
    for (int number = 1; number <= SubscriberCount; ++number)
        records << encodeSubscriberRecord(settings, number);
    for (int row = 1; row <= ReactionRowCount; ++row) {
        // Reaction rows are included only when isSent().
        if (settings.reaction(row).isSent())
            records << encodeReactionRecord(settings, row);
    }
    for (int slot = 1; slot <= TestTimeCount; ++slot)
        records << encodeTestTimeRecord(settings, slot);
    // "O02\t1" loses its first four characters, so its value becomes field 8 of the O01 line,
    // which ChoiceFields maps to in5AllDay.
    records << encodeSpecialRecord1(settings) + Tab + encodeSpecialRecord2(settings).mid(4)
            << pinCommand(settings.simPin);
    for (QString &record : records)
        record = decodeWireText(encodeWireText(record));
    // A read starts from the defaults, which a new configuration holds.
    Configuration held;
    applySettingsRecords(held, records);
    return held.values();
}

ComparedSettings settingsSide(const ModuleConfig &settings)
{
    // The settings, paired with what the module would hold after receiving them.
    return ComparedSettings::fromSettings(settings, heldByModule(settings));
}

ComparedSettings sentSide(const ModuleConfig &sent)
{
    return ComparedSettings::sentByProgramming(sent, heldByModule(sent));
}

} // namespace velmaro
