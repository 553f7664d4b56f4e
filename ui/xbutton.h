// The dialog's push buttons: drawn from the 276 x 21 button sheet (frame 0
// normal, frame 1 hover) as a nine-part grid, with rounded corners.
#pragma once
#include <QImage>
#include <QPushButton>
#include <QRegion>

#include "colorref.h"

// The region of a rectangle (0,0)-(right,bottom) with rounded corners of an
// ellipseWidth x ellipseHeight ellipse.
QRegion RoundRectRegion(int right, int bottom, int ellipseWidth, int ellipseHeight);

class CXButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CXButton(const QString& text = QString(), QWidget* parent = nullptr);

  // The source rectangle of a frame of the sheet (frame 0 or 1).
  static QRect FrameRect(const QImage& sheet, int frame);
  // The built-in button sheet.
  static QImage LoadButtonSheet();

  // Pointer tracking, called by the event handlers (and by tests).
  void OnMouseMove();
  void OnMouseHover();
  void OnMouseLeave();

  int m_bHover = 0;
  int m_bTracking = 0;
  QImage m_bmpSkin;
  int m_nCornerWidth = 5, m_nCornerHeight = 5;
  COLORREF m_crText = MakeColorRef(0, 0, 0);
  int m_bDrawText = 1;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ApplyRoundRegion();
};
