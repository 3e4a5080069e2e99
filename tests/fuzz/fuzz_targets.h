#pragma once

#include <QByteArray>

// Entry points shared by the libFuzzer targets and the regression suite that
// replays every stored input: each must survive any bytes.
namespace velmaro::fuzz {

void settingsFile(const QByteArray &bytes);
void setupFile(const QByteArray &bytes);
void helpTexts(const QByteArray &bytes);
// The first byte chooses the operation kind; the rest arrives from the port.
void receivedBytes(const QByteArray &bytes);

} // namespace velmaro::fuzz
