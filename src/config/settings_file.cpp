/*
 * Reads and writes the settings file, a fixed run of LineCount lines. The lines hold the password,
 * the PIN, the test times, the special functions, the subscribers and then the reaction rows.
 * applySettings resets a Configuration and feeds it the lines as if typed into the editor's
 * controls; LoadNotes gathers a finding for each value not taken as the file says. encodeSettings
 * writes the same lines in the same order, and savingLosses tells beforehand what a save would
 * change. sniffSettingsFile and whyNotWholeSettings judge whether content looks like a whole
 * settings file.
 */
#include "settings_file.h"

#include "code_tables.h"
#include "configuration.h"
#include "settings_fields.h"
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
// A phone number shorter than this is not written as it stands: encodeSettings writes
// ShortPhoneNumberForm instead, and savingLosses warns of it.
constexpr qsizetype ShortestKeptPhoneNumber = 7;
// What the file holds in place of a shorter number.
const QString ShortPhoneNumberForm = QStringLiteral("+48");

const QString Extension = QStringLiteral(".ust");

// Check boxes and lists of lines 19..23 with the values their controls take.
struct ChoiceLine {
    int line;
    // The SpecialFunctions member the line loads into and saves from, so loading and encoding walk
    // the same table.
    int SpecialFunctions::*member;
    int lowest;
    int highest;
    const QString &caption;
};
const std::array<ChoiceLine, 5> ChoiceLines{{
    {19, &SpecialFunctions::in8Mode, -1, 2, FieldName::In8Mode},
    {20, &SpecialFunctions::in7Delayed, 0, 2, FieldName::In7Delayed},
    {21, &SpecialFunctions::in6AllDay, 0, 2, FieldName::In6AllDay},
    {22, &SpecialFunctions::loudMode, 0, 2, FieldName::LoudMode},
    {23, &SpecialFunctions::out3Mode, -1, 1, FieldName::Out3Mode},
}};
constexpr int FirstTestEnabledLine = 3;
constexpr int FirstTestTimeLine = 11;
constexpr int LastChoiceLine = 23;
constexpr int FirstSpecialNumberLine = 24;
struct SpecialNumberLine {
    Configuration::SpecialNumber field;
    const QString &caption;
};
const std::array<SpecialNumberLine, 3> SpecialNumberLines{{
    {Configuration::SpecialNumber::Out2Time, FieldName::Out2Time},
    {Configuration::SpecialNumber::Out3Time, FieldName::Out3Time},
    {Configuration::SpecialNumber::MaxEventsPerHour, FieldName::MaxEventsPerHour},
}};

// A blank in front unless negative, and one after: " 0 ", "-1 ".
QString numberForm(int value)
{
    return (value < 0 ? QString() : QStringLiteral(" ")) + QString::number(value) + u' ';
}

QString timeForm(const QString &time)
{
    const auto parsed = parseTimeOfDay(time);
    // A time that parses is written in the formatTimeOfDay form, anything else as stored.
    return parsed ? formatTimeOfDay(*parsed) : time;
}

const QString FileField = FieldName::settingsFile();

bool isWholeNumberText(const QString &text)
{
    // A whole number with an optional sign and surrounding whitespace: " -1 " matches, while "1.5"
    // and blank text do not.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    return number.match(text).hasMatch();
}

bool isBlank(const QString &text) { return text.trimmed().isEmpty(); }

// The lines of a file, as far as the size bound; a line the file does not
// have reads as nothing.
class Lines {
public:
    // Only the first MaximumTextFileBytes bytes are decoded; m_overSize records that the content
    // went beyond them, which readSettingsFile makes visible by reading one byte more.
    explicit Lines(const QByteArray &content)
        : m_decoded(decodeTextFile(content.left(MaximumTextFileBytes))), m_lines(splitLines(m_decoded.text)),
          m_overSize(content.size() > MaximumTextFileBytes)
    {
    }
    const DecodedText &decoded() const { return m_decoded; }
    const QStringList &all() const { return m_lines; }
    bool overSize() const { return m_overSize; }
    std::optional<QString> text(int line) const
    {
        // Lines are numbered from 1; a line past the end yields nullopt, so callers keep the value
        // already there.
        return line <= m_lines.size() ? std::optional<QString>(m_lines[line - 1]) : std::nullopt;
    }
    // What the control takes from the line: its number, rounded, if the
    // control accepts it.
    std::optional<int> controlValue(int line, int lowest, int highest) const
    {
        const auto value = text(line);
        // Nullopt when the line is missing or its leading number falls outside lowest..highest,
        // e.g. "3" on a line taking -1..2.
        return value ? wholeNumberWithin(leadingNumber(*value), lowest, highest) : std::nullopt;
    }

private:
    DecodedText m_decoded;
    QStringList m_lines;
    bool m_overSize;
};

