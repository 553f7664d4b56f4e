/*
 * Buffers painting in a black image, kept at least one pixel large so that painting can begin for
 * an empty rectangle.
 */
#include "mem_dc.h"

CMemDC::CMemDC(const QRect& rect, QPainter* targetDc)
    : m_bitmap(rect.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32), m_pDC(targetDc), m_rect(rect) {
  m_bitmap.fill(Qt::black);
  begin(&m_bitmap);
  // Drawing uses the target's coordinates.
  translate(-rect.topLeft());
}

CMemDC::~CMemDC() {
  // The painter has to end here, as m_bitmap is destroyed before the QPainter base.
  end();
  if (m_pDC) m_pDC->drawImage(m_rect.topLeft(), m_bitmap, QRect(QPoint(0, 0), m_rect.size()));
}
