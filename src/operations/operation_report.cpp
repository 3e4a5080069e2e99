/*
 * Reads the module's clock fields by fixed character positions into a QDateTime, once
 * isRealClockLine accepts the date and time joined by a space; otherwise it returns an invalid
 * QDateTime.
 */
#include "operation_report.h"

#include "line/records.h"

namespace velmaro {

// By position, as the module's fields are read: "2009/03/05", "08:04:09".
QDateTime ModuleClock::dateTime() const
{
    if (!isRealClockLine(date + u' ' + time))
        return {};
    const auto number = [](const QString &text, qsizetype from, qsizetype length) { return text.mid(from, length).toInt(); };
    return QDateTime(QDate(number(date, 0, 4), number(date, 5, 2), number(date, 8, 2)),
                     QTime(number(time, 0, 2), number(time, 3, 2), number(time, 6, 2)));
}

} // namespace velmaro
