#pragma once

#include "windows/compare_dialog.h"

namespace velmaro {

class Configuration;
class ModuleHistory;
class ModuleWorkflow;
class WindowFiles;

// What "Porównaj..." offers: the settings on screen, a settings file, the
// module read on demand and the newest entries of the history, each loaded
// as a freshly started program loads it.
QList<CompareDialog::Source> compareSources(const Configuration &onScreen, WindowFiles &files,
                                            ModuleWorkflow &workflow, const ModuleHistory &history);

} // namespace velmaro
