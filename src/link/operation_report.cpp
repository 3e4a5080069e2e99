/*
 * Turns the module's clock fields into a QDateTime by fixed character positions, returning an
 * invalid QDateTime when a field has the wrong length, is not a number, or is no real date or
 * time.
 */
#include "operation_report.h"

namespace velmaro {

// By position, as the module's fields are read: "2009/03/05", "08:04:09".
QDateTime ModuleClock::dateTime() const
{
    const auto number = [](const QString &text, qsizetype from, qsizetype length) {
        bool ok = false;
        const int value = text.mid(from, length).toInt(&ok);
        return ok ? value : -1;
    };
    // "2009/03/05" gives year 2009 from positions 0 to 3, month 3 from 5 to 6, day 5 from 8 to 9;
    // the separators are not checked.
    if (date.size() != 10 || time.size() != 8)
        return {};
    const int year = number(date, 0, 4);
    const QDate day(year, number(date, 5, 2), number(date, 8, 2));
    const QTime clock(number(time, 0, 2), number(time, 3, 2), number(time, 6, 2));
    // A field that is no number becomes -1, which QTime and the month and day reject, but -1 is a
    // valid year to QDate, hence the separate year check.
    if (year < 1 || !day.isValid() || !clock.isValid())
        return {};
    return QDateTime(day, clock);
}

} // namespace velmaro
