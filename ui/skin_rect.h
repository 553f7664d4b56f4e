// Rectangles as the skin files and the drawing code describe them: left,
// top, right, bottom with right and bottom exclusive.
#pragma once
#include <QRect>

struct SkinRect {
  int left = 0, top = 0, right = 0, bottom = 0;

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
  static SkinRect FromQRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  friend constexpr bool operator==(const SkinRect&, const SkinRect&) = default;
};