// What the loader did not take as the file says it: each a finding that
// names the line, the value found and the value used instead.
class LoadNotes {
public:
    void replaced(Finding::Severity severity, const QString &field, int line, const QString &found,
                  const QString &why, const QString &used)
    {
        // Every finding names the line, the quoted text found, the reason and the quoted value
        // kept in its place.
        m_findings.append({severity, field,
                           QStringLiteral("wiersz %1: %2 %3; zostanie użyte %4.")
                               .arg(line).arg(quoted(found), why, quoted(used))});
    }
    void replaced(const QString &field, int line, const QString &found, const QString &why, const QString &used)
    {
        replaced(Finding::Severity::Error, field, line, found, why, used);
    }
    void aboutFile(Finding::Severity severity, const QString &explanation)
    {
        m_findings.append({severity, FileField, explanation});
    }
    // A check box or list line: its whole number within the control's range.
    void controlLine(const Lines &lines, const QString &field, int line, int lowest, int highest, int used)
    {
        const auto text = lines.text(line);
        // A missing line is not noted: the default simply stays.
        if (!text)
            return;
        // Text that is no whole number and a number out of range get separate reasons; used is the
        // value the control kept, passed in after the assignment.
        if (!isWholeNumberText(*text))
            replaced(field, line, *text, QStringLiteral("nie jest liczbą całkowitą"), QString::number(used));
        else if (!wholeNumberWithin(leadingNumber(*text), lowest, highest))
            replaced(field, line, *text, QStringLiteral("jest poza zakresem %1..%2").arg(lowest).arg(highest),
                     QString::number(used));
    }
    // A number field the editor cut or filled in.
    void numberLine(const Lines &lines, const QString &field, int line, const QString &used, int cutAbove)
    {
        const auto text = lines.text(line);
        // Nothing is noted when the line equals the stored text or reads as the same whole number,
        // so "05" against "5" passes silently.
        if (!text || *text == used || (isWholeNumberText(*text) && leadingNumber(*text) == leadingNumber(used)))
            return;
        // The reason is picked in order: blank first, then a leading number above cutAbove, and
        // otherwise not a number at all.
        const QString why = isBlank(*text) ? QStringLiteral("jest puste")
                          : leadingNumber(*text) > cutAbove ? QStringLiteral("przekracza %1").arg(cutAbove)
                                                           : QStringLiteral("nie jest liczbą");
        replaced(field, line, *text, why, used);
    }
    QList<Finding> findings() const { return m_findings; }

private:
    QList<Finding> m_findings;
};

// What reading the file as a whole changes: its code page, lines after the
// settings, a size past the bound.
void noteFileAsRead(const Lines &lines, LoadNotes &notes)
{
    const DecodedText &decoded = lines.decoded();
    // Only characters at or above 0x80 differ between UTF-8 and Windows-1250, so ASCII-only UTF-8
    // content gets no warning.
    const bool beyondAscii = std::any_of(decoded.text.begin(), decoded.text.end(), [](QChar c) { return c.unicode() >= 0x80; });
    if (decoded.encoding == TextEncoding::Utf8 && beyondAscii) {
        // When the text fits Windows-1250 the warning ends there; otherwise it adds that a save
        // writes the characters outside that code page as question marks.
        const bool fitsCodePage = fitsWindows1250(decoded.text);
        notes.aboutFile(Finding::Severity::Warning,
                        QStringLiteral("Plik jest zapisany w UTF-8 (np. przez Notatnik) i tak został odczytany; "
                                       "program zapisuje pliki w Windows-1250")
                            + (fitsCodePage ? QStringLiteral(".")
                                            : QStringLiteral(", a znaki spoza tej strony kodowej zapisze jako „?”.")));
    } else if (decoded.encoding != TextEncoding::Utf8 && decoded.byteOrderMark) {
        // A byte order mark on content that did not decode as UTF-8 means it was read as
        // Windows-1250 instead.
        notes.aboutFile(Finding::Severity::Warning,
                        QStringLiteral("Plik zaczyna się znacznikiem UTF-8, ale nie jest poprawnym UTF-8: "
                                       "odczytano go jako Windows-1250."));
    }
    const QStringList extra = lines.all().mid(LineCount);
    const auto firstFilled = std::find_if(extra.begin(), extra.end(), [](const QString &line) { return !isBlank(line); });
    // Lines past LineCount are ignored when loading, and a warning comes only if one of them holds
    // something. It reports how many extra lines there are and quotes the first filled one, cut to
    // QuotedCharacters. The first filled line's number counts from LineCount + 1, so the third
    // extra line is LineCount + 3.
    if (firstFilled != extra.end())
        notes.aboutFile(Finding::Severity::Warning,
                        QStringLiteral("Po wierszu %1 plik ma jeszcze wierszy: %2 (wiersz %3: %4); program je pomija.")
                            .arg(LineCount).arg(extra.size())
                            .arg(LineCount + 1 + (firstFilled - extra.begin())).arg(quoted(firstFilled->left(QuotedCharacters))));
    if (lines.overSize())
        notes.aboutFile(Finding::Severity::Error,
                        QStringLiteral("Plik ma ponad %1 MiB; program czyta tylko jego początek.")
                            .arg(MaximumTextFileBytes / (1024 * 1024)));
}

