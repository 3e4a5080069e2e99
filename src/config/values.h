#pragma once

#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>

namespace velmaro {

// The number at the start of a text after leading blanks: optional sign,
// digits, optionally a decimal point and more digits. 0 when there is none,
// so no conversion of a stored or received text ever fails.
double leadingNumber(QStringView text);

// Shortest decimal form of leadingNumber(text): "05" -> "5", " 61 " -> "61".
QString plainDecimal(QStringView text);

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
