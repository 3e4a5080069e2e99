#include "values.h"

#include <cmath>
#include <limits>

namespace velmaro {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

double leadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    bool ok = false;
    const double value = text.mid(start, i - start).toString().toDouble(&ok);
    return ok ? value : 0;
}

QString plainDecimal(QStringView text)
{
    const double value = leadingNumber(text);
    if (value == 0)
        return QStringLiteral("0");
    QString form = QString::number(value, 'f', 10);
    while (form.endsWith(u'0'))
        form.chop(1);
    if (form.endsWith(u'.'))
        form.chop(1);
    return form;
}

QString NumberFieldRule::cut(const QString &typed) const
{
    return leadingNumber(typed) > cutAbove ? QString::number(cutAbove) : typed;
}

std::optional<int> NumberFieldRule::spinnerFor(QStringView text) const
{
    const double rounded = std::nearbyint(leadingNumber(text));
    if (rounded < spinMin || rounded > spinMax)
        return std::nullopt;
    return static_cast<int>(rounded);
}

void LinkedNumber::type(const QString &typed)
{
    text = rule.cut(typed);
    const auto position = rule.spinnerFor(text);
    if (position && *position != spinner)
        step(*position);
}

void LinkedNumber::step(int value)
{
    spinner = value;
    text = QString::number(value);
}

bool isCheckValue(int value) { return value >= 0 && value <= 2; }

bool isListIndex(int value, int count) { return value >= -1 && value < count; }

std::optional<QTime> parseTimeOfDay(QStringView text)
{
    const QString trimmed = text.trimmed().toString();
    for (const auto *format : {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm"}) {
        const QTime time = QTime::fromString(trimmed, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

QString formatTimeOfDay(QTime time) { return time.toString(QStringLiteral("HH:mm:ss")); }

} // namespace velmaro
