#pragma once

#include "module_line.h"
#include "played_series.h"
#include "responder.h"

#include <QStringList>

#include <optional>

namespace velmaro {

struct EmulatorOptions
{
    int port = 0;
    Module::Settings module;
    Faults faults;
    ModuleLine::Timing timing;
    PlayedSeries::Plan series;
    QString logPath;
};

// Reads the command line; prints the help or the error and gives nothing back
// when the emulator should not run. exitCode tells how to end then.
std::optional<EmulatorOptions> parseOptions(const QStringList &arguments, int *exitCode);

} // namespace velmaro
