/*
 * Starts the emulator: opens the log, the pseudo-terminal and the port link in that order,
 * stopping with a message at the first failure, then builds the module, responder and line,
 * announces the slave path and serves the line until a stop signal.
 */
#include "module_line.h"
#include "options.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

using namespace velmaro;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    int exitCode = 0;
    const std::optional<EmulatorOptions> options = parseOptions(application.arguments(), &exitCode);
    // The exit code returned here is the one parseOptions left.
    if (!options)
        return exitCode;

    // A reader of stdout that has gone must not end the emulator before it removes its link.
    std::signal(SIGPIPE, SIG_IGN);
    const StopSignals stop;
    EventLog log;
    PseudoTerminal terminal;
    PortLink link;
    QString error;
    if (!log.open(options->logPath, &error) || !terminal.open(&error)
        || !link.create(options->port, terminal.slavePath(), &error)) {
        std::fprintf(stderr, "velmaro-emu: %s\n", qPrintable(error));
        return 1;
    }

    Module module(options->module);
    PlayedSeries series(module, options->module, options->series);
    Responder responder(module, options->faults);
    ModuleLine line(terminal, link, module, responder, log, options->timing, series);
    std::printf("velmaro-emu: port %d ready at %s\n", options->port, qPrintable(terminal.slavePath()));
    if (series.isPlayed())
        std::printf("velmaro-emu: module 1 on the line\n");
    // Flushed so that a reader of piped stdout sees the ready line before serving begins.
    std::fflush(stdout);
    line.run(stop);
    return 0;
}
