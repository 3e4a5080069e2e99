#pragma once

#include "command.h"

namespace velmaro {

// history [--find TEXT] [--series NAME]: the history's entries, newest
// first, one per line (see historyLine); --find keeps those holding TEXT
// (phone number, SMS text, file name, label, series name...), --series those
// of one series. Exit 0 when any is listed, 1 when none.
void listHistory(const QStringList &arguments, const Finish &finish);

} // namespace velmaro
