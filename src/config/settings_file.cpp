#include "settings_file.h"

#include "code_tables.h"
#include "configuration.h"
#include "text_files.h"
#include "values.h"

#include <QRegularExpression>
#include <array>

namespace velmaro {

namespace {

constexpr int LineCount = SettingsFileLineCount;
// How much of a first line a finding quotes.
constexpr int QuotedCharacters = 20;
constexpr int FirstSubscriberLine = SettingsFileHeadLines + 1;
constexpr int FirstReactionLine = FirstSubscriberLine + SettingsFileLinesPerSubscriber * SubscriberCount;
constexpr qsizetype ShortestKeptPhoneNumber = 7;

const QString Extension = QStringLiteral(".ust");

// Check boxes and lists of lines 19..23 with the values their controls take.
struct ChoiceLine {
    int line;
    int SpecialFunctions::*member;
    int lowest;
    int highest;
};
constexpr std::array<ChoiceLine, 5> ChoiceLines{{
    {19, &SpecialFunctions::in8Mode, -1, 2},
    {20, &SpecialFunctions::in7Delayed, 0, 2},
    {21, &SpecialFunctions::in6AllDay, 0, 2},
    {22, &SpecialFunctions::loudMode, 0, 2},
    {23, &SpecialFunctions::out3Mode, -1, 1},
}};
constexpr int FirstTestEnabledLine = 3;
constexpr int FirstTestTimeLine = 11;
constexpr int LastChoiceLine = 23;
constexpr int FirstSpecialNumberLine = 24;
constexpr std::array<Configuration::SpecialNumber, 3> SpecialNumberLines{
    Configuration::SpecialNumber::Out2Time, Configuration::SpecialNumber::Out3Time,
    Configuration::SpecialNumber::MaxEventsPerHour};

// A blank in front unless negative, and one after: " 0 ", "-1 ".
QString numberForm(int value)
{
    return (value < 0 ? QString() : QStringLiteral(" ")) + QString::number(value) + u' ';
}

QString timeForm(const QString &time)
{
    const auto parsed = parseTimeOfDay(time);
    return parsed ? formatTimeOfDay(*parsed) : time;
}

// The lines of a file; a line the file does not have reads as nothing.
class Lines {
public:
    explicit Lines(const QByteArray &content) : m_lines(splitLines(fromWindows1250(content))) {}
    std::optional<QString> text(int line) const
    {
        return line <= m_lines.size() ? std::optional<QString>(m_lines[line - 1]) : std::nullopt;
    }
    // What the control takes from the line: its number, rounded, if the
    // control accepts it.
    std::optional<int> controlValue(int line, int lowest, int highest) const
    {
        const auto value = text(line);
        return value ? wholeNumberWithin(leadingNumber(*value), lowest, highest) : std::nullopt;
    }

private:
    QStringList m_lines;
};

// Lines 1..26, as if typed into their controls.
void applyBasicLines(Configuration &config, const Lines &lines)
{
    config.edit([&](ModuleConfig &values) {
        values.modulePassword = lines.text(1).value_or(values.modulePassword);
        values.simPin = lines.text(2).value_or(values.simPin);
        for (int slot = 0; slot < TestTimeCount; ++slot) {
            TestTime &test = values.testTimes[slot];
            test.enabled = lines.controlValue(FirstTestEnabledLine + slot, 0, 2).value_or(test.enabled);
            if (const auto time = parseTimeOfDay(lines.text(FirstTestTimeLine + slot).value_or(QString())))
                test.time = formatTimeOfDay(*time);
        }
        for (const ChoiceLine &choice : ChoiceLines) {
            int &field = values.special.*choice.member;
            field = lines.controlValue(choice.line, choice.lowest, choice.highest).value_or(field);
        }
    });
    for (int k = 0; k < int(SpecialNumberLines.size()); ++k) {
        if (const auto text = lines.text(FirstSpecialNumberLine + k))
            config.typeSpecialNumber(SpecialNumberLines[k], *text);
    }
}

// Lines 27..66 go into the subscribers as they stand.
void applySubscriberLines(Configuration &config, const Lines &lines)
{
    constexpr std::array<QString Subscriber::*, 5> order{&Subscriber::phoneNumber, &Subscriber::options,
                                                         &Subscriber::clipSeconds, &Subscriber::pauseSeconds,
                                                         &Subscriber::repeatCount};
    config.edit([&](ModuleConfig &values) {
        for (int n = 1; n <= SubscriberCount; ++n) {
            for (int k = 0; k < int(order.size()); ++k) {
                QString &field = values.subscriber(n).*order[k];
                field = lines.text(FirstSubscriberLine + SettingsFileLinesPerSubscriber * (n - 1) + k).value_or(field);
            }
        }
    });
}

// Lines 3..23 hold numbers, and the test times among them something of a
// time: a file of any other text does not, however many lines it has.
bool hasSettingsShape(const QStringList &lines)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    for (int line = FirstTestEnabledLine; line <= LastChoiceLine; ++line) {
        const QString &text = lines[line - 1];
        const bool isTime = line >= FirstTestTimeLine && line < FirstTestTimeLine + TestTimeCount;
        if (isTime ? !text.contains(u':') : !number.match(text).hasMatch())
            return false;
    }
    return true;
}

struct LoadedRow {
    ReactionEntry entry;
    std::array<QString, 4> cells;  // columns 1..4; the reset left them empty
};

// Lines 67..322: codes in plain decimal, cells by the loader's own rules.
LoadedRow loadedRow(const ModuleConfig &values, const Lines &lines, int row)
{
    const int first = FirstReactionLine + SettingsFileLinesPerReactionRow * (row - 1);
    LoadedRow loaded;
    if (const auto event = lines.text(first)) {
        if (const auto position = EventList::positionOfCode(leadingNumber(*event))) {
            loaded.entry.eventCode = QString::number(EventList::codeAt(*position));
            loaded.cells[0] = EventList::captionAt(*position);
        }
    }
    if (const auto reaction = lines.text(first + 1)) {
        loaded.entry.reactionCode = plainDecimal(*reaction);
        loaded.cells[1] = ReactionList::cellCaption(*reaction).value_or(QString());
    }
    if (const auto subscriber = lines.text(first + 2)) {
        loaded.entry.subscriberNo = plainDecimal(*subscriber);
        const double number = leadingNumber(*subscriber);
        if (const auto n = wholeNumberWithin(number, 1, SubscriberCount); n && *n == number)
            loaded.cells[2] = subscriberLabel(*n, values.subscriber(*n).phoneNumber);
    }
    if (const auto sms = lines.text(first + 3)) {
        loaded.entry.smsText = *sms;
        loaded.cells[3] = *sms;
    }
    return loaded;
}

void applyReactionLines(Configuration &config, const Lines &lines)
{
    std::array<LoadedRow, ReactionRowCount> rows;
    for (int row = 1; row <= ReactionRowCount; ++row)
        rows[row - 1] = loadedRow(config.values(), lines, row);

    config.edit([&](ModuleConfig &values) {
        for (int row = 1; row <= ReactionRowCount; ++row)
            values.reaction(row) = rows[row - 1].entry;
    });
    ReactionGrid &grid = config.grid();
    grid.beginBulkChange();
    for (int row = 1; row <= ReactionRowCount; ++row) {
        for (int column = ReactionGrid::EventColumn; column <= ReactionGrid::SmsColumn; ++column)
            grid.setCell(row, column, rows[row - 1].cells[column - 1]);
    }
    grid.endBulkChange();
}

} // namespace

