// An off-screen surface for a rectangle of a paint device: drawing goes to
// the surface, and the destructor copies it to the target in one piece.
#pragma once
#include <QImage>
#include <QPainter>
#include <QRect>

class CMemDC : public QPainter {
 public:
  CMemDC(const QRect& rect, QPainter* targetDc);
  ~CMemDC();
  CMemDC(const CMemDC&) = delete;
  CMemDC& operator=(const CMemDC&) = delete;

 private:
  QImage m_bitmap;
  QPainter* m_pDC;
  QRect m_rect;
};
