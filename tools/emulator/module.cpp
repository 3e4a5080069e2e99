#include "module.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmaro {

namespace {

const QByteArray ok = "OK";
const QByteArray refused = "NOK";

QByteArray numberedTag(char letter, int number)
{
    return letter + QByteArray::number(number).rightJustified(2, '0');
}

// The records of a settings read, in the order the module sends them
// ("O01" and "PIN" follow them).
const QList<QByteArray> &readOrderTags()
{
    static const QList<QByteArray> tags = [] {
        QList<QByteArray> list;
        for (int n = 1; n <= 8; ++n)
            list << numberedTag('A', n);
        for (int n = 1; n <= 64; ++n)
            list << numberedTag('E', n);
        for (int n = 1; n <= 8; ++n)
            list << numberedTag('T', n);
        return list;
    }();
    return tags;
}

bool isRecordTag(const QByteArray &tag)
{
    return tag == "O01" || tag == "O02" || readOrderTags().contains(tag);
}

// What a cleared module holds for each record.
QByteArray clearedRecord(const QByteArray &tag)
{
    switch (tag.at(0)) {
    case 'A':
        return tag + "\t+48\t00000000\t30\t30\t3";
    case 'E':
        return tag + "\t0\t0\t0\t";
    case 'T':
        return tag + "\t00:60";
    }
    return tag == "O01" ? "O01\t0\t1\t0\t0\t1\t20\t30\t30" : "O02\t0";
}

// The record with its last character changed: a digit to the next one,
// anything else to "#".
QByteArray garbled(QByteArray record)
{
    char &last = record[record.size() - 1];
    last = last >= '0' && last <= '9' ? char('0' + (last - '0' + 1) % 10) : '#';
    return record;
}

// The reaction record with its one-digit reaction code (second field) as two digits.
QByteArray withTwoDigitReaction(const QByteArray &record)
{
    QList<QByteArray> fields = record.split('\t');
    if (fields.size() > 2 && fields[2].size() == 1 && fields[2].at(0) >= '0' && fields[2].at(0) <= '9')
        fields[2].prepend('0');
    return fields.join('\t');
}

} // namespace

Module::Module(Settings settings, Clock clock)
    : settings(std::move(settings))
    , clock(std::move(clock))
    , walkedSignal(this->settings.signal)
    , signalWalk(this->settings.signalWalkSeed.value_or(1))
{
}

QDateTime Module::systemClock()
{
    // Local wall-clock time held as UTC, so that offsets never cross a DST change.
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time(), Qt::UTC);
}

QByteArray Module::errorLine(const QByteArray &code)
{
    // The code sits at characters 12 to 14, where the tool reads it.
    return "ERR code = " + code;
}

void Module::endSession()
{
    authorised = false;
}

QList<QByteArray> Module::answer(const QByteArray &command)
{
    if (command.startsWith("pass ")) {
        authorised = !settings.refusePasswords && command.mid(5) == settings.password;
        return {authorised ? ok : refused};
    }
    if (command == "U")
        return {clockLine(), ok};
    if (command == "g")
        return {signalLine(), ok};
    if (!authorised)
        return {refused};
    return answerAuthorised(command);
}

QList<QByteArray> Module::answerAuthorised(const QByteArray &command)
{
    if (command == "CLEAR") {
        records.clear();
        return {ok};
    }
    if (command == "GET")
        return settingsLines() << ok;
    if (command.startsWith("Spass ")) {
        settings.password = command.mid(6);
        return {ok};
    }
    if (command == "PIN" || command.startsWith("PIN\t")) {
        settings.pin = command.mid(4);
        return {ok};
    }
    if (command.startsWith("D ")) {
        if (setClock(command))
            return {ok};
        return {errorLine(malformedClockCode), ok};
    }
    const QByteArray tag = command.left(3);
    if (isRecordTag(tag) && (command.size() == 3 || command.at(3) == '\t')) {
        if (!settings.forgottenRecords.contains(tag))
            records.insert(tag, settings.garbledRecords.contains(tag) ? garbled(command) : command);
        return {ok};
    }
    return {errorLine(unknownCommandCode), ok};
}

QList<QByteArray> Module::settingsLines() const
{
    QList<QByteArray> lines;
    for (const QByteArray &tag : readOrderTags())
        lines << (settings.twoDigitReactions && tag.startsWith('E') ? withTwoDigitReaction(record(tag)) : record(tag));
    // Special functions come back as one line: the eight fields of "O01"
    // followed by the one field of "O02".
    lines << record("O01") + '\t' + record("O02").mid(4);
    // A module that was never given a PIN has none to report.
    if (!settings.pin.isEmpty())
        lines << "PIN\t" + settings.pin;
    return lines;
}

QByteArray Module::record(const QByteArray &tag) const
{
    return records.value(tag, clearedRecord(tag));
}

QByteArray Module::clockLine() const
{
    if (!settings.clockLine.isEmpty())
        return settings.clockLine;
    return clock().addSecs(clockOffsetSeconds).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")).toLatin1();
}

QByteArray Module::signalLine()
{
    return QByteArray::number(nextSignal()).rightJustified(2, '0') + ",00";
}

int Module::nextSignal()
{
    if (!settings.signalList.isEmpty())
        return settings.signalList.at(signalPlayed++ % settings.signalList.size());
    if (settings.signalWalkSeed) {
        // The engine's own output, not a distribution: the same on every library.
        const int step = int(signalWalk() % 5) - 2;
        walkedSignal = std::clamp(walkedSignal + step, 0, 31);
    }
    return settings.signalWalkSeed ? walkedSignal : settings.signal;
}

bool Module::setClock(const QByteArray &command)
{
    static const QRegularExpression layout(
        QStringLiteral(R"(^D (\d{4})/(\d{1,2})/(\d{1,2}) (\d{1,2}):(\d{1,2}):(\d{1,2})$)"));
    const QRegularExpressionMatch match = layout.match(QString::fromLatin1(command));
    if (!match.hasMatch())
        return false;
    const auto part = [&match](int n) { return match.captured(n).toInt(); };
    const QDate date(part(1), part(2), part(3));
    const QTime time(part(4), part(5), part(6));
    // The clock line must keep beginning with "20": the tool recognises it by that.
    if (!date.isValid() || !time.isValid() || date.year() < 2000 || date.year() > 2099)
        return false;
    clockOffsetSeconds = clock().secsTo(QDateTime(date, time, Qt::UTC));
    return true;
}

} // namespace velmaro
