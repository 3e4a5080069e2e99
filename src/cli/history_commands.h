#pragma once

#include "command.h"

namespace velmaro {

// history [--find TEXT] [--series NAME] [--since DATE] [--until DATE]: the
// history's entries, newest first, one per line (see historyLine), found
// through the history's index; --find keeps those holding TEXT (phone
// number, SMS text, file name, label, series name, installer...), --series
// those of one series, --since/--until those of a range of days. Exit 0
// when any is listed, 1 when none, 130 when interrupted.
void listHistory(const QStringList &arguments, const Finish &finish);

} // namespace velmaro
