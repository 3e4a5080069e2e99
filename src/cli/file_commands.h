#pragma once

#include "command.h"

namespace velmaro {

// velmaro-cli new FILE: what "Nowe ustawienia" gives, with an empty module
// password, saved under FILE as "Zapisz ustawienia jako..." saves.
void writeNewSettings(const QStringList &arguments, const Finish &finish);
// velmaro-cli resave IN OUT: IN loaded as a freshly started program loads
// it, then saved under OUT.
void resaveSettings(const QStringList &arguments, const Finish &finish);

} // namespace velmaro
