#pragma once

#include "command.h"

#include <functional>
#include <optional>

namespace velmaro {

// ports: every port the port window lists, one a line, tab-separated:
// number, device, description, state.
void listPorts(const QStringList &arguments, const Finish &finish);
// find: the clock read on every port at once; the ports a module answered
// on go to standard output ("3<TAB>device<TAB>clock"), every port's result
// and the summary to standard error. Exit 0 when a module answered, 1 when
// none did.
void findModule(const QStringList &arguments, const Finish &finish);

// The search of "find", for "--port auto": the one port a module answered
// on, or nullopt when none or several did (the results are printed).
void searchModulePort(const std::function<void(std::optional<int> port)> &done);
// The same for a series, whose first module may not be plugged in yet: the
// search is repeated, quietly, until a module answers; nullopt when several did.
void awaitModulePort(const std::function<void(std::optional<int> port)> &done);

} // namespace velmaro
