#pragma once

#include <QProgressBar>

#include "operations/user_interface.h"

namespace velmaro {

// A window's progress bar as a running operation moves it: shown while busy,
// back at 0 and hidden once it ends.
inline void showBusy(QProgressBar &bar, bool busy)
{
    if (!busy)
        bar.setValue(0);
    bar.setVisible(busy);
}

inline void showProgress(QProgressBar &bar, const OperationProgress &progress)
{
    bar.setMaximum(progress.maximum);
    bar.setValue(progress.current);
}

} // namespace velmaro
