#pragma once

#include <QString>

namespace velmaro {

// From the end of one signal poll to the start of the next, in the window and in velmaro-cli.
inline constexpr int SignalPollIntervalMs = 2000;

// The GSM signal reading as the signal window shows it: the reply's leading
// number divided by the divisor of setup.txt, with up to 15 significant
// digits and a decimal comma. A divisor of 0 shows "0".
QString formatSignalValue(const QString &reply, int signalScale);
// The value of a reply over the divisor (0 for a divisor of 0).
double signalValue(const QString &reply, int signalScale);
// A value written as the window shows it.
QString signalValueText(double value);

} // namespace velmaro