void applyTestTimeLines(ModuleConfig &values, const Lines &lines, LoadNotes &notes)
{
    for (int slot = 0; slot < TestTimeCount; ++slot) {
        TestTime &test = values.testTimes[slot];
        const QString field = FieldName::testTime(slot + 1);
        const int enabledLine = FirstTestEnabledLine + slot;
        // Enable lines take 0..2; a missing or unusable line keeps the previous value, which
        // controlLine then reports as the one used.
        test.enabled = lines.controlValue(enabledLine, 0, 2).value_or(test.enabled);
        notes.controlLine(lines, field, enabledLine, 0, 2, test.enabled);
        const int timeLine = FirstTestTimeLine + slot;
        const auto text = lines.text(timeLine);
        if (!text)
            continue;
        // A parsed time is stored in the normal form; a line that is no time leaves the previous
        // time in place.
        if (const auto time = parseTimeOfDay(*text)) {
            test.time = formatTimeOfDay(*time);
            continue;
        }
        // At the time left in its place, an enabled test would be sent at midnight.
        notes.replaced(test.enabled == 1 ? Finding::Severity::Error : Finding::Severity::Warning, field, timeLine,
                       *text, QStringLiteral("nie jest godziną (GG:MM:SS)"), test.time);
    }
}

// Lines 1..26, as if typed into their controls.
void applyBasicLines(Configuration &config, const Lines &lines, LoadNotes &notes)
{
    config.edit([&](ModuleConfig &values) {
        // Password and PIN are taken as they stand, with no check here.
        values.modulePassword = lines.text(1).value_or(values.modulePassword);
        values.simPin = lines.text(2).value_or(values.simPin);
        applyTestTimeLines(values, lines, notes);
        for (const ChoiceLine &choice : ChoiceLines) {
            int &field = values.special.*choice.member;
            field = lines.controlValue(choice.line, choice.lowest, choice.highest).value_or(field);
            notes.controlLine(lines, FieldName::special(choice.caption), choice.line, choice.lowest, choice.highest, field);
        }
    });
    for (int k = 0; k < int(SpecialNumberLines.size()); ++k) {
        const SpecialNumberLine &number = SpecialNumberLines[k];
        const int line = FirstSpecialNumberLine + k;
        // typeSpecialNumber runs outside the edit, so the configuration applies its own rules for
        // the field; the note then compares the line with the text that was kept.
        if (const auto text = lines.text(line))
            config.typeSpecialNumber(number.field, *text);
        notes.numberLine(lines, FieldName::special(number.caption), line, config.specialNumber(number.field).text,
                         SpecialNumberRule.cutAbove);
    }
}

constexpr std::array<QString Subscriber::*, 5> SubscriberLineOrder{&Subscriber::phoneNumber, &Subscriber::options,
                                                                    &Subscriber::clipSeconds, &Subscriber::pauseSeconds,
                                                                    &Subscriber::repeatCount};

// Line of member k of subscriber n: subscriber 1's phone number, k 0, is on FirstSubscriberLine.
int subscriberLine(int n, int k) { return FirstSubscriberLine + SettingsFileLinesPerSubscriber * (n - 1) + k; }

