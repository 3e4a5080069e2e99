#pragma once

#include <QByteArray>

// Entry points shared by the libFuzzer targets and the regression suite that
// replays every stored input: each must survive any bytes, and returns false
// when a property that must hold for every input does not.
namespace velmaro::fuzz {

// Saving what was loaded and loading that again saves the same file.
bool settingsFile(const QByteArray &bytes);
// Writing back what was read and reading that again gives the same values
// (an address holding a double quote excepted).
bool setupFile(const QByteArray &bytes);
bool helpTexts(const QByteArray &bytes);
// The first byte chooses the module operation whose steps the answers walk
// through; the rest arrives from the port.
bool receivedBytes(const QByteArray &bytes);

} // namespace velmaro::fuzz
