/*
 * Takes CR, LF and TAB out of the input and always accepts what remains.
 */
#include "single_line_validator.h"

namespace velmaro {

namespace {

bool breaksLine(QChar c) { return c == u'\r' || c == u'\n' || c == u'\t'; }

} // namespace

QValidator::State SingleLineValidator::validate(QString &input, int &position) const
{
    // Walks backwards so that a removal does not shift any character still to be checked. For
    // example, "ab\ncd" with the cursor at 5 becomes "abcd" with the cursor at 4.
    for (qsizetype i = input.size() - 1; i >= 0; --i) {
        if (breaksLine(input.at(i))) {
            input.remove(i, 1);
            if (i < position)
                --position;
        }
    }
    return Acceptable;
}

} // namespace velmaro