// Lines 27..66 go into the subscribers as they stand.
void applySubscriberLines(Configuration &config, const Lines &lines)
{
    config.edit([&](ModuleConfig &values) {
        for (int n = 1; n <= SubscriberCount; ++n) {
            for (int k = 0; k < int(SubscriberLineOrder.size()); ++k) {
                QString &field = values.subscriber(n).*SubscriberLineOrder[k];
                // Subscriber lines are taken as they stand; only what the editor shows afterwards
                // is checked, in noteShownSubscribers.
                field = lines.text(subscriberLine(n, k)).value_or(field);
            }
        }
    });
}

// The subscribers the editor showed took their numbers as typed: cut to
// 60, an empty field filled in.
void noteShownSubscribers(const Configuration &config, const Lines &lines, LoadNotes &notes)
{
    struct NumberField {
        int k;
        const QString &caption;
    };
    // These indexes pick clipSeconds, pauseSeconds and repeatCount from SubscriberLineOrder; all
    // three are measured against ClipSecondsRule's bound.
    const std::array<NumberField, 3> numbers{{{2, FieldName::ClipSeconds},
                                              {3, FieldName::PauseSeconds},
                                              {4, FieldName::RepeatCount}}};
    // Only subscribers 1 and 2 are checked, the two that applySettings shows.
    for (const int n : {1, 2}) {
        for (const NumberField &number : numbers)
            notes.numberLine(lines, FieldName::subscriber(n, number.caption), subscriberLine(n, number.k),
                             config.values().subscriber(n).*SubscriberLineOrder[number.k], ClipSecondsRule.cutAbove);
    }
}

// Lines 3..23 hold numbers, and the test times among them something of a
// time: a file of any other text does not, however many lines it has.
bool hasSettingsShape(const QStringList &lines)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    // Each of these lines must match: test time lines need only a colon, the others a whole
    // number. The caller makes sure there are more than LastChoiceLine lines before calling.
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

// A code line that holds no number at all reads as 0.
void noteCodeLine(LoadNotes &notes, const QString &field, int line, const QString &text, const QString &used)
{
    // A blank line counts as 0 without a note; only text that is something other than a number is
    // noted.
    if (!isBlank(text) && !isWholeNumberText(text))
        notes.replaced(field, line, text, QStringLiteral("nie jest liczbą"), used);
}

// Lines 67..322: codes in plain decimal, cells by the loader's own rules.
LoadedRow loadedRow(const ModuleConfig &values, const Lines &lines, int row, LoadNotes &notes)
{
    const int first = FirstReactionLine + SettingsFileLinesPerReactionRow * (row - 1);
    LoadedRow loaded;
    if (const auto event = lines.text(first)) {
        // A known event code is stored in its list's own number form, with its caption as the
        // cell.
        if (const auto position = EventList::positionOfCode(leadingNumber(*event))) {
            loaded.entry.eventCode = QString::number(EventList::codeAt(*position));
            loaded.cells[0] = EventList::captionAt(*position);
        } else if (leadingNumber(*event) != 0) {
            notes.replaced(FieldName::reaction(row, FieldName::Event), first, *event,
                           QStringLiteral("nie jest kodem zdarzenia"), loaded.entry.eventCode);
        } else {
            noteCodeLine(notes, FieldName::reaction(row, FieldName::Event), first, *event, loaded.entry.eventCode);
        }
    }
    if (const auto reaction = lines.text(first + 1)) {
        // Reaction codes are stored as plain decimals even when no caption fits, in which case the
        // cell stays empty.
        loaded.entry.reactionCode = plainDecimal(*reaction);
        loaded.cells[1] = ReactionList::cellCaption(*reaction).value_or(QString());
        noteCodeLine(notes, FieldName::reaction(row, FieldName::Reaction), first + 1, *reaction,
                     loaded.entry.reactionCode);
    }
    if (const auto subscriber = lines.text(first + 2)) {
        loaded.entry.subscriberNo = plainDecimal(*subscriber);
        noteCodeLine(notes, FieldName::reaction(row, FieldName::Addressee), first + 2, *subscriber,
                     loaded.entry.subscriberNo);
        const double number = leadingNumber(*subscriber);
        // The label is shown only for an exact whole number within range: "2" labels subscriber 2,
        // while "2.5" leaves the cell empty though the code is kept.
        if (const auto n = wholeNumberWithin(number, 1, SubscriberCount); n && *n == number)
            loaded.cells[2] = subscriberLabel(*n, values.subscriber(*n).phoneNumber);
    }
    if (const auto sms = lines.text(first + 3)) {
        loaded.entry.smsText = *sms;
        loaded.cells[3] = *sms;
    }
    return loaded;
}

