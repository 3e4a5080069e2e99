#pragma once

#include <QString>

#include <optional>

namespace velmaro {

// --help (-h) and --version (-v), looked for before any application object is
// made, so that they need no display and write nothing but standard output.
// The exit code (0) when one was answered, nothing otherwise.
std::optional<int> answerInformationOption(int argc, char *argv[], const char *program, const QString &help);

} // namespace velmaro
