#pragma once

class QWidget;

namespace velmaro {

// The main window's own windows that stay open beside it ("Logi",
// "Historia"): Escape closes them as it closes a dialog.
void closeOnEscape(QWidget &window);
// Shown and brought to the front: over the main window the first time,
// later where the user left it.
void bringToolWindowForward(QWidget &window);

} // namespace velmaro
