/*
 * Turns the raw lines of one module answer into a verdict for the caller's expectation. The bytes
 * are decoded first, and a line starting "NOK" or "ERR" anywhere in the answer outranks whatever
 * was expected. The result carries the records of a settings read and a count of tags still
 * missing, the clock line, or the signal reading. isSettingsRecord and applySettingsRecords use
 * the same tag rules to pick record lines and route each one to the configuration decoder for its
 * number.
 */
#include "answer.h"

#include "records.h"

#include "config/configuration.h"

#include <QSet>
#include <optional>

namespace velmaro {

namespace {

using Verdict = AnswerJudgement::Verdict;

constexpr int SignalReadingLength = 5;

// The number of a tag such as "E07": exactly two ASCII digits after the letter.
std::optional<int> tagNumber(const QString &line, QChar letter, int last)
{
    // For example, "E07" with last 64 gives 7, while "E00", "E65", "E7x" or "e07" give nothing.
    if (line.size() < 3 || line.at(0) != letter)
        return std::nullopt;
    const QChar tens = line.at(1);
    const QChar units = line.at(2);
    if (tens < u'0' || tens > u'9' || units < u'0' || units > u'9')
        return std::nullopt;
    // Digits are checked above, so a line such as "T08" works out to 0*10 + 8 = 8.
    const int number = (tens.unicode() - u'0') * 10 + (units.unicode() - u'0');
    if (number < 1 || number > last)
        return std::nullopt;
    return number;
}

bool isPinRecord(const QString &line)
{
    return line.startsWith(u"PIN");
}

AnswerJudgement settingsRead(const QStringList &lines, bool countsMissing)
{
    AnswerJudgement judgement{Verdict::SettingsRead, {}, {}, 0};
    QSet<QString> tags;
    for (const QString &line : lines) {
        if (!isSettingsRecord(line))
            continue;
        judgement.records << line;
        // PIN lines are kept as records but have no tag, since they are not among the
        // SettingsRecordCount lines.
        if (!isPinRecord(line))
            tags.insert(line.left(3));
    }
    // Tags are counted once each, so a duplicated "E05" does not hide a missing "E06". A full read
    // with all 81 distinct tags gives 0.
    judgement.recordsMissing = countsMissing ? SettingsRecordCount - int(tags.size()) : 0;
    return judgement;
}

AnswerJudgement clockRead(const QStringList &lines)
{
    for (const QString &line : lines) {
        // The first line starting "20" is taken as the clock line, and any later ones are ignored.
        if (line.startsWith(u"20"))
            return {Verdict::ClockRead, line, {}, 0};
    }
    // Without a clock line the clock read ends as a read of the settings does.
    return settingsRead({}, false);
}

AnswerJudgement signalRead(const QStringList &lines)
{
    QString reading;
    // The last line, the closing "OK", is never examined. If several lines have five characters,
    // the last one wins; if none do, the reading is empty.
    for (qsizetype n = 0; n + 1 < lines.size(); ++n) {
        if (lines[n].size() == SignalReadingLength)
            reading = lines[n];
    }
    return {Verdict::SignalRead, reading, {}, 0};
}

} // namespace

AnswerJudgement judgeAnswer(Expectation expectation, const QList<QByteArray> &received)
{
    QStringList lines;
    for (const QByteArray &line : received)
        lines << decodeWireText(line);
    // A refusal or error is checked in arrival order across all lines, so the first "NOK" or "ERR"
    // decides, wherever it appears.
    for (const QString &line : lines) {
        if (line.startsWith(u"NOK"))
            return {Verdict::Refused, {}, {}, 0};
        if (line.startsWith(u"ERR"))
            return {Verdict::ModuleError, moduleErrorCode(line), {}, 0};
    }
    switch (expectation) {
    case Expectation::Acknowledgement:
        return {Verdict::Acknowledged, {}, {}, 0};
    case Expectation::Confirmation:
        return {Verdict::Confirmed, {}, {}, 0};
    case Expectation::Settings:
        return settingsRead(lines, true);
    case Expectation::ClockLine:
        return clockRead(lines);
    case Expectation::SignalReading:
        return signalRead(lines);
    }
    return {};
}

bool isSettingsRecord(const QString &line)
{
    const QStringView tag = QStringView(line).left(3);
    // "O01" matches on its tag alone, and any line starting "PIN" counts; A, E and T lines need a
    // number within their range.
    return tag == u"O01" || isPinRecord(line) || tagNumber(line, u'A', SubscriberCount)
        || tagNumber(line, u'E', ReactionRowCount) || tagNumber(line, u'T', TestTimeCount);
}

void applySettingsRecords(Configuration &configuration, const QStringList &records)
{
    for (const QString &line : records) {
        if (line.startsWith(u"O01"))
            decodeSpecialRecord(configuration, line);
        else if (isPinRecord(line))
            decodePinRecord(configuration, line);
        else if (const auto subscriber = tagNumber(line, u'A', SubscriberCount))
            decodeSubscriberRecord(configuration, *subscriber, line);
        else if (const auto row = tagNumber(line, u'E', ReactionRowCount))
            decodeReactionRecord(configuration, *row, line);
        else if (const auto slot = tagNumber(line, u'T', TestTimeCount))
            decodeTestTimeRecord(configuration, *slot, line);
    }
}

} // namespace velmaro
