#include "skin_font.h"

#include <QFontMetrics>

QFont FontWithCellHeight(QFont base, int cellHeight) {
  int size = std::max(cellHeight, 1);
  base.setPixelSize(size);
  while (size > 1 && QFontMetrics(base).height() > cellHeight) base.setPixelSize(--size);
  return base;
}
