#pragma once

#include <QString>

namespace velmaro {

// The GSM signal reading as the signal window shows it: the reply's leading
// number divided by the divisor of setup.txt, with up to 15 significant
// digits and a decimal comma. A divisor of 0 shows "0".
QString formatSignalValue(const QString &reply, int signalScale);

} // namespace velmaro
