/*
 * Draws a scroll bar from a sheet of cells and turns mouse input into scroll requests. It does not
 * change nPos when it sends one: the receiver scrolls and hands the new state back through
 * SetScrollInfo. A press either starts a thumb drag, marked by m_bDragging, or holds an arrow or
 * track part in m_nHeldPart, which two timers repeat until the release. Drawing, hit testing and
 * dragging all work from m_si, m_nLength and m_nCellSize, so these must be current before any of
 * them runs.
 */
#include "skin_scrollbar.h"

#include <QMouseEvent>
#include <QPainter>

#include "bitmap_ops.h"

namespace {
constexpr int THUMB_CAP = 3;
// Sheet columns for the vertical bar; the horizontal bar's are 4 further.
constexpr int COLUMN_ARROW_START = 0, COLUMN_ARROW_END = 1, COLUMN_THUMB = 2, COLUMN_TRACK = 3;
constexpr int HORIZONTAL_COLUMNS = 4;
}  // namespace

CSkinScrollBar::CSkinScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), m_orientation(orientation) {
  setMouseTracking(true);
  // The first timer fires once per press and hands over to the repeating one in OnTimer.
  m_timerFirst.setSingleShot(true);
  m_timerFirst.setInterval(FIRST_REPEAT_MS);
  m_timerRepeat.setInterval(REPEAT_MS);
  connect(&m_timerFirst, &QTimer::timeout, this, [this] { OnTimer(TIMER_FIRST_REPEAT); });
  connect(&m_timerRepeat, &QTimer::timeout, this, [this] { OnTimer(TIMER_REPEAT); });
}

void CSkinScrollBar::SetScrollBitmap(const QImage* sheet) {
  m_hBmp = sheet && !sheet->isNull() ? sheet : nullptr;
  // Nine columns: four for a vertical bar, four for a horizontal one and the corner. Without a
  // sheet the cell size is 0 and nothing is painted.
  m_nCellSize = m_hBmp ? m_hBmp->width() / 9 : 0;
  if (IsVertical())
    resize(m_nCellSize, height());
  else
    resize(width(), m_nCellSize);
  update();
}

void CSkinScrollBar::SetScrollInfo(const scroll_info& si, bool redraw) {
  // Copied field by field to leave nTrackPos alone, so a state that arrives during a drag does not
  // end the drag.
  m_si.nMin = si.nMin;
  m_si.nMax = si.nMax;
  m_si.nPage = si.nPage;
  m_si.nPos = si.nPos;
  if (redraw) update();
}

QRect CSkinScrollBar::SpanRect(const part_span& span) const {
  if (IsVertical()) return QRect(0, span.begin, m_nCellSize, span.Length());
  return QRect(span.begin, 0, span.Length(), m_nCellSize);
}

QRect CSkinScrollBar::GetPartRect(int part) const {
  return SpanRect(PartSpan(m_si, m_nLength, m_nCellSize, part, true));
}

int CSkinScrollBar::HitTest(QPoint point) const {
  return PartAt(m_si, m_nLength, m_nCellSize, AxisOf(point));
}

QRect CSkinScrollBar::CellRect(int column, int row) const {
  // A horizontal bar's track is column 3 + 4 = 7, which starts at x 112 with cells of 16. Column 8
  // is outside both sets and is not shifted.
  if (!IsVertical() && column < 8) column += HORIZONTAL_COLUMNS;
  return QRect(column * m_nCellSize, row * m_nCellSize, m_nCellSize, m_nCellSize);
}

// Row 0 is the look at rest, 1 the hover look and 2 the pressed one. A held arrow drops to row 0
// while the pointer is off it, and no arrow shows hover as long as some part is held.
int CSkinScrollBar::PartRow(int part) const {
  if (part == PART_THUMB) {
    if (m_bDragging) return 2;
    return m_nHotPart == PART_THUMB ? 1 : 0;
  }
  if (part != PART_LINEUP && part != PART_LINEDOWN) return 0;
  if (m_nHeldPart == part) return m_bPointerOutside ? 0 : 2;
  return m_nHeldPart == PART_NONE && m_nHotPart == part ? 1 : 0;
}

bool CSkinScrollBar::TimerActive(int id) const {
  if (id == TIMER_FIRST_REPEAT) return m_timerFirst.isActive();
  if (id == TIMER_REPEAT) return m_timerRepeat.isActive();
  return false;
}

