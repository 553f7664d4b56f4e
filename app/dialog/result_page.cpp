/*
 * Narrows the source to the top-level rows of one page; SetPage re-filters when the bounds change,
 * and size 0 shows nothing.
 */
#include "dialog/result_page.h"

CResultPage::CResultPage(QObject* parent) : QSortFilterProxyModel(parent) {}

void CResultPage::SetPage(int first, int size) {
  if (first == m_nFirst && size == m_nSize) return;
  m_nFirst = first;
  m_nSize = size;
  invalidateRowsFilter();
}

bool CResultPage::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  return !source_parent.isValid() && source_row >= m_nFirst && source_row - m_nFirst < m_nSize;
}
