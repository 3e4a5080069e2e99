#pragma once

#include <QList>
#include <QString>

#include "config_check.h"

namespace velmaro {

struct ModuleConfig;

// What may go to the module, for the window and velmaro-cli alike.
struct ProgrammingVerdict {
    enum class Permission {
        Free,       // nothing found, or warnings only
        Insisted,   // errors, or doubts about the new module password: only when the installer insists
        Never,      // no settings file at all, or a secret with a control character
    };
    Permission permission = Permission::Free;
    // Why never, as one sentence without a full stop.
    QString reason;
};

// The verdict on settings before programming, from what the file check and
// the settings check found about them.
ProgrammingVerdict judgeProgramming(const ModuleConfig &settings, const QList<Finding> &findings);

} // namespace velmaro
