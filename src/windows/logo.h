#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace velmaro {

// The maker's logo, 302 x 130 pixels.
QPixmap velmaroLogo();
// The logo's emblem on its background, square, for the desktop's icons.
QImage velmaroIcon(int size);
// The same emblem for every window's title bar, task bar button and Alt+Tab.
QIcon velmaroWindowIcon();

} // namespace velmaro
