// Column widths of the result list fitted to the fonts: no heading or cell
// is cut, and the horizontal bar shows only when the page cannot fit.
#include <QFontMetrics>
#include <QHeaderView>
#include <vector>

#include "dialog/reclift_dlg.h"
#include "ui/skin_scroll_wnd.h"

void CRecliftDlg::FitColumns() {
  const int columns = m_page->columnCount();
  const QFontMetrics heading(CSkinHeaderCtrl::HeadingFont());
  std::vector<int> widths(static_cast<size_t>(columns));
  int total = 0;
  for (int c = 0; c < columns; ++c) {
    // The widest of the heading and the cells of the page (check box included).
    const int need = heading.horizontalAdvance(m_page->headerData(c, Qt::Horizontal).toString()) +
                     CSkinHeaderCtrl::HEADING_PADDING;
    widths[static_cast<size_t>(c)] = std::max(need, m_list->ColumnContentWidth(c));
    total += widths[static_cast<size_t>(c)];
  }
  // The room beside a vertical bar, whether or not the page needs one, so
  // the widths do not jump when it comes.
  const int bar = m_pScrollWnd ? m_pScrollWnd->m_nCellSize
                               : m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int room = m_list->width() - 2 * m_list->frameWidth() - bar;
  // The room left over is shared out evenly, the odd pixels to the last column.
  if (total < room && columns > 0) {
    const int share = (room - total) / columns;
    for (int& w : widths) w += share;
    widths.back() += room - total - share * columns;
  }
  for (int c = 0; c < columns; ++c) m_list->setColumnWidth(c, widths[static_cast<size_t>(c)]);
}
