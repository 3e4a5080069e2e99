/*
 * Keeps one watch's readings in arrival order, each with the mark number dropped at it or 0, and
 * reduces ranges of them to count, lowest, highest and average. Marks split the list: a mark's
 * span runs from just after the previous marked reading through its own. spanOf does all the
 * arithmetic, and lastMarkEnd finds where the unmarked tail begins.
 */
#include "signal_readings.h"

#include "config/text_files.h"
#include "signal_value.h"

#include <algorithm>

namespace velmaro {

void SignalReadings::add(const QDateTime &time, double value)
{
    m_readings.append({time, value, 0});
}

bool SignalReadings::canMark() const
{
    // With readings 0..4 and a mark on index 2, lastMarkEnd is 3, so 3 < 5 allows a mark. An empty
    // list gives 0 < 0 and refuses one.
    return lastMarkEnd() < m_readings.size();
}

int SignalReadings::mark()
{
    if (!canMark())
        return 0;
    m_readings.last().mark = ++m_marks;
    return m_marks;
}

SignalSpan SignalReadings::since(const QDateTime &start) const
{
    // Binary search on time, which holds only while readings were added in ascending time; first
    // is the earliest reading not before start.
    const auto first = std::lower_bound(m_readings.cbegin(), m_readings.cend(), start,
                                        [](const SignalReading &reading, const QDateTime &time) { return reading.time < time; });
    return spanOf(first - m_readings.cbegin(), m_readings.size());
}

QList<SignalMark> SignalReadings::marks() const
{
    QList<SignalMark> marks;
    qsizetype first = 0;
    for (qsizetype index = 0; index < m_readings.size(); ++index) {
        const SignalReading &reading = m_readings.at(index);
        if (reading.mark == 0)
            continue;
        // With marks on indices 1 and 4, the spans are [0,2) and [2,5).
        marks.append({reading.mark, reading.time, spanOf(first, index + 1)});
        first = index + 1;
    }
    return marks;
}

SignalSpan SignalReadings::afterLastMark() const
{
    return spanOf(lastMarkEnd(), m_readings.size());
}

QByteArray SignalReadings::csv() const
{
    QByteArray csv = QStringLiteral("czas,wartość,znacznik\r\n").toUtf8();
    for (const SignalReading &reading : m_readings) {
        csv += csvField(reading.time.toString(Qt::ISODate)) + ',' + csvField(signalValueText(reading.value)) + ','
            + (reading.mark ? QByteArray::number(reading.mark) : QByteArray()) + "\r\n";
    }
    return csv;
}

SignalSpan SignalReadings::spanOf(qsizetype first, qsizetype end) const
{
    SignalSpan span;
    double sum = 0;
    for (qsizetype index = first; index < end; ++index) {
        const double value = m_readings.at(index).value;
        // The first value seeds both extremes, so the span's defaults of 0 never win.
        span.lowest = span.count ? std::min(span.lowest, value) : value;
        span.highest = span.count ? std::max(span.highest, value) : value;
        sum += value;
        ++span.count;
    }
    if (span.count)
        span.average = sum / span.count;
    return span;
}

qsizetype SignalReadings::lastMarkEnd() const
{
    // Returns one past the last marked index, or 0 when no reading carries a mark.
    for (qsizetype index = m_readings.size(); index > 0; --index) {
        if (m_readings.at(index - 1).mark)
            return index;
    }
    return 0;
}

QString signalStatisticText(double value)
{
    return QString::number(value, 'f', 2).replace(u'.', u',');
}

} // namespace velmaro
