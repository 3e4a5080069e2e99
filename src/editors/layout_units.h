#pragma once

#include <QRect>

namespace velmaro {

// The window is laid out in twips (1/1440 inch); at 96 dpi 15 twips make a pixel.
constexpr int pixels(int twips) { return twips / 15; }

constexpr QRect twipRect(int left, int top, int width, int height)
{
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

} // namespace velmaro
