#include "xbutton.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "bitmap_ops.h"
#include "skin_font.h"

// The sheet is compiled into this library.
static void init_ui_resources() { Q_INIT_RESOURCE(reclift_ui); }

namespace {
constexpr int SPLIT_X1 = 4, SPLIT_X2 = 64, SPLIT_Y1 = 4, SPLIT_Y2 = 17;
constexpr int HOVER_DELAY_MS = 1;
constexpr int CAPTION_MARGIN = 4;  // the frame's unscaled corner width
}  // namespace

CXButton::CXButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setAutoDefault(false);
  setMouseTracking(true);
  m_bmpSkin = LoadButtonSheet();
  ApplyRoundRegion();
}

QImage CXButton::LoadButtonSheet() {
  init_ui_resources();
  QImage sheet;
  LoadBitmapFile(sheet, QStringLiteral(":/reclift_ui/button129.bmp"));
  return sheet;
}

QRect CXButton::FrameRect(const QImage& sheet, int frame) {
  const int w = sheet.width();
  return QRect(frame * w / 4, 0, (frame + 1) * w / 4 - frame * w / 4, sheet.height());
}

QRegion RoundRectRegion(int right, int bottom, int ellipseWidth, int ellipseHeight) {
  // Row by row: a pixel belongs to the region when its centre lies inside
  // the rounded rectangle (0,0)-(right,bottom).
  const double rx = std::min(ellipseWidth, right) / 2.0, ry = std::min(ellipseHeight, bottom) / 2.0;
  QRegion region;
  for (int y = 0; y < bottom; ++y) {
    const double cy = y + 0.5;
    const double dy = std::max({ry - cy, cy - (bottom - ry), 0.0});
    double inset = 0;
    if (dy > 0 && ry > 0) inset = rx - rx * std::sqrt(std::max(0.0, 1 - (dy * dy) / (ry * ry)));
    const int left = static_cast<int>(std::ceil(inset - 0.5));
    if (right - 2 * left > 0) region += QRect(left, y, right - 2 * left, 1);
  }
  return region;
}

void CXButton::ApplyRoundRegion() {
  // The rounded rectangle reaches one pixel beyond the client area.
  setMask(RoundRectRegion(width() + 1, height() + 1, m_nCornerWidth, m_nCornerHeight));
}

void CXButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  ApplyRoundRegion();
}

void CXButton::OnMouseMove() {
  if (m_bTracking) return;
  m_bTracking = 1;
  QTimer::singleShot(HOVER_DELAY_MS, this, [this] {
    if (m_bTracking) OnMouseHover();
  });
}

void CXButton::OnMouseHover() {
  // A disabled button has no hover look.
  if (!isEnabled()) return;
  m_bHover = 1;
  update();
}

void CXButton::OnMouseLeave() {
  m_bHover = 0;
  m_bTracking = 0;
  update();
}

void CXButton::mouseMoveEvent(QMouseEvent* event) {
  OnMouseMove();
  QPushButton::mouseMoveEvent(event);
}

void CXButton::enterEvent(QEnterEvent* event) {
  OnMouseMove();
  QPushButton::enterEvent(event);
}

void CXButton::leaveEvent(QEvent* event) {
  OnMouseLeave();
  QPushButton::leaveEvent(event);
}

void CXButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled() && (m_bHover || m_bTracking)) OnMouseLeave();
  QPushButton::changeEvent(event);
}

void CXButton::paintEvent(QPaintEvent*) {
  const QRect r = rect();
  QImage memory(r.size(), QImage::Format_RGB32);
  QPainter mem(&memory);
  if (!m_bmpSkin.isNull()) {
    const SkinRect source = SkinRect::FromQRect(FrameRect(m_bmpSkin, m_bHover ? 1 : 0));
    DrawNineGrid(&mem, &m_bmpSkin, SPLIT_X1, SPLIT_X2, SPLIT_Y1, SPLIT_Y2, SkinRect::FromQRect(r), source);
  } else {
    mem.fillRect(r, m_bHover ? QColor(200, 200, 200) : QColor(150, 150, 150));
  }
  mem.end();

  QPainter dc(this);
  dc.drawImage(0, 0, memory);
  if (!m_bDrawText) return;
  const QString caption = text().left(260);
  // A caption wider than the face inside its corners gets a smaller font.
  const QFont fitted = FontFittingWidth(font(), caption, r.width() - 2 * CAPTION_MARGIN);
  const QFontMetrics metrics(fitted);
  const int w = metrics.size(Qt::TextShowMnemonic, caption).width(), h = metrics.height();
  int x = (r.left() + r.left() + r.width()) / 2 - w / 2;
  int y = (r.top() + r.top() + r.height()) / 2 - h / 2;
  if (isDown()) ++x, ++y;
  dc.setFont(fitted);
  // The mnemonic letter is underlined, as on the toolkit's own buttons.
  const int flags = Qt::TextShowMnemonic | Qt::TextSingleLine;
  if (!isEnabled()) {
    // The embossed look of disabled state text: highlight, then shadow.
    dc.setPen(QColor(255, 255, 255));
    dc.drawText(QRect(x + 1, y + 1, w, h), flags, caption);
    dc.setPen(QColor(128, 128, 128));
  } else {
    dc.setPen(ColorFromRef(m_crText));
  }
  dc.drawText(QRect(x, y, w, h), flags, caption);
  if (hasFocus()) {
    // Keyboard focus: a dotted frame inside the rounded edge.
    dc.setPen(QPen(ColorFromRef(m_crText), 1, Qt::DotLine));
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(r.adjusted(3, 3, -4, -4));
  }
}