QString settingsFilePath(const QString &chosenPath)
{
    const bool hasExtension = chosenPath.endsWith(Extension, Qt::CaseInsensitive);
    return chosenPath.left(chosenPath.size() - (hasExtension ? Extension.size() : 0)) + Extension;
}

QByteArray encodeSettings(const ModuleConfig &config)
{
    QStringList lines{config.modulePassword, config.simPin};
    for (const TestTime &test : config.testTimes)
        lines.append(numberForm(test.enabled));
    for (const TestTime &test : config.testTimes)
        lines.append(timeForm(test.time));
    for (const ChoiceLine &choice : ChoiceLines)
        lines.append(numberForm(config.special.*choice.member));
    lines << config.special.out2Time << config.special.out3Time << config.special.maxEventsPerHour;
    for (const Subscriber &subscriber : config.subscribers) {
        // A number this short cannot be a whole telephone number.
        const bool kept = subscriber.phoneNumber.size() >= ShortestKeptPhoneNumber;
        lines << (kept ? subscriber.phoneNumber : QStringLiteral("+48")) << subscriber.options
              << subscriber.clipSeconds << subscriber.pauseSeconds << subscriber.repeatCount;
    }
    for (const ReactionEntry &entry : config.reactions)
        lines << entry.eventCode << entry.reactionCode << entry.subscriberNo << entry.smsText;
    Q_ASSERT(lines.size() == LineCount);
    return encodeLines(lines);
}

