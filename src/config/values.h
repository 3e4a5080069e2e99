#pragma once

#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>

namespace velmaro {

// The number at the start of a text after leading blanks: optional sign,
// digits, optionally a decimal point and more digits. 0 when there is none,
// so no conversion of a stored or received text ever fails. A number too
// large for a double counts as the largest double of its sign.
double leadingNumber(QStringView text);

// leadingNumber of a text that grows one character at a time. The work per
// character is bounded, so a decoder can follow a record character by
// character however long the record is.
class LeadingNumberScanner {
public:
    void append(QChar c);
    // False once the number has ended: later characters change nothing.
    bool accepts() const { return m_part != Part::Ended; }
    double value() const;

private:
    enum class Part { Blanks, Integer, Fraction, Ended };
    void appendDigit(QChar digit);

    Part m_part = Part::Blanks;
    bool m_negative = false;
    QString m_integer;   // significant digits only: leading zeros are dropped
    QString m_fraction;
    mutable std::optional<double> m_value;
};

// Shortest decimal form of leadingNumber(text): "05" -> "5", " 61 " -> "61".
QString plainDecimal(QStringView text);

// The nearest whole number (ties to even), when it lies within min..max.
// Nothing outside the range is ever converted, so huge values are safe.
std::optional<int> wholeNumberWithin(double value, int min, int max);

// What a typed number field and its spinner obey: a typed value above
// cutAbove becomes cutAbove; the spinner follows the text only within its range.
struct NumberFieldRule {
    int cutAbove;
    int spinMin;
    int spinMax;

    // The text itself, or the limit as text when its number lies above it.
    QString cut(const QString &typed) const;
    // The spinner position the text moves the spinner to, if any.
    std::optional<int> spinnerFor(QStringView text) const;
    std::optional<int> spinnerAt(double number) const;
};

inline constexpr NumberFieldRule ClipSecondsRule{60, 0, 60};
inline constexpr NumberFieldRule PauseSecondsRule{60, 0, 60};
inline constexpr NumberFieldRule RepeatCountRule{60, 1, 60};
inline constexpr NumberFieldRule SpecialNumberRule{255, 1, 255};

// A number field and its spinner, which follow each other both ways.
struct LinkedNumber {
    NumberFieldRule rule;
    QString text;
    int spinner;

    // A text typed or set: cut above the limit; when that moves the spinner,
    // the field then shows the spinner's plain value ("007" becomes "7").
    void type(const QString &typed);
    // The spinner moved: the field shows its value.
    void step(int value);
    // The text was changed in place and its number is already known: apply
    // the same rule as type(). True when the text was replaced.
    bool settle(double number);
};

// A check box takes 0, 1 and 2 (greyed).
bool isCheckValue(int value);
// A list takes -1 (nothing selected) up to count - 1.
bool isListIndex(int value, int count);

// "HH:MM:SS" or "HH:MM", 24-hour; nullopt when the text is not a time of day.
std::optional<QTime> parseTimeOfDay(QStringView text);
// Always "HH:MM:SS".
QString formatTimeOfDay(QTime time);

} // namespace velmaro
