#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace velmaro {

// The lowest, highest and average of a run of signal values.
struct SignalSpan {
    int count = 0;  // 0: no reading, the other fields mean nothing
    double lowest = 0;
    double highest = 0;
    double average = 0;
};

struct SignalReading {
    QDateTime time;
    double value = 0;  // as the bar shows it: the reading over the divisor
    int mark = 0;      // the number of the mark dropped at this reading, 0 none
};

// One mark and the readings it closes: those after the previous mark, up to
// and including its own.
struct SignalMark {
    int number = 0;
    QDateTime time;
    SignalSpan span;
};

// The signal readings of one watch, oldest first, with the marks an installer
// drops at antenna positions ("1", "2", ...). Shared by the signal window and
// velmaro-cli.
class SignalReadings {
public:
    void add(const QDateTime &time, double value);
    // A mark needs a reading of its own: none since the previous mark, no mark.
    bool canMark() const;
    // Drops the next mark at the latest reading; its number, or 0 when canMark() is false.
    int mark();

    const QList<SignalReading> &readings() const { return m_readings; }
    bool isEmpty() const { return m_readings.isEmpty(); }
    // Readings at or after start.
    SignalSpan since(const QDateTime &start) const;
    QList<SignalMark> marks() const;
    // The readings after the last mark (all of them without marks).
    SignalSpan afterLastMark() const;

    // "czas,wartość,znacznik" and a row per reading: ISO local time, the
    // value as the window writes it, the mark's number or nothing.
    QByteArray csv() const;

private:
    SignalSpan spanOf(qsizetype first, qsizetype end) const;
    qsizetype lastMarkEnd() const;

    QList<SignalReading> m_readings;
    int m_marks = 0;
};

// A value as the statistics show it: two decimals and a decimal comma.
QString signalStatisticText(double value);

} // namespace velmaro
