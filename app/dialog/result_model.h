// The whole result of a search as a table: rows in walk order (recovered
// recordings first), fetched from the search walk as views ask for them,
// with each row's tick. Every view of it (the paged list, a time line)
// sees the same ticks; the download takes the ticked entries from here.
#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/recovered.h"
#include "core/search_request.h"
#include "core/search_walk.h"

class CResultModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { INDEX, DISK, START_TIME, END_TIME, CHANNEL, FILE_SIZE, COLUMN_COUNT };
  // The column headings, as translation keys.
  static const char* const HEADINGS[COLUMN_COUNT];

  explicit CResultModel(QObject* parent = nullptr);
  ~CResultModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Qt::CheckStateRole on column INDEX ticks or unticks the row.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Drops every row and ends the walk.
  void Clear();
  // Rows for recordings the listing no longer shows, ahead of the walk's.
  void AddRecovered(std::vector<recovered_recording> recovered);
  // Starts the walk and takes its first page; the entries it gave.
  int StartWalk(const search_request& request, int page_size);
  // Fetches until rows rows are held or the walk is over.
  void FetchThrough(size_t rows);
  // One fetch of at most limit entries; false once the walk is over.
  bool FetchSome(int limit);
  bool WalkOver() const { return m_bWalkOver; }
  search_context& Walk() { return m_search; }
  const search_context& Walk() const { return m_search; }

  size_t Size() const { return m_rows.size(); }
  const held_entry& Entry(size_t row) const { return *m_rows[row]; }

  // Ticks. Each change is announced by dataChanged on the row and then
  // checksChanged once.
  bool IsChecked(size_t row) const { return row < m_rows.size() && m_rows[row]->checked != 0; }
  void SetChecked(size_t row, bool checked);
  // Several rows at once (a span on the time line): checksChanged once.
  void SetCheckedRows(const std::vector<size_t>& rows, bool checked);
  // Rows [0, reach) get value, the rest are unticked: Select All.
  void SetAllChecked(size_t reach, bool value);
  uint64_t CheckedBytes() const { return m_checkedBytes; }
  size_t CheckedCount() const { return m_checkedCount; }
  // The ticked entries in row order; they stay valid until Clear.
  std::vector<const held_entry*> CheckedEntries() const;
  std::vector<size_t> CheckedRows() const;

  // A preview made for a row (shown in its tooltip); "" when none can be made.
  bool HasPreview(size_t row) const;
  void SetPreview(size_t row, const QString& tip);

  // The text of the tooltip of a row without its preview: what is wrong
  // with it, or how much of a recovered recording survived. "" when sound.
  QString NoteOf(size_t row) const;

 signals:
  void checksChanged();

 private:
  void Append(const recording_entry* entries, int count);
  void EmitRowChanged(size_t row);
  // Sets a row's tick and announces the row; false when it already was so.
  bool TickRow(size_t row, bool checked);

  std::vector<std::unique_ptr<held_entry>> m_rows;  // stable addresses: the worker holds them
  std::vector<std::unique_ptr<recovered_recording>> m_recovered;
  std::vector<QString> m_previews;  // per row; null: not made yet
  search_context m_search;
  bool m_bWalkOver = true;
  uint64_t m_checkedBytes = 0;
  size_t m_checkedCount = 0;
};
