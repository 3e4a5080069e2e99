/*
 * Turns the raw lines of one module answer into a verdict for the step that waits for it, and
 * routes a settings read's record lines to their decoders. judgeAnswer decodes every line, lets
 * any NOK or ERR line decide first, then hands the lines to the checker the expectation picks: a
 * bare OK, one awaited line before OK, or the collection of settings records. isSettingsRecord and
 * applySettingsRecords use the same tagNumber and isPinRecord tests, so each record the read keeps
 * matches one decoder.
 */
#include "answer.h"

#include "records.h"

#include "config/configuration.h"

#include <QSet>
#include <algorithm>
#include <functional>
#include <optional>

namespace velmaro {

namespace {

using Verdict = AnswerJudgement::Verdict;

constexpr int SignalReadingLength = 5;

// The number of a tag such as "E07": exactly two ASCII digits after the letter.
std::optional<int> tagNumber(const QString &line, QChar letter, int last)
{
    // Too short or another first letter means no tag; longer lines pass, since only the first
    // three characters are read.
    if (line.size() < 3 || line.at(0) != letter)
        return std::nullopt;
    const QChar tens = line.at(1);
    const QChar units = line.at(2);
    if (tens < u'0' || tens > u'9' || units < u'0' || units > u'9')
        return std::nullopt;
    const int number = (tens.unicode() - u'0') * 10 + (units.unicode() - u'0');
    // With last 64, "E07" gives 0*10+7 = 7, while "E00" and "E65" fall outside 1..last and give
    // nullopt.
    if (number < 1 || number > last)
        return std::nullopt;
    return number;
}

bool isPinRecord(const QString &line)
{
    return line.startsWith(u"PIN");
}

AnswerJudgement outOfStep(const QString &what)
{
    return {Verdict::OutOfStep, what, {}, 0};
}

// A record that comes twice means the answer mixes two reads, or the line
// garbled a tag: neither copy can be trusted.
AnswerJudgement settingsRead(const QStringList &lines)
{
    // Only a repeated tag changes the verdict, so a read with no records at all is still
    // SettingsRead, with recordsMissing equal to SettingsRecordCount.
    AnswerJudgement judgement{Verdict::SettingsRead, {}, {}, 0};
    QSet<QString> tags;
    for (const QString &line : lines) {
        if (!isSettingsRecord(line))
            continue;
        // Records are told apart by their first three characters, so two PIN lines with different
        // values still count as a repeat.
        const QString tag = line.left(3);
        if (tags.contains(tag))
            return {Verdict::Damaged, tag, {}, 0};
        tags.insert(tag);
        judgement.records << line;
    }
    // A PIN record adds to tags but is given back here, so it never lowers the missing count:
    // three tags read, one of them PIN, gives SettingsRecordCount - 3 + 1.
    judgement.recordsMissing = SettingsRecordCount - int(tags.size()) + (tags.contains(QStringLiteral("PIN")) ? 1 : 0);
    return judgement;
}

// The lines in front of an exactly "OK" closing line, empty ones aside;
// nullopt when the closing line is not exactly "OK".
std::optional<QStringList> linesBeforeOk(const QStringList &lines)
{
    if (lines.isEmpty() || lines.last() != u"OK")
        return std::nullopt;
    QStringList before = lines.first(lines.size() - 1);
    // Removes null and empty lines alike, as QString() compares equal to an empty string.
    before.removeAll(QString());
    return before;
}

AnswerJudgement acknowledgement(const QStringList &lines, Verdict verdict)
{
    const std::optional<QStringList> before = linesBeforeOk(lines);
    // One message covers both a missing closing OK and extra lines before it.
    if (!before || !before->isEmpty())
        return outOfStep(QStringLiteral("zamiast samego „OK” przyszły inne wiersze"));
    return {verdict, {}, {}, 0};
}

// The one line the step waits for, in front of "OK".
AnswerJudgement singleLine(const QStringList &lines, const std::function<bool(const QString &)> &fits,
                           Verdict verdict, const QString &missing, const QString &more)
{
    const std::optional<QStringList> before = linesBeforeOk(lines);
    if (!before)
        return outOfStep(QStringLiteral("odpowiedź nie kończy się samym „OK”"));
    // A missing fitting line is reported before extra lines: for ClockLine, ["x","OK"] gives the
    // missing text, ["x","20…","OK"] the more text.
    if (std::none_of(before->begin(), before->end(), fits))
        return outOfStep(missing);
    if (before->size() > 1)
        return outOfStep(more);
    return {verdict, before->first(), {}, 0};
}

} // namespace

AnswerJudgement judgeAnswer(Expectation expectation, const QList<QByteArray> &received)
{
    QStringList lines;
    for (const QByteArray &line : received)
        lines << decodeWireText(line);
    // Checked over every line before the expectation, so a refusal or error wins even when the
    // answer closes with OK.
    for (const QString &line : lines) {
        if (line.startsWith(u"NOK"))
            return {Verdict::Refused, {}, {}, 0};
        if (line.startsWith(u"ERR"))
            return {Verdict::ModuleError, moduleErrorCode(line), {}, 0};
    }
    switch (expectation) {
    case Expectation::Acknowledgement:
        return acknowledgement(lines, Verdict::Acknowledged);
    case Expectation::Confirmation:
        return acknowledgement(lines, Verdict::Confirmed);
    case Expectation::Settings:
        return settingsRead(lines);
    case Expectation::ClockLine:
        return singleLine(
            lines, [](const QString &line) { return line.startsWith(u"20"); }, Verdict::ClockRead,
            QStringLiteral("brak wiersza z datą i czasem"), QStringLiteral("przed datą i czasem przyszły inne wiersze"));
    case Expectation::SignalReading:
        return singleLine(
            lines, [](const QString &line) { return line.size() == SignalReadingLength; }, Verdict::SignalRead,
            QStringLiteral("brak odczytu sygnału"), QStringLiteral("przed odczytem sygnału przyszły inne wiersze"));
    }
    return {};
}

bool isSettingsRecord(const QString &line)
{
    const QStringView tag = QStringView(line).left(3);
    return tag == u"O01" || isPinRecord(line) || tagNumber(line, u'A', SubscriberCount)
        || tagNumber(line, u'E', ReactionRowCount) || tagNumber(line, u'T', TestTimeCount);
}

bool hasPinRecord(const QStringList &records)
{
    return std::any_of(records.begin(), records.end(), isPinRecord);
}

void applySettingsRecords(Configuration &configuration, const QStringList &records)
{
    for (const QString &line : records) {
        // The tests match isSettingsRecord's, so each line that passed it reaches one decoder; a
        // line fitting none is passed over.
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
