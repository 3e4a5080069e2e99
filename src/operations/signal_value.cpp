/*
 * Turns a poll reply into the shown value: the reply's leading number over the divisor, guarded
 * against a divisor of 0, written with a decimal comma.
 */
#include "signal_value.h"

#include "config/values.h"

namespace velmaro {

QString formatSignalValue(const QString &reply, int signalScale)
{
    return signalValueText(signalValue(reply, signalScale));
}

double signalValue(const QString &reply, int signalScale)
{
    return signalScale == 0 ? 0.0 : leadingNumber(reply) / signalScale;
}

QString signalValueText(double value)
{
    return QString::number(value, 'g', 15).replace(u'.', u',');
}

} // namespace velmaro
