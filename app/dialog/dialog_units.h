// Dialog units to pixels with the base units of the 8-point shell font.
// Rectangles convert by their corners, as the window system maps them.
#pragma once
#include <QRect>

constexpr int DialogUnitsToPixelsX(int x) { return x * 6 / 4; }
constexpr int DialogUnitsToPixelsY(int y) { return y * 13 / 8; }

inline QRect DialogUnitRect(int x, int y, int width, int height) {
  const int left = DialogUnitsToPixelsX(x), top = DialogUnitsToPixelsY(y);
  return QRect(left, top, DialogUnitsToPixelsX(x + width) - left, DialogUnitsToPixelsY(y + height) - top);
}