void applyReactionLines(Configuration &config, const Lines &lines, LoadNotes &notes)
{
    std::array<LoadedRow, ReactionRowCount> rows;
    // All rows are read before any is written; the subscribers are already loaded, so addressee
    // labels use the file's phone numbers.
    for (int row = 1; row <= ReactionRowCount; ++row)
        rows[row - 1] = loadedRow(config.values(), lines, row, notes);

    // One edit writes every row's entry.
    config.edit([&](ModuleConfig &values) {
        for (int row = 1; row <= ReactionRowCount; ++row)
            values.reaction(row) = rows[row - 1].entry;
    });
    ReactionGrid &grid = config.grid();
    // The grid's cells are then set within one bulk change, columns 1 to 4 from each row's cells.
    grid.beginBulkChange();
    for (int row = 1; row <= ReactionRowCount; ++row) {
        for (int column = ReactionGrid::EventColumn; column <= ReactionGrid::SmsColumn; ++column)
            grid.setCell(row, column, rows[row - 1].cells[column - 1]);
    }
    grid.endBulkChange();
}

// A line that holds a text as the model holds it, not a number or a code.
struct TextLine {
    int line;
    QString field;
    QString value;
};

// Lists the lines written as text exactly as held, so savingLosses can check each one against
// Windows-1250.
QList<TextLine> textLines(const ModuleConfig &config)
{
    QList<TextLine> lines{{1, FieldName::modulePassword(), config.modulePassword},
                          {2, FieldName::simPin(), config.simPin},
                          {FirstSpecialNumberLine, FieldName::special(FieldName::Out2Time), config.special.out2Time},
                          {FirstSpecialNumberLine + 1, FieldName::special(FieldName::Out3Time), config.special.out3Time},
                          {FirstSpecialNumberLine + 2, FieldName::special(FieldName::MaxEventsPerHour),
                           config.special.maxEventsPerHour}};
    // Captions in the order of SubscriberLineOrder, with the options line named by Control.
    const std::array<const QString *, 5> captions{&FieldName::PhoneNumber, &FieldName::Control, &FieldName::ClipSeconds,
                                                  &FieldName::PauseSeconds, &FieldName::RepeatCount};
    for (int n = 1; n <= SubscriberCount; ++n) {
        for (int k = 0; k < int(SubscriberLineOrder.size()); ++k)
            lines.append({subscriberLine(n, k), FieldName::subscriber(n, *captions[k]),
                          config.subscriber(n).*SubscriberLineOrder[k]});
    }
    // The +3 picks the SMS line, the fourth of each row.
    for (int row = 1; row <= ReactionRowCount; ++row)
        lines.append({FirstReactionLine + SettingsFileLinesPerReactionRow * (row - 1) + 3,
                      FieldName::reaction(row, FieldName::SmsText), config.reaction(row).smsText});
    return lines;
}

bool keepsPhoneNumber(const QString &phoneNumber) { return phoneNumber.size() >= ShortestKeptPhoneNumber; }

} // namespace

QList<Finding> savingLosses(const ModuleConfig &config)
{
    LoadNotes notes;
    for (const TextLine &text : textLines(config)) {
        // The value shown as used is the text after a round trip through Windows-1250, as a save
        // would write it.
        if (!fitsWindows1250(text.value))
            notes.replaced(Finding::Severity::Warning, text.field, text.line, text.value,
                           QStringLiteral("ma znaki, których nie ma w Windows-1250"),
                           fromWindows1250(toWindows1250(text.value)));
    }
    for (int n = 1; n <= SubscriberCount; ++n) {
        const QString &phoneNumber = config.subscriber(n).phoneNumber;
        // An empty field and the default lose nothing.
        if (!keepsPhoneNumber(phoneNumber) && !isBlank(phoneNumber) && phoneNumber != ShortPhoneNumberForm)
            notes.replaced(FieldName::subscriber(n, FieldName::PhoneNumber), subscriberLine(n, 0), phoneNumber,
                           QStringLiteral("ma mniej niż %1 znaków, plik takiego numeru nie przechowuje")
                               .arg(ShortestKeptPhoneNumber),
                           ShortPhoneNumberForm);
    }
    return notes.findings();
}

