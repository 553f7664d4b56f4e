// A scroll bar drawn entirely from the scroll image sheet: 9 square cells
// across (arrows, thumb, track for each orientation, the corner box) and 3
// down (normal, hover, pressed). Hover, press with auto-repeat and thumb
// drag are its own; scroll requests leave through scrollRequest.
#pragma once
#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "scroll_geometry.h"
#include "scroll_info.h"

// Timer ids: the first repeat after a press, then the fast repeat.
constexpr int TIMER_FIRST_REPEAT = 200, TIMER_REPEAT = 100;
constexpr int FIRST_REPEAT_MS = 500, REPEAT_MS = 100;

class CSkinScrollBar : public QWidget {
  Q_OBJECT
 public:
  CSkinScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

  bool IsVertical() const { return m_orientation == Qt::Vertical; }
  // The sheet is lent; the bar becomes one cell thick.
  void SetScrollBitmap(const QImage* sheet);
  // Range, page and position (a track position given is ignored).
  void SetScrollInfo(const scroll_info& si, bool redraw);
  const scroll_info& GetScrollInfo() const { return m_si; }

  QRect GetPartRect(int part) const;  // for drawing
  int HitTest(QPoint point) const;
  // The sheet row a paint shows for a part: 0 normal, 1 hover, 2 pressed.
  int PartRow(int part) const;
  bool TimerActive(int id) const;

  // Mouse and timer handling, called by the event handlers (and by tests).
  void OnLButtonDown(QPoint point);
  void OnMouseMove(QPoint point);
  void OnLButtonUp(QPoint point);
  void OnMouseLeave();
  void OnTimer(int id);

  const QImage* m_hBmp = nullptr;
  int m_nCellSize = 0;
  int m_nLength = 0;
  scroll_info m_si;
  bool m_bDragging = false;
  QPoint m_ptDrag;
  int m_nDragStartPos = 0;
  int m_nHeldPart = PART_NONE;
  bool m_bRepeating = false;
  int m_nHotPart = PART_NONE;
  bool m_bPointerOutside = false;
  bool m_bTracking = false;

 signals:
  // code: a scroll code; pos: the thumb position for the thumb codes.
  void scrollRequest(int code, int pos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRect CellRect(int column, int row) const;
  QRect SpanRect(const part_span& span) const;
  int AxisOf(QPoint point) const { return IsVertical() ? point.y() : point.x(); }
  void HandleMove(QPoint point, bool fromLeave);
  void StopRepeat();
  bool ThumbReachedPointer() const;
  void DrawArrow(QPainter& dc, int part, int row) const;
  void DrawThumb(QPainter& dc, int row, const QRect& rect) const;
  void TileImage(QPainter& dc, const QRect& cell, const QRect& rect) const;

  Qt::Orientation m_orientation;
  QPoint m_ptCursor{-1, -1};  // last pointer position seen
  QTimer m_timerFirst, m_timerRepeat;
};
