/*
 * Helpers behind the subscriber label and the rule for sending a reaction row.
 */
#include "module_config.h"

#include "values.h"

#include <QRegularExpression>

namespace velmaro {

QString subscriberLabel(int number, const QString &phoneNumber)
{
    return QStringLiteral("Ab") + QString::number(number) + u':' + phoneNumber;
}

bool ReactionEntry::isSent() const
{
    // A plain signed decimal with optional blanks, e.g. " -1.5 ", is not sent when leadingNumber
    // gives at most 0; any other text is sent.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    return !(number.match(reactionCode).hasMatch() && leadingNumber(reactionCode) <= 0);
}

} // namespace velmaro