void CSkinScrollBar::OnLButtonDown(QPoint point) {
  m_ptCursor = point;
  const int part = HitTest(point);
  if (part == PART_THUMB) {
    m_bDragging = true;
    m_ptDrag = point;
    // Starting at nPos means that a move too small to change the position sends no request.
    m_si.nTrackPos = m_si.nPos;
    // The whole drag is measured from this position and the press point, so rounding in single
    // moves does not add up.
    m_nDragStartPos = m_si.nPos;
  } else if (part != PART_NONE) {
    m_nHeldPart = part;
    // Part numbers equal the scroll codes, so the part is sent as it is. The first step goes out
    // at once, before any timer runs.
    emit scrollRequest(part, 0);
    m_timerFirst.start();
    m_bPointerOutside = false;
  }
  update();
  if (parentWidget()) parentWidget()->update();
}

void CSkinScrollBar::OnMouseMove(QPoint point) { HandleMove(point, false); }

void CSkinScrollBar::HandleMove(QPoint point, bool fromLeave) {
  if (!fromLeave) {
    m_ptCursor = point;
    m_bTracking = true;
  }
  if (m_bDragging) {
    const int delta = IsVertical() ? point.y() - m_ptDrag.y() : point.x() - m_ptDrag.x();
    const int p = DragPosition(m_si, m_nLength, m_nCellSize, m_nDragStartPos, delta);
    if (p == m_si.nTrackPos) return;
    m_si.nTrackPos = p;
    update();
    emit scrollRequest(SB_THUMBTRACK, p);
  } else if (m_nHeldPart == PART_NONE) {
    const int part = HitTest(point);
    if (part == m_nHotPart) return;
    m_nHotPart = part;
    update();
  } else {
    // While a part is held only being on or off it counts. Leaving it pauses the repeat and
    // returning resumes it, since the timers keep running in between.
    const bool outside =
        !SpanRect(PartSpan(m_si, m_nLength, m_nCellSize, m_nHeldPart, false)).contains(point);
    if (outside != m_bPointerOutside) {
      m_bPointerOutside = outside;
      update();
    }
  }
}

void CSkinScrollBar::OnLButtonUp(QPoint point) {
  m_ptCursor = point;
  if (m_bDragging) {
    m_bDragging = false;
    // nTrackPos still holds the last dragged position here and is reset only after it has been
    // sent. The hover test below then uses the nPos the receiver may have put in.
    emit scrollRequest(SB_THUMBPOSITION, m_si.nTrackPos);
    m_si.nTrackPos = -1;
    m_nHotPart = GetPartRect(PART_THUMB).contains(point) ? PART_THUMB : PART_NONE;
    update();
  } else if (m_nHeldPart != PART_NONE) {
    StopRepeat();
    m_nHeldPart = PART_NONE;
    update();
  }
}

void CSkinScrollBar::StopRepeat() {
  m_timerFirst.stop();
  m_timerRepeat.stop();
  m_bRepeating = false;
}

void CSkinScrollBar::OnMouseLeave() {
  m_bTracking = false;
  // A point outside every part ends any hover look.
  HandleMove(QPoint(-1, -1), true);
}

void CSkinScrollBar::OnTimer(int id) {
  // The first tick starts the steady interval and then carries on below, so it sends a request of
  // its own.
  if (id == TIMER_FIRST_REPEAT) {
    m_bRepeating = true;
    m_timerFirst.stop();
    m_timerRepeat.start();
  } else if (id != TIMER_REPEAT) {
    return;
  }
  // Returns without stopping the timer, which is what lets the repeat resume when the pointer
  // comes back.
  if (m_bPointerOutside || m_nHeldPart < PART_LINEUP || m_nHeldPart > PART_PAGEDOWN) return;
  switch (m_nHeldPart) {
    case PART_LINEUP:
      // At the end of the range the timer stops for good; only a new press starts repeating again.
      if (m_si.nPos <= m_si.nMin)
        m_timerRepeat.stop();
      else
        emit scrollRequest(SB_LINEUP, 0);
      break;
    case PART_LINEDOWN:
      // The last page starts at nMax - nPage + 1: nPos never reaches nMax.
      if (m_si.nPos >= LastPosition(m_si))
        m_timerRepeat.stop();
      else
        emit scrollRequest(SB_LINEDOWN, 0);
      break;
    default:
      // The track repeats until the thumb reaches the pointer, also when a
      // page step carries the thumb past it.
      if (ThumbReachedPointer())
        m_timerRepeat.stop();
      else
        emit scrollRequest(m_nHeldPart, 0);
      break;
  }
}

