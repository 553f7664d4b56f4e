// The result list: a report view (of any table model) with grid lines over
// rows and columns, the image header, and thumb scrolling driven by the
// skinned scroll bars.
#pragma once
#include <QHash>
#include <QImage>
#include <QTreeView>
#include <vector>

#include "colorref.h"
#include "scroll_info.h"
#include "skin_header.h"

// x of each column line of a list client clientRight pixels wide scrolled by
// hscroll: one pixel left of every column edge that lies inside the client.
std::vector<int> GridColumnLines(const std::vector<int>& widths, int hscroll, int clientRight);
// y of each row line: from top, rows + 1 lines one row apart. Without an
// item (rowHeight 0) rows are 16 pixels and fill clientHeight.
std::vector<int> GridRowLines(int top, int clientHeight, int rowHeight, int countPerPage);
// Pixels to scroll for a thumb moved to pos, given the axis' state and the
// client extent along it.
int ThumbScrollDelta(const scroll_info& si, int clientExtent, int pos);

class CListCtrlEx : public QTreeView {
  Q_OBJECT
 public:
  explicit CListCtrlEx(QWidget* parent = nullptr);

  // The header images are lent (the dialog owns them); any may be null.
  void SetHeaderBitmaps(const QImage* start, const QImage* span, const QImage* end);
  CSkinHeaderCtrl* Header() const { return m_header; }
  // Pixels the widest cell of column c takes (check box included); -1 without rows.
  int ColumnContentWidth(int c) const { return sizeHintForColumn(c); }

  // A scroll request from a skinned bar: thumb codes scroll by the pixel
  // arithmetic of the thumb, the others as the list's own bar does them.
  void OnScrollMessage(bool vertical, int code, int pos);
  // Scrolls by pixels; vertically in whole rows, as a report list does.
  void ScrollByPixels(int dx, int dy);

  // The grid as a paint draws it, in viewport coordinates.
  std::vector<int> ColumnLines() const;
  std::vector<int> RowLines() const;

  bool m_bGridLines = true;
  QHash<unsigned long, COLORREF> m_mapItemColor;  // row -> text colour

 protected:
  void paintEvent(QPaintEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

 private:
  int RowHeight() const;  // 0 without an item
  CSkinHeaderCtrl* m_header;
};
