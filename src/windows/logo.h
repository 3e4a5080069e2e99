#pragma once

#include <QPixmap>

namespace velmaro {

// The maker's logo, 302 x 130 pixels.
QPixmap velmaroLogo();

} // namespace velmaro