bool saveSettingsFile(const ModuleConfig &config, const QString &chosenPath)
{
    return writeFileAtomically(settingsFilePath(chosenPath), encodeSettings(config));
}

void applySettings(Configuration &config, const QByteArray &content)
{
    const Lines lines(content);
    config.resetToDefaults();
    applyBasicLines(config, lines);
    applySubscriberLines(config, lines);
    // The editor shows tab 2 and then tab 1, and stores what they show.
    config.showSubscriber(2);
    config.showSubscriber(1);
    applyReactionLines(config, lines);
}

std::optional<QByteArray> readSettingsFile(const QString &path)
{
    return readLeadingLines(path, LineCount + 1);
}

QList<Finding> sniffSettingsFile(const QByteArray &content)
{
    const QString field = QStringLiteral("Plik ustawień");
    QList<Finding> findings;
    const auto isBinary = [](char byte) {
        const auto value = static_cast<unsigned char>(byte);
        return (value < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || value == 0x7f;
    };
    if (std::any_of(content.begin(), content.end(), isBinary))
        findings.append({Finding::Severity::Error, field,
                         QStringLiteral("Zawiera bajty, których nie ma w pliku tekstowym (np. NUL).")});
    const QStringList lines = splitLines(fromWindows1250(content));
    const bool lastLineEnded = content.endsWith('\r') || content.endsWith('\n');
    if (lines.size() < LineCount || (lines.size() == LineCount && !lastLineEnded))
        findings.append({Finding::Severity::Error, field,
                         QStringLiteral("Pełnych wierszy: %1 zamiast %2 – plik jest ucięty albo to inny plik.")
                             .arg(lastLineEnded ? lines.size() : std::max<qsizetype>(0, lines.size() - 1))
                             .arg(LineCount)});
    if (lines.size() > LastChoiceLine && !hasSettingsShape(lines))
        findings.append({Finding::Severity::Error, field,
                         QStringLiteral("Wiersze %1–%2 nie mają postaci pliku ustawień (liczby i godziny testów).")
                             .arg(FirstTestEnabledLine).arg(LastChoiceLine)});
    const QString password = lines.value(0);
    if (hasErrors(checkModulePassword(password)) || password.size() > LongestModulePassword)
        findings.append({Finding::Severity::Error, field,
                         QStringLiteral("Pierwszy wiersz „%1” nie może być hasłem modułu.")
                             .arg(password.left(QuotedCharacters).simplified())});
    return findings;
}

bool loadSettingsFile(Configuration &config, const QString &path)
{
    const auto content = readSettingsFile(path);
    if (!content)
        return false;
    applySettings(config, *content);
    return true;
}

} // namespace velmaro
