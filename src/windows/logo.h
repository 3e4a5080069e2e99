#pragma once

#include <QImage>
#include <QPixmap>

namespace velmaro {

// The maker's logo, 302 x 130 pixels.
QPixmap velmaroLogo();
// The logo's emblem on its background, square, for the desktop's icons.
QImage velmaroIcon(int size);

} // namespace velmaro
