#pragma once

#include "command.h"

namespace velmaro {

inline constexpr int ExitModuleFailure = 1;

// The module commands of velmaro-cli. Each takes "--port N" (default: the
// port of setup.txt) and, where the module asks for it, the access password
// from "--password", $VELMARO_PASSWORD or the terminal (an empty one is
// refused, exit 2). They run the same
// module operations as the window; what the window would show goes to
// standard error. Exit 130 when SIGINT, SIGTERM or SIGHUP cut it short (see
// Interruption). Exit 0 when the module confirmed, 1 when it refused,
// reported an error or did not answer, 2 on a usage, port or file error.

// program FILE: FILE loaded as a freshly started program loads it, then
// programmed into the module.
void programModuleFromFile(const QStringList &arguments, const Finish &finish);
// read FILE: the module's settings, saved as "Zapisz ustawienia jako..." saves.
void readModuleIntoFile(const QStringList &arguments, const Finish &finish);
// set-clock: the module's clock to the PC's date and time.
void setModuleClockNow(const QStringList &arguments, const Finish &finish);
// read-clock: the module's date and time.
void readModuleClockOnce(const QStringList &arguments, const Finish &finish);
// send-pin PIN
void sendSimPin(const QStringList &arguments, const Finish &finish);
// signal: one poll, its value printed as the signal window shows it; the
// reading as received and the divisor go to standard error. Without a divisor
// in setup.txt nothing is printed and the exit code is 2.
// signal --watch [--marks] [--count N] [--csv FILE]: polls every two seconds
// as the window does. On a terminal one line is redrawn in place (value, bar,
// lowest/average/highest so far); otherwise a line per reading (time, TAB,
// value). With --marks each Enter drops a numbered mark. The end (Ctrl+C:
// exit 130; after --count readings: 0) prints the summary per mark, on
// standard error when the output is redirected; --csv writes the readings.
void pollSignal(const QStringList &arguments, const Finish &finish);

// series FILE: FILE into module after module on one port (see SeriesRun);
// --count N ends after N modules, --verify reads each back, --set-clock sets
// its clock, --report FILE.csv writes the report as the series goes, --name
// names it in the history. A summary on standard output. Exit 0 when every
// module of the count succeeded, 1 otherwise, 130 when stopped by a signal.
void programSeries(const QStringList &arguments, const Finish &finish);

inline constexpr int ExitDifferent = 1;
inline constexpr int ExitModuleUnavailable = 3;

// diff A B: A and B are settings files or "module" ("moduł"; read on
// demand); the fields that differ, in the window's words. With the module,
// its access password and the SIM PIN are not compared (it does not send
// them back). Exit 0 equal, 1 different, 2 usage, file or port error, 3 the
// module refused or did not answer.
void compareSettings(const QStringList &arguments, const Finish &finish);

} // namespace velmaro