bool CSkinScrollBar::ThumbReachedPointer() const {
  const part_span thumb = PartSpan(m_si, m_nLength, m_nCellSize, PART_THUMB, true);
  const int v = AxisOf(m_ptCursor);
  if (thumb.Contains(v)) return true;
  // With the thumb at 60 to 80 and page down held, a pointer at 50 means the thumb has gone past
  // it, while one at 90 is still ahead and paging goes on. Page up mirrors this with the thumb's
  // end.
  return m_nHeldPart == PART_PAGEDOWN ? v < thumb.begin : v >= thumb.end;
}

void CSkinScrollBar::DrawArrow(QPainter& dc, int part, int row) const {
  const QRect rect = GetPartRect(part);
  if (rect.isEmpty()) return;
  const QRect cell = CellRect(part == PART_LINEUP ? COLUMN_ARROW_START : COLUMN_ARROW_END, row);
  // A full cell is copied pixel by pixel; an arrow span of another size gets the whole cell scaled
  // to it instead of a cut-off piece.
  if (rect.size() == cell.size())
    dc.drawImage(rect.topLeft(), *m_hBmp, cell);
  else
    dc.drawImage(rect, *m_hBmp, cell);
}

void CSkinScrollBar::TileImage(QPainter& dc, const QRect& cell, const QRect& rect) const {
  TileBlt(dc, *m_hBmp, SkinRect::FromQRect(rect), SkinRect::FromQRect(cell));
}

void CSkinScrollBar::DrawThumb(QPainter& dc, int row, const QRect& rect) const {
  if (rect.isEmpty()) return;
  const QRect cell = CellRect(COLUMN_THUMB, row);
  // The caps at both ends are copied unscaled and only the middle is tiled. Limited to half the
  // cell and, below, half the thumb, they cannot overlap: with cells of 16, a thumb 5 long gets
  // caps of 2 and a middle of 1.
  const int cap = std::min(THUMB_CAP, m_nCellSize / 2);
  if (IsVertical()) {
    const int capLen = std::min(cap, rect.height() / 2);
    TileImage(dc, cell.adjusted(0, cap, 0, -cap),
              QRect(rect.left(), rect.top() + capLen, rect.width(), rect.height() - 2 * capLen));
    dc.drawImage(rect.topLeft(), *m_hBmp, QRect(cell.left(), cell.top(), cell.width(), capLen));
    // bottom() is the last row inside, hence the + 1: a thumb on rows 20 to 39 with a cap of 3 has
    // its lower cap at 37.
    dc.drawImage(QPoint(rect.left(), rect.bottom() + 1 - capLen), *m_hBmp,
                 QRect(cell.left(), cell.bottom() + 1 - capLen, cell.width(), capLen));
  } else {
    const int capLen = std::min(cap, rect.width() / 2);
    TileImage(dc, cell.adjusted(cap, 0, -cap, 0),
              QRect(rect.left() + capLen, rect.top(), rect.width() - 2 * capLen, rect.height()));
    dc.drawImage(rect.topLeft(), *m_hBmp, QRect(cell.left(), cell.top(), capLen, cell.height()));
    dc.drawImage(QPoint(rect.right() + 1 - capLen, rect.top()), *m_hBmp,
                 QRect(cell.right() + 1 - capLen, cell.top(), capLen, cell.height()));
  }
}

void CSkinScrollBar::paintEvent(QPaintEvent*) {
  if (!m_hBmp || m_nCellSize <= 0) return;
  QPainter dc(this);
  // The sheet's pixels replace what is there, alpha included, instead of being blended with it.
  dc.setCompositionMode(QPainter::CompositionMode_Source);
  const QRect track = CellRect(COLUMN_TRACK, 0);
  // The track is drawn as the two stretches before and after the thumb, which is why the thumb
  // needs no track under it.
  TileImage(dc, track, GetPartRect(PART_PAGEUP));
  TileImage(dc, track, GetPartRect(PART_PAGEDOWN));
  // While dragging, the thumb shows at the track position.
  DrawThumb(dc, PartRow(PART_THUMB), GetPartRect(PART_THUMB));
  DrawArrow(dc, PART_LINEUP, PartRow(PART_LINEUP));
  DrawArrow(dc, PART_LINEDOWN, PartRow(PART_LINEDOWN));
}

void CSkinScrollBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Part spans and hit tests use this stored length, so it has to follow every resize.
  m_nLength = IsVertical() ? height() : width();
}

void CSkinScrollBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonDown(event->position().toPoint());
}

void CSkinScrollBar::mouseMoveEvent(QMouseEvent* event) { OnMouseMove(event->position().toPoint()); }

void CSkinScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLButtonUp(event->position().toPoint());
}

void CSkinScrollBar::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click does not act as a second click.
  event->accept();
}

void CSkinScrollBar::leaveEvent(QEvent* event) {
  OnMouseLeave();
  QWidget::leaveEvent(event);
}
