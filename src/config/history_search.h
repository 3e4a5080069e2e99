#pragma once

#include "module_history.h"

#include <QString>

namespace velmaro {

// One entry as velmaro-cli history lists it: time, operation, file, series,
// number, label, result, installer and port, tab-separated.
QString historyLine(const HistoryEntry &entry);

} // namespace velmaro
