/*
 * Extends a tree view into a report list that paints its own grid and turns thumb positions from a
 * skinned bar into scrolling. Three free functions do the arithmetic for grid lines and thumb
 * distance without touching a widget; the class feeds them header widths, scroll values and the
 * row height. Scroll requests pass through pixels and end as values set on the view's own scroll
 * bars, from which the next paint takes its grid.
 */
#include "list_ctrl_ex.h"

#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "list_check_style.h"

namespace {
constexpr int EMPTY_ROW_HEIGHT = 16;
}

std::vector<int> GridColumnLines(const std::vector<int>& widths, int hscroll, int clientRight) {
  std::vector<int> lines;
  int x = -hscroll;
  for (int width : widths) {
    x += width;
    if (x >= clientRight) break;
    lines.push_back(x - 1);
  }
  return lines;
}

std::vector<int> GridRowLines(int top, int clientHeight, int rowHeight, int countPerPage) {
  int rows = countPerPage;
  if (rowHeight <= 0) {
    rowHeight = EMPTY_ROW_HEIGHT;
    // The caller's count is ignored here: a height of 100 gives 6 rows and so 7 lines.
    rows = clientHeight / EMPTY_ROW_HEIGHT;
  }
  std::vector<int> lines;
  for (int i = 0; i <= rows; ++i) lines.push_back(top + i * rowHeight);
  return lines;
}

int ThumbScrollDelta(const scroll_info& si, int clientExtent, int pos) {
  // Widened before adding, so the largest nMax does not overflow; the check below also prevents a
  // division by zero.
  const int64_t units = int64_t{si.nMax} + 1;
  if (units <= 0) return 0;
  const uint64_t extent = static_cast<uint64_t>(std::max(clientExtent, 0));
  const int64_t content = si.nPage ? static_cast<int64_t>(static_cast<uint64_t>(units) * extent / si.nPage)
                                   : static_cast<int64_t>(extent);
  // With nMax 99, nPage 10 and an extent of 160 the content is 1600 pixels, so a thumb 25 units
  // ahead gives 25 * 1600 / 100 = 400. Moving back gives a negative result.
  return static_cast<int>((int64_t{pos} - si.nPos) * content / units);
}

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeView(parent) {
  m_header = new CSkinHeaderCtrl(this);
  setHeader(m_header);
  // These modes fix the units used below: the vertical bar counts rows, the horizontal one pixels.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Check boxes in the text colour (the style goes with the list).
  auto* checks = new CListCheckStyle;
  checks->setParent(this);
  setStyle(checks);
  // A finished column drag moves the grid with the column edge.
  connect(m_header, &QHeaderView::sectionResized, viewport(),
          static_cast<void (QWidget::*)()>(&QWidget::update));
}

void CListCtrlEx::SetHeaderBitmaps(const QImage* start, const QImage* span, const QImage* end) {
  m_header->SetBitmaps(start, span, end);
}

// The first row's height stands for all rows.
int CListCtrlEx::RowHeight() const {
  if (!model() || model()->rowCount(rootIndex()) == 0) return 0;
  return visualRect(model()->index(0, 0, rootIndex())).height();
}

void CListCtrlEx::OnScrollMessage(bool vertical, int code, int pos) {
  QScrollBar& bar = vertical ? *verticalScrollBar() : *horizontalScrollBar();
  if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION) {
    ApplyScrollCode(bar, code, pos);
    return;
  }
  // Vertically the extent is the rows a page holds, so that the pixels
  // come out as whole rows; a partly visible last row would overshoot.
  const scroll_info si = ScrollInfoOf(bar);
  const int rowHeight = RowHeight() > 0 ? RowHeight() : EMPTY_ROW_HEIGHT;
  const int extent = vertical ? static_cast<int>(si.nPage) * rowHeight : viewport()->width();
  const int delta = ThumbScrollDelta(si, extent, pos);
  ScrollByPixels(vertical ? 0 : delta, vertical ? delta : 0);
}

void CListCtrlEx::ScrollByPixels(int dx, int dy) {
  if (dx) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
  if (dy) {
    const int rowHeight = RowHeight() > 0 ? RowHeight() : EMPTY_ROW_HEIGHT;
    // Rounds to the nearest row: with rows of 20, 25 pixels move one row, 30 move two and 9 none.
    const int rows = static_cast<int>(std::lround(static_cast<double>(dy) / rowHeight));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + rows);
  }
}

std::vector<int> CListCtrlEx::ColumnLines() const {
  std::vector<int> widths;
  for (int visual = 0; visual < m_header->count(); ++visual)
    widths.push_back(m_header->sectionSize(m_header->logicalIndex(visual)));
  return GridColumnLines(widths, horizontalScrollBar()->value(), viewport()->width());
}

std::vector<int> CListCtrlEx::RowLines() const {
  // Counted in list client coordinates (the header on top), drawn on the
  // viewport below the header.
  const int top = m_header->isHidden() ? 0 : m_header->height();
  const int rowHeight = RowHeight();
  const int perPage = rowHeight > 0 ? viewport()->height() / rowHeight : 0;
  std::vector<int> lines = GridRowLines(top, top + viewport()->height(), rowHeight, perPage);
  // Only the header offset is removed, so the first line lies at 0.
  for (int& y : lines) y -= top;
  return lines;
}

void CListCtrlEx::paintEvent(QPaintEvent* event) {
  // The base class paints first; otherwise the rows would cover the grid.
  QTreeView::paintEvent(event);
  if (!m_bGridLines) return;
  QPainter dc(viewport());
  dc.setPen(QPen(Qt::black, 0));
  const int bottom = viewport()->height(), right = viewport()->width();
  for (int x : ColumnLines()) dc.drawLine(x, 0, x, bottom);
  for (int y : RowLines()) dc.drawLine(0, y, right, y);
}

void CListCtrlEx::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  // The key is the row number, not the item, so colours stay in place when the model reorders its
  // rows.
  const auto colour = m_mapItemColor.constFind(static_cast<unsigned long>(index.row()));
  if (colour == m_mapItemColor.constEnd()) {
    QTreeView::drawRow(painter, option, index);
    return;
  }
  QStyleOptionViewItem coloured = option;
  coloured.palette.setColor(QPalette::Text, ColorFromRef(*colour));
  QTreeView::drawRow(painter, coloured, index);
}
