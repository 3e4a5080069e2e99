/*
 * Parses the number at the start of a text with a small state machine that moves from blanks
 * through sign and integer digits to fraction digits and then stops, fed one character at a time.
 * It keeps only the digits that can still change a double and caches the converted value until
 * another digit arrives. leadingNumber drives the scanner over a whole text, and plainDecimal,
 * NumberFieldRule and LinkedNumber build on that result to clip typed values and keep a field and
 * its spinner in step. Range checks for check boxes and lists and time-of-day parsing and
 * formatting sit beside them.
 */
#include "values.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace velmaro {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Digits beyond these cannot change a double: more integer digits than the
// largest double has overflow anyway, and later fraction digits lie far
// below its precision.
constexpr qsizetype MaximumIntegerDigits = std::numeric_limits<double>::max_exponent10 + 2;
// Fraction digits past this many are dropped without changing the stored integer part.
constexpr qsizetype MaximumFractionDigits = 400;

} // namespace

// A sign is taken only before the first digit, so a second sign ends the number: " -12.5x" gives
// -12.5, "+-3" gives 0, and "-.5" gives -0.5 because a point may follow the sign directly.
void LeadingNumberScanner::append(QChar c)
{
    switch (m_part) {
    case Part::Blanks:
        if (isBlank(c))
            return;
        if (c == u'+' || c == u'-') {
            m_negative = c == u'-';
            m_part = Part::Integer;
            return;
        }
        // Any other first character falls through to Integer, where a non-digit other than '.'
        // ends the number with no digits, so the value is 0.
        m_part = Part::Integer;
        [[fallthrough]];
    case Part::Integer:
        if (isDigit(c))
            appendDigit(c);
        else if (c == u'.')
            m_part = Part::Fraction;
        else
            m_part = Part::Ended;
        return;
    case Part::Fraction:
        if (isDigit(c))
            appendDigit(c);
        else
            m_part = Part::Ended;
        return;
    case Part::Ended:
        return;
    }
}

void LeadingNumberScanner::appendDigit(QChar digit)
{
    QString &digits = m_part == Part::Integer ? m_integer : m_fraction;
    const qsizetype limit = m_part == Part::Integer ? MaximumIntegerDigits : MaximumFractionDigits;
    // With leading zeros skipped, "007" stores "7" and the limit counts only significant digits.
    if (digits.size() >= limit || (m_part == Part::Integer && digits.isEmpty() && digit == u'0'))
        return;
    digits.append(digit);
    // A new digit drops the cached value, so value() converts again.
    m_value.reset();
}

double LeadingNumberScanner::value() const
{
    if (!m_value) {
        // A missing integer part becomes "0", and a '0' is appended so that "5." reads as "5.0"; a
        // lone "-" gives "-0.0", which the zero test below turns into 0.
        const QString number = (m_negative ? QStringLiteral("-") : QString())
            + (m_integer.isEmpty() ? QStringLiteral("0") : m_integer) + u'.' + m_fraction + u'0';
        const double value = number.toDouble();
        // Too many integer digits overflow to infinity, which is clamped to the largest finite
        // double of the same sign.
        if (std::isinf(value))
            m_value = m_negative ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
        else
            m_value = value == 0 ? 0.0 : value;  // no negative zero
    }
    return *m_value;
}

double leadingNumber(QStringView text)
{
    LeadingNumberScanner scanner;
    // The loop stops once the number has ended, so a long tail after it is never read.
    for (qsizetype i = 0; i < text.size() && scanner.accepts(); ++i)
        scanner.append(text[i]);
    return scanner.value();
}

QString plainDecimal(QStringView text)
{
    const double value = leadingNumber(text);
    // "1e3" gives "1", because the scan stops at 'e'.
    return value == 0 ? QStringLiteral("0") : QString::number(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<int> wholeNumberWithin(double value, int min, int max)
{
    const double rounded = std::nearbyint(value);
    // The negated test also fails for NaN, so NaN gives nullopt, and nothing outside the range
    // reaches the int conversion.
    if (!(rounded >= min && rounded <= max))
        return std::nullopt;
    return static_cast<int>(rounded);
}

QString NumberFieldRule::cut(const QString &typed) const
{
    // With cutAbove 60, "75" becomes "60", while "-5" and "abc" stay as typed.
    return leadingNumber(typed) > cutAbove ? QString::number(cutAbove) : typed;
}

std::optional<int> NumberFieldRule::spinnerFor(QStringView text) const
{
    return spinnerAt(leadingNumber(text));
}

std::optional<int> NumberFieldRule::spinnerAt(double number) const
{
    return wholeNumberWithin(number, spinMin, spinMax);
}

void LinkedNumber::type(const QString &typed)
{
    text = typed;
    settle(leadingNumber(text));
}

void LinkedNumber::step(int value)
{
    spinner = value;
    text = QString::number(value);
}

// With ClipSecondsRule and the spinner at 5, "90" becomes "60" and the spinner 60, and "007" moves
// the spinner to 7 and the text to "7". With RepeatCountRule, "0" leaves both the spinner and the
// text unchanged, since 0 lies below spinMin.
bool LinkedNumber::settle(double number)
{
    bool replaced = false;
    if (number > rule.cutAbove) {
        text = QString::number(rule.cutAbove);
        number = rule.cutAbove;
        replaced = true;
    }
    const auto position = rule.spinnerAt(number);
    // When the spinner already stands at the number, the text stays as typed, so "007" stays "007"
    // if the spinner shows 7.
    if (position && *position != spinner) {
        step(*position);
        replaced = true;
    }
    return replaced;
}

bool isCheckValue(int value) { return value >= 0 && value <= 2; }

bool isListIndex(int value, int count) { return value >= -1 && value < count; }

std::optional<QTime> parseTimeOfDay(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    // The formats are tried in order; the ones without seconds give a time with 0 seconds, and "H"
    // also takes one-digit hours such as "7:05".
    for (const auto *format : {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm"}) {
        const QTime time = QTime::fromString(trimmed, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

QString formatTimeOfDay(QTime time) { return time.toString(QStringLiteral("HH:mm:ss")); }

} // namespace velmaro
