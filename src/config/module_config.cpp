#include "module_config.h"

namespace velmaro {

QString subscriberLabel(int number, const QString &phoneNumber)
{
    return QStringLiteral("Ab") + QString::number(number) + u':' + phoneNumber;
}

} // namespace velmaro
