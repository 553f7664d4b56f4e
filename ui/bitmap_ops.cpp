#include "bitmap_ops.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "skin_values.h"

namespace {
// A plain copy of the source rectangle at its own size.
void copy_rect(QPainter& dc, int x, int y, const QImage& image, int sx, int sy, int w, int h) {
  if (w <= 0 || h <= 0) return;
  dc.drawImage(QPoint(x, y), image, QRect(sx, sy, w, h));
}
}  // namespace

bool LoadBackgroundBitmap(QImage& image, const QString& path) {
  image = QImage();
  if (LeadingInt(QFileInfo(path).fileName().toStdString()) != 0) return false;
  return LoadBitmapFile(image, path);
}

bool LoadBitmapFile(QImage& image, const QString& path) {
  image = QImage();
  QImageReader reader(path, "bmp");
  reader.setAllocationLimit(MAX_SKIN_BITMAP_MB);
  // A header may claim any size: nothing is allocated for one beyond what
  // skin artwork can be, whatever few bytes follow it.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > MAX_SKIN_BITMAP_SIDE || size.height() > MAX_SKIN_BITMAP_SIDE)
    return false;
  // The reader fills the image it is given when size and format match; a
  // cleared one gives pixels that a run-length file skips colour 0.
  QImage loaded(size, reader.imageFormat());
  if (!loaded.isNull()) loaded.fill(0);
  if (reader.read(&loaded) && !loaded.isNull()) image = loaded.convertToFormat(QImage::Format_RGB32);
  return !image.isNull();
}

bool CutBitmap(const QImage& source, QImage* target, int left, int top, int right, int bottom) {
  if (source.isNull() || !target) return false;
  if (right <= left || bottom <= top) return false;
  QImage piece(right - left, bottom - top, QImage::Format_RGB32);
  piece.fill(Qt::black);
  QPainter dc(&piece);
  dc.setCompositionMode(QPainter::CompositionMode_Source);
  dc.drawImage(QPoint(-left, -top), source);
  dc.end();
  *target = piece;
  return true;
}

void TileBlt(QPainter& dc, const QImage& image, const SkinRect& target, const SkinRect& source) {
  const int w = source.Width(), h = source.Height();
  if (w <= 0 || h <= 0) return;
  for (int y = target.top; y < target.bottom; y += h) {
    const int rows = std::min(h, target.bottom - y);
    for (int x = target.left; x < target.right; x += w)
      copy_rect(dc, x, y, image, source.left, source.top, std::min(w, target.right - x), rows);
  }
}

bool DrawNineGrid(QPainter* dc, const QImage* bitmap, int x1, int x2, int y1, int y2, const SkinRect& t,
                  SkinRect s) {
  if (!dc || !bitmap) return false;
  if (s.left < 0 || s.left > bitmap->width()) s.left = 0;
  if (s.top < 0 || s.top > bitmap->height()) s.top = 0;
  if (s.right > bitmap->width() || s.right < 0) s.right = bitmap->width();
  if (s.bottom > bitmap->height() || s.bottom < 0) s.bottom = bitmap->height();

  const int sx[4] = {s.left, s.left + x1, s.left + x2, s.right};
  const int sy[4] = {s.top, s.top + y1, s.top + y2, s.bottom};
  const int tx[4] = {t.left, t.left + x1, t.right - (s.right - s.left - x2), t.right};
  const int ty[4] = {t.top, t.top + y1, t.bottom - (s.bottom - s.top - y2), t.bottom};

  dc->save();
  dc->setCompositionMode(QPainter::CompositionMode_Source);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const SkinRect src{sx[col], sy[row], sx[col + 1], sy[row + 1]};
      const SkinRect dst{tx[col], ty[row], tx[col + 1], ty[row + 1]};
      const bool corner = col != 1 && row != 1;
      if (corner)
        copy_rect(*dc, dst.left, dst.top, *bitmap, src.left, src.top, std::min(dst.Width(), src.Width()),
                  std::min(dst.Height(), src.Height()));
      else
        TileBlt(*dc, *bitmap, dst, src);
    }
  }
  dc->restore();
  return true;
}

QRegion BitmapToRegion(const QImage& bitmap, COLORREF keyColor) {
  if (bitmap.isNull()) return QRegion();
  const QImage pixels = bitmap.convertToFormat(QImage::Format_RGB32);
  const int width = pixels.width() & 0xFFFF, height = pixels.height() & 0xFFFF;
  if (width == 0 || height == 0) return QRegion();

  // Each key-coloured run is taken out of the full rectangle by an
  // exclusive-or. The runs are disjoint, so they are united first: one band
  // per row, then the bands pairwise, which stays fast for any pattern.
  std::vector<QRegion> bands;
  std::vector<QRect> runs;
  for (int y = 0; y < height; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    runs.clear();
    for (int x = 0; x < width;) {
      if (RefFromRgb(line[x]) != keyColor) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && RefFromRgb(line[x]) == keyColor) ++x;
      runs.emplace_back(start, y, x - start, 1);
    }
    if (runs.empty()) continue;
    QRegion band;
    band.setRects(runs.data(), static_cast<int>(runs.size()));
    bands.push_back(band);
  }
  while (bands.size() > 1) {
    std::vector<QRegion> merged;
    for (size_t i = 0; i + 1 < bands.size(); i += 2) merged.push_back(bands[i].united(bands[i + 1]));
    if (bands.size() % 2) merged.push_back(bands.back());
    bands.swap(merged);
  }
  const QRegion cut = bands.empty() ? QRegion() : bands.front();
  return QRegion(0, 0, width, height).xored(cut);
}
