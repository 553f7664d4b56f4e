/*
 * Paints a push button from its own copies of up to four images. The mouse handlers keep the hover
 * and held flags and Qt's down state, and ChosenImage derives the look from them at each paint.
 * Whether a release counts as a click is left to QPushButton.
 */
#include "skin_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "bitmap_ops.h"

namespace {
void copy_whole(const QImage* from, QImage& to) {
  if (from && !from->isNull()) CutBitmap(*from, &to, 0, 0, from->width(), from->height());
}
}  // namespace

CxSkinButton::CxSkinButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
}

void CxSkinButton::SetSkinBitmaps(const QImage* normal, const QImage* pressed, const QImage* hover,
                                  const QImage* disabled) {
  const std::lock_guard lock(m_mutex);
  // Cleared first, because copy_whole leaves its target alone for a null or empty source; a look
  // that is not supplied thus ends up null instead of keeping an older image.
  m_bmpNormal = m_bmpPressed = m_bmpHover = m_bmpDisabled = QImage();
  copy_whole(normal, m_bmpNormal);
  copy_whole(pressed, m_bmpPressed);
  copy_whole(hover, m_bmpHover);
  // Only a null pointer falls back to normal; an empty disabled image leaves this look null.
  copy_whole(disabled ? disabled : normal, m_bmpDisabled);
  m_nDrawMode = 1;
  update();
}

const QImage* CxSkinButton::ChosenImage() const {
  const QImage* start = &m_bmpNormal;
  const QImage* chosen = start;
  if (!isEnabled()) {
    start = chosen = &m_bmpDisabled;
  } else if (isDown()) {
    start = chosen = &m_bmpPressed;
  } else if (m_bHover && !m_bmpHover.isNull()) {
    chosen = &m_bmpHover;
  }
  // Hover merely replaces a normal look that exists: with no normal image the result is nullptr
  // even if a hover image is set.
  return start->isNull() ? nullptr : chosen;
}

void CxSkinButton::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  if (const QImage* image = ChosenImage())
    dc.drawImage(rect(), *image);
  else
    dc.fillRect(rect(), palette().color(QPalette::Button));
}

void CxSkinButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The press ends the hover, so after the release the hover look comes back only with the next
    // mouse move.
    m_bHover = false;
    m_bButtonDown = true;
  }
  QPushButton::mousePressEvent(event);
}

void CxSkinButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_bButtonDown = false;
  // The click is sent only when the button is still pushed (pointer over it).
  QPushButton::mouseReleaseEvent(event);
}

void CxSkinButton::mouseMoveEvent(QMouseEvent* event) {
  if (m_bButtonDown) {
    // The pushed look follows the pointer while the button is held.
    const bool over = hitButton(event->position().toPoint());
    if (over != isDown()) setDown(over);
  } else if (!m_bHover) {
    m_bHover = true;
    update();
  }
  QPushButton::mouseMoveEvent(event);
}

void CxSkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click acts as a second press.
  mousePressEvent(event);
}

void CxSkinButton::leaveEvent(QEvent* event) {
  m_bHover = false;
  update();
  QPushButton::leaveEvent(event);
}

void CxSkinButton::focusOutEvent(QFocusEvent* event) {
  m_bButtonDown = false;
  QPushButton::focusOutEvent(event);
}
