/*
 * Picks the Polish form of a noun that follows a count, by the last one and two digits of the
 * count's magnitude, and builds "count noun" text; negative counts take their magnitude's form.
 */
#include "polish_plural.h"

#include <cstdlib>

namespace velmaro {

QString nounAfter(qint64 count, const NounForms &forms)
{
    const qint64 magnitude = std::llabs(count);
    if (magnitude == 1)
        return forms.one;
    // Example: 22 gives units 2 and tens 22, so "few"; 12 gives units 2 but tens 12, so "many"; 0,
    // 5 and 111 give "many".
    const qint64 units = magnitude % 10;
    const qint64 tens = magnitude % 100;
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        return forms.few;
    return forms.many;
}

QString counted(qint64 count, const NounForms &forms)
{
    return QString::number(count) + u' ' + nounAfter(count, forms);
}

NounForms characterForms()
{
    return {QStringLiteral("znak"), QStringLiteral("znaki"), QStringLiteral("znaków")};
}

NounForms dayForms()
{
    return {QStringLiteral("dzień"), QStringLiteral("dni"), QStringLiteral("dni")};
}

} // namespace velmaro
