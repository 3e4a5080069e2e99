#pragma once

#include <QList>
#include <functional>

#include "config/config_check.h"

class QWidget;

namespace velmaro {

// What stands between the settings on screen and the module: the findings,
// if any, shown for "Programuj mimo to" or "Popraw", then a new module
// password typed once more. program runs only when both are passed.
void askBeforeProgramming(QWidget *window, const QList<Finding> &findings, const QString &newPassword,
                          const std::function<void()> &program);

} // namespace velmaro
