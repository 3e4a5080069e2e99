#pragma once

#include <QString>

namespace velmaro {

class MainWindow;

// What the program does once its window shows. Settings that runs which did
// not end cleanly left unsaved are offered back first, one copy after the
// other until one is taken back; then the file, if one is named, opens as
// "Odczytaj ustawienia" opens a file. A desktop opens each further file with
// a program, and so a window, of its own.
void startProgram(MainWindow &window, const QString &file = QString());

// Before it shows: moved a title bar's height right and down for each other
// program running, so that a second window (a file opened from the desktop)
// does not cover the first exactly.
void cascadeOverRunningWindows(MainWindow &window);

} // namespace velmaro
