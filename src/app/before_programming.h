#pragma once

#include <QList>
#include <functional>

#include "config/config_check.h"
#include "config/module_config.h"

class QWidget;

namespace velmaro {

// What stands between the settings on screen and the module: the findings,
// if any, shown for "Programuj mimo to" or "Popraw" (or, for what may never
// be programmed, "Popraw" or "Anuluj"), then a new module password typed
// once more. program runs only when both are passed.
void askBeforeProgramming(QWidget *window, const ModuleConfig &settings, const QList<Finding> &findings,
                          const std::function<void()> &program);

} // namespace velmaro
