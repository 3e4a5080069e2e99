#pragma once

#include "command.h"

namespace velmaro {

// history [--find TEXT] [--series NAME] [--since DATE] [--until DATE]: the
// history's entries, newest first, one per line (see historyLine), found
// through the history's index; --find keeps those holding TEXT (phone
// number, SMS text, file name, label, series name, installer...), --series
// those of one series, --since/--until those of a range of days; the
// team's entries are listed too. --team-folder DIR sets the team folder
// (kept with the user's settings), --sync sends what waits and reads the
// team's entries. Exit 0 when any is listed (--sync: nothing waits), 1 when
// none (--sync: some wait), 130 when interrupted.
void listHistory(const QStringList &arguments, const Finish &finish);
// Sends the entries that wait to the team folder, if one is set; says so
// when some still wait. Called as a run of velmaro-cli ends.
void publishToTheTeam();

} // namespace velmaro
