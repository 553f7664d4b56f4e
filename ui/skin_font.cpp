/*
 * Finds font sizes by trial, stepping down until QFontMetrics reports a fit.
 */
#include "skin_font.h"

#include <QFontMetrics>

namespace {
constexpr qreal SMALLEST_POINTS = 6;
}  // namespace

QFont FontWithCellHeight(QFont base, int cellHeight) {
  // The floor of 1 keeps the pixel size valid for a zero or negative height and also ends the
  // loop.
  int size = std::max(cellHeight, 1);
  base.setPixelSize(size);
  while (size > 1 && QFontMetrics(base).height() > cellHeight) base.setPixelSize(--size);
  return base;
}

QFont FontFittingWidth(QFont base, const QString& text, int width) {
  qreal points = base.pointSizeF();
  if (points <= 0) return base;  // a pixel-sized font is left as it was asked for
  while (points > SMALLEST_POINTS && QFontMetrics(base).size(Qt::TextShowMnemonic, text).width() > width) {
    points -= 0.5;
    base.setPointSizeF(points);
  }
  return base;
}
