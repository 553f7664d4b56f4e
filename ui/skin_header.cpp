/*
 * Paints a column header from three lent images in place of the style's look. paintEvent and
 * Compose both go through ComposeInto, the first by way of a memory DC and the second into an
 * image, so they produce the same picture. ComposeInto lays a background strip and then draws
 * edges, fill and an elided heading for each visible column.
 */
#include "skin_header.h"

#include <QPainter>

#include "mem_dc.h"

namespace {
constexpr int IMAGE_HEIGHT = 16;
const QColor FILL(40, 40, 40);
const QColor TEXT(240, 240, 240);

bool usable(const QImage* image) { return image && !image->isNull(); }

// A plain copy of the w x h top-left piece of image to (x, y).
void copy_piece(QPainter& dc, int x, int y, const QImage* image, int w) {
  if (usable(image)) dc.drawImage(QPoint(x, y), *image, QRect(0, 0, w, IMAGE_HEIGHT));
}
// The one-pixel column at x 0 of image stretched over w pixels.
void stretch_column(QPainter& dc, int x, int y, int w, const QImage* image) {
  if (usable(image) && w > 0)
    dc.drawImage(QRect(x, y, w, IMAGE_HEIGHT), *image, QRect(0, 0, 1, IMAGE_HEIGHT));
}
}  // namespace

CSkinHeaderCtrl::CSkinHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSectionsClickable(false);
  setHighlightSections(false);
}

void CSkinHeaderCtrl::SetBitmaps(const QImage* start, const QImage* span, const QImage* end) {
  m_hBmpStart = start;
  m_hBmpSpan = span;
  m_hBmpEnd = end;
  viewport()->update();
}

QSize CSkinHeaderCtrl::sizeHint() const { return QSize(QHeaderView::sizeHint().width(), IMAGE_HEIGHT); }

void CSkinHeaderCtrl::ComposeInto(QPainter& dc, const QRect& rc) const {
  dc.setCompositionMode(QPainter::CompositionMode_Source);
  dc.fillRect(rc, FILL);
  stretch_column(dc, rc.left() + 2, 0, rc.width(), m_hBmpSpan);
  const QFont font = HeadingFont();
  // Columns are walked in visual order, left to right in a left-to-right layout, because each
  // separator overwrites the last pixel of the column before it.
  for (int visual = 0; visual < count(); ++visual) {
    const int logical = logicalIndex(visual);
    if (isSectionHidden(logical)) continue;
    const int left = sectionViewportPosition(logical);
    const QRect r(left, 0, sectionSize(logical), rc.height());
    const int right = r.left() + r.width();
    dc.setCompositionMode(QPainter::CompositionMode_Source);
    if (visual == 0) {
      copy_piece(dc, r.left(), r.top(), m_hBmpStart, 2);
    } else {
      // The separator before every later column is the start image.
      copy_piece(dc, r.left() - 1, r.top(), m_hBmpStart, 2);
      // The separator covers left - 1 and left, so this pixel is the gap before the fill, which
      // starts at left + 2.
      stretch_column(dc, r.left() + 1, r.top(), 1, m_hBmpSpan);
    }
    // A column at 100 that is 50 wide is filled from 102 to 147, and its end piece takes 148 and
    // 149. At 4 pixels or less there is no fill.
    stretch_column(dc, r.left() + 2, 0, r.width() - 4, m_hBmpSpan);
    copy_piece(dc, right - 2, 0, m_hBmpEnd, 2);

    // Glyph edges have to blend with the strip below, while the images replace it, so the mode
    // changes twice per column.
    dc.setCompositionMode(QPainter::CompositionMode_SourceOver);
    dc.setFont(font);
    dc.setPen(TEXT);
    const QRect textRect = r.adjusted(2, 2, -2, -2);
    const QString text = model() ? model()->headerData(logical, orientation()).toString() : QString();
    const QString shown = dc.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
    dc.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
  }
}

QFont CSkinHeaderCtrl::HeadingFont() {
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

QImage CSkinHeaderCtrl::Compose() const {
  const QRect rc = viewport()->rect();
  // At least 1 x 1, since an image without pixels cannot be painted on.
  QImage image(rc.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  QPainter dc(&image);
  ComposeInto(dc, rc);
  return image;
}

void CSkinHeaderCtrl::paintEvent(QPaintEvent*) {
  QPainter paint(viewport());
  const QRect rc = viewport()->rect();
  CMemDC memory(rc, &paint);
  ComposeInto(memory, rc);
}
