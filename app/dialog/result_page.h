// One page of a result model: the rows [first, first + size) of its source,
// which is what the paged list shows.
#pragma once
#include <QSortFilterProxyModel>

class CResultPage : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit CResultPage(QObject* parent = nullptr);
  void SetPage(int first, int size);
  int First() const { return m_nFirst; }

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

 private:
  int m_nFirst = 0;
  int m_nSize = 0;
};
