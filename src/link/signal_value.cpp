#include "signal_value.h"

#include "config/values.h"

namespace velmaro {

QString formatSignalValue(const QString &reply, int signalScale)
{
    // Guards the division. A leading number of 155 with scale 10 gives 15.5, shown as "15,5".
    if (signalScale == 0)
        return QStringLiteral("0");
    const double value = leadingNumber(reply) / signalScale;
    return QString::number(value, 'g', 15).replace(u'.', u',');
}

} // namespace velmaro