QString settingsFilePath(const QString &chosenPath)
{
    const bool hasExtension = chosenPath.endsWith(Extension, Qt::CaseInsensitive);
    // A ".ust" in any case is cut before ".ust" is added again: "plik.UST" gives "plik.ust", and
    // "plik" gives "plik.ust".
    return chosenPath.left(chosenPath.size() - (hasExtension ? Extension.size() : 0)) + Extension;
}

QByteArray encodeSettings(const ModuleConfig &config)
{
    // Lines go out in the loader's order: password, PIN, enables, times, choices, special numbers,
    // subscribers, then reactions.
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
        lines << (keepsPhoneNumber(subscriber.phoneNumber) ? subscriber.phoneNumber : ShortPhoneNumberForm) << subscriber.options
              << subscriber.clipSeconds << subscriber.pauseSeconds << subscriber.repeatCount;
    }
    for (const ReactionEntry &entry : config.reactions)
        lines << entry.eventCode << entry.reactionCode << entry.subscriberNo << entry.smsText;
    Q_ASSERT(lines.size() == LineCount);
    return encodeLines(lines);
}

FileWrite saveSettingsFile(const ModuleConfig &config, const QString &chosenPath)
{
    return writeFileAtomically(settingsFilePath(chosenPath), encodeSettings(config));
}

QList<Finding> applySettings(Configuration &config, const QByteArray &content)
{
    const Lines lines(content);
    LoadNotes notes;
    // File-wide notes come first, so they head the findings.
    noteFileAsRead(lines, notes);
    // Reset first, so lines the content lacks leave defaults rather than the previous settings.
    config.resetToDefaults();
    applyBasicLines(config, lines, notes);
    applySubscriberLines(config, lines);
    // The editor shows tab 2 and then tab 1, and stores what they show.
    config.showSubscriber(2);
    config.showSubscriber(1);
    noteShownSubscribers(config, lines, notes);
    // Reactions come last because their addressee cells are labelled with the subscribers' loaded
    // phone numbers.
    applyReactionLines(config, lines, notes);
    return notes.findings();
}

std::optional<QByteArray> readSettingsFile(const QString &path)
{
    // One byte past the bound tells that the file went on.
    return readFileStart(path, MaximumTextFileBytes + 1);
}

QList<Finding> sniffSettingsFile(const QByteArray &content)
{
    const QString &field = FileField;
    QList<Finding> findings;
    const auto isBinary = [](char byte) {
        const auto value = static_cast<unsigned char>(byte);
        // Control bytes other than tab, CR and LF, and also DEL, count as not text.
        return (value < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || value == 0x7f;
    };
    if (std::any_of(content.begin(), content.end(), isBinary))
        findings.append({Finding::Severity::Error, field,
                         QStringLiteral("Zawiera bajty, których nie ma w pliku tekstowym (np. NUL).")});
    const QStringList lines = Lines(content).all();
    const bool lastLineEnded = content.endsWith('\r') || content.endsWith('\n');
    // Too few lines, or exactly LineCount without a final line end, means the last line may be
    // cut; the count reported leaves out an unended last line.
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
    // About the password too: an override may send a long one, never a file of other text.
    if (hasErrors(checkModulePassword(password)) || password.size() > LongestModulePassword)
        findings.append({Finding::Severity::Error, FieldName::modulePassword(),
                         QStringLiteral("Pierwszy wiersz %1 nie może być hasłem modułu.")
                             .arg(quoted(password.left(QuotedCharacters)))});
    return findings;
}

QStringList whyNotWholeSettings(const QByteArray &content)
{
    QStringList reasons;
    for (const Finding &finding : sniffSettingsFile(content)) {
        // Only file-level errors count; findings about single fields, the password's included, do
        // not make the file less than whole.
        if (finding.field == FileField && finding.severity == Finding::Severity::Error)
            reasons << finding.explanation;
    }
    const Lines lines(content);
    const QStringList extra = lines.all().mid(LineCount);
    // When the content is over the bound, only that reason is given, not the one about extra
    // lines.
    if (lines.overSize())
        reasons << QStringLiteral("Plik ma ponad %1 MiB.").arg(MaximumTextFileBytes / (1024 * 1024));
    else if (!std::all_of(extra.begin(), extra.end(), isBlank))
        reasons << QStringLiteral("Ma więcej wierszy niż %1.").arg(LineCount);
    return reasons;
}

bool loadSettingsFile(Configuration &config, const QString &path)
{
    // False only when the file cannot be read; the loader's findings are not returned.
    const auto content = readSettingsFile(path);
    if (!content)
        return false;
    applySettings(config, *content);
    return true;
}

} // namespace velmaro
