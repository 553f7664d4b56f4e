/*
 * Holds the result of a recording search as a flat Qt table, one row per recording, with its tick
 * and its preview tooltip. Rows come in through Append, either from recovered recordings or from a
 * search walk that StartWalk begins and FetchSome continues in portions until m_bWalkOver is set.
 * m_rows and m_previews run in parallel, and m_checkedBytes and m_checkedCount follow the ticks,
 * so a tick on a listed row changes through TickRow or SetAllChecked. checksChanged then tells
 * listeners to read the totals again.
 */
#include "dialog/result_model.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QStyle>
#include <algorithm>

#include "dialog/translate_qt.h"

namespace {
// "YYYY-MM-DD HH:MM:SS" from a date and the time of day at offset in the
// recording's name (HH.MM.SS).
QString date_and_name_time(int year, int month, int day, const char* name, int offset) {
  // The name holds the start at offset 0 and the end at offset 9: "08.15.30-09.00.00" with offset
  // 9 gives "09.00.00", shown as "09:00:00". The size checks below keep a shorter name from being
  // written past its end.
  QString time = QString::fromLatin1(name).mid(offset, 8);
  if (time.size() > 2) time[2] = ':';
  if (time.size() > 5) time[5] = ':';
  return QString::asprintf("%04d-%02d-%02d ", year, month, day) + time;
}

// Disk, channel and row count from 0 inside and from 1 on screen. The size is cut to whole units
// of 1024 bytes, so 1500 bytes show as "1Kb" and 1000 bytes as "0Kb".
QString cell_text(const recording_entry& e, size_t row, int column) {
  switch (column) {
    case CResultModel::INDEX: return QString::number(row + 1);
    case CResultModel::DISK: return Translate("Disk") + QString::number(e.disk + 1);
    case CResultModel::START_TIME:
      return date_and_name_time(e.start_year, e.start_month, e.start_day, e.result.name, 0);
    case CResultModel::END_TIME:
      return date_and_name_time(e.end_year, e.end_month, e.end_day, e.result.name, 9);
    case CResultModel::CHANNEL: return QString::number(e.channel + 1);
    case CResultModel::FILE_SIZE: return QString::number(e.result.size >> 10) + "Kb";
    default: return QString();
  }
}
}  // namespace

const char* const CResultModel::HEADINGS[COLUMN_COUNT] = {"Index",    "Disk Name", "Start Time",
                                                          "End Time", "Channel",   "File Size"};

CResultModel::CResultModel(QObject* parent) : QAbstractTableModel(parent) {}

CResultModel::~CResultModel() { release_search(m_search); }

int CResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

// A recovered entry gets the recovery note even when it also carries a suspect text. The result is
// plain text, so it needs escaping before it goes into HTML.
QString CResultModel::NoteOf(size_t row) const {
  const recording_entry& e = m_rows[row]->entry;
  if (e.recovered)
    return Translate("Recovered recording") + ": " + completeness_text(e.recovered->info.completeness) +
           ", " + recover_reason_text(e.recovered->info.reason);
  if (e.suspect[0]) return Translate("Suspect") + ": " + QString::fromLocal8Bit(e.suspect);
  return QString();
}

QVariant CResultModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const size_t row = static_cast<size_t>(index.row());
  const held_entry& held = *m_rows[row];
  const recording_entry& e = held.entry;
  switch (role) {
    case Qt::DisplayRole: return cell_text(e, row, index.column());
    case Qt::CheckStateRole:
      if (index.column() != INDEX) return {};
      return held.checked ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
      // A suspect or recovered recording is marked beside its tick.
      if (index.column() != INDEX || (!e.suspect[0] && !e.recovered)) return {};
      return QApplication::style()->standardIcon(e.recovered ? QStyle::SP_MessageBoxInformation
                                                             : QStyle::SP_MessageBoxWarning);
    case Qt::FontRole: {
      if (!e.recovered) return {};
      QFont italic;
      italic.setItalic(true);
      return italic;
    }
    case Qt::ToolTipRole: {
      QString tip = NoteOf(row);
      const QString& preview = m_previews[row];
      // Joined with a preview, the note becomes part of rich text and is escaped, so that a "<" in
      // it is not read as a tag. Alone, either one is passed on as it is.
      if (!preview.isEmpty()) tip = tip.isEmpty() ? preview : "<p>" + tip.toHtmlEscaped() + "</p>" + preview;
      if (tip.isEmpty()) return {};
      return tip;
    }
    default: return {};
  }
}

bool CResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || index.column() != INDEX ||
      !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return false;
  // Any state other than Qt::Checked, a partial one included, clears the tick.
  SetChecked(static_cast<size_t>(index.row()), value.value<Qt::CheckState>() == Qt::Checked);
  return true;
}

Qt::ItemFlags CResultModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (index.column() == INDEX) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant CResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
  if (role == Qt::DisplayRole) return Translate(HEADINGS[section]);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

// With m_bWalkOver set, FetchSome and FetchThrough do nothing until the next StartWalk. Pointers
// handed out by CheckedEntries are invalid after this.
void CResultModel::Clear() {
  beginResetModel();
  release_search(m_search);
  m_bWalkOver = true;
  m_rows.clear();
  m_recovered.clear();
  m_previews.clear();
  m_checkedBytes = 0;
  m_checkedCount = 0;
  endResetModel();
  emit checksChanged();
}

void CResultModel::AddRecovered(std::vector<recovered_recording> recovered) {
  std::vector<recording_entry> entries;
  for (recovered_recording& r : recovered) {
    // Each recording has its own allocation, so its address stays the same while m_recovered
    // grows.
    m_recovered.push_back(std::make_unique<recovered_recording>(std::move(r)));
    entries.push_back(recovered_entry(*m_recovered.back()));
  }
  Append(entries.data(), static_cast<int>(entries.size()));
}

// Adds to the rows already held; a new search needs Clear first. A count other than page_size ends
// the walk: 37 of 50 is the last portion, while 50 of 50 may have more behind it.
int CResultModel::StartWalk(const search_request& request, int page_size) {
  const int got = start_search(m_search, request, page_size);
  m_bWalkOver = got != page_size;
  Append(m_search.page.data(), got);
  return got;
}

bool CResultModel::FetchSome(int limit) {
  if (m_bWalkOver || limit <= 0) return false;
  // The walk pauses after limit matches and goes on from there next time.
  const int page_size = m_search.page_size;
  // The count is compared with this lowered size, not the usual one: with limit 20 and page size
  // 50, 20 matches leave the walk open. The usual size is put back for later calls.
  m_search.page_size = std::min(limit, page_size);
  const int asked = m_search.page_size;
  const int got = fetch_entries(m_search);
  m_search.page_size = page_size;
  m_bWalkOver = got != asked;
  Append(m_search.page.data(), got);
  return !m_bWalkOver;
}

// With 50 rows held, a page size of 50 and 120 wanted, this fetches 50 and then 20. It stops short
// when the walk ends first.
void CResultModel::FetchThrough(size_t rows) {
  while (!m_bWalkOver && m_rows.size() < rows) {
    const size_t page_size = static_cast<size_t>(std::max(m_search.page_size, 1));
    FetchSome(static_cast<int>(std::min(rows - m_rows.size(), page_size)));
  }
}

void CResultModel::Append(const recording_entry* entries, int count) {
  if (count <= 0) return;
  const int first = static_cast<int>(m_rows.size());
  beginInsertRows(QModelIndex(), first, first + count - 1);
  for (int i = 0; i < count; ++i) {
    auto held = std::make_unique<held_entry>();
    held->entry = entries[i];
    m_rows.push_back(std::move(held));
    // Every row gets a null preview, which HasPreview reads as not yet tried.
    m_previews.emplace_back();
  }
  endInsertRows();
}

void CResultModel::EmitRowChanged(size_t row) {
  const QModelIndex at = index(static_cast<int>(row), INDEX);
  emit dataChanged(at, at, {Qt::CheckStateRole});
}

void CResultModel::SetChecked(size_t row, bool checked) {
  if (TickRow(row, checked)) emit checksChanged();
}

void CResultModel::SetCheckedRows(const std::vector<size_t>& rows, bool checked) {
  bool changed = false;
  // TickRow stands left of the || so that it runs for every row; the other way round, the loop
  // would tick nothing more after the first change.
  for (const size_t row : rows) changed = TickRow(row, checked) || changed;
  if (changed) emit checksChanged();
}

// An unchanged tick returns early, so a row listed twice is counted once in the totals. The caller
// emits checksChanged, which lets a batch send it a single time.
bool CResultModel::TickRow(size_t row, bool checked) {
  if (row >= m_rows.size() || (m_rows[row]->checked != 0) == checked) return false;
  held_entry& held = *m_rows[row];
  held.checked = checked ? 1 : 0;
  if (checked) {
    m_checkedBytes += held.entry.result.size;
    ++m_checkedCount;
  } else {
    m_checkedBytes -= held.entry.result.size;
    --m_checkedCount;
  }
  EmitRowChanged(row);
  return true;
}

// Rows from reach on are unticked even when value is true: reach 100 of 250 rows ticks rows 0 to
// 99 and clears the rest. The totals are therefore built anew from zero.
void CResultModel::SetAllChecked(size_t reach, bool value) {
  m_checkedBytes = 0;
  m_checkedCount = 0;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    held_entry& held = *m_rows[i];
    held.checked = (value && i < reach) ? 1 : 0;
    if (!held.checked) continue;
    m_checkedBytes += held.entry.result.size;
    ++m_checkedCount;
  }
  if (!m_rows.empty())
    emit dataChanged(index(0, INDEX), index(static_cast<int>(m_rows.size()) - 1, INDEX),
                     {Qt::CheckStateRole});
  emit checksChanged();
}

// The pointers are borrowed from the model, in row order. They survive further appends, because
// each entry is allocated on its own.
std::vector<const held_entry*> CResultModel::CheckedEntries() const {
  std::vector<const held_entry*> out;
  for (const auto& held : m_rows)
    if (held->checked) out.push_back(held.get());
  return out;
}

std::vector<size_t> CResultModel::CheckedRows() const {
  std::vector<size_t> out;
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i]->checked) out.push_back(i);
  return out;
}

bool CResultModel::HasPreview(size_t row) const {
  return row < m_previews.size() && !m_previews[row].isNull();
}

void CResultModel::SetPreview(size_t row, const QString& tip) {
  if (row >= m_previews.size()) return;
  // Never null once made, so that "none can be made" is remembered.
  m_previews[row] = tip.isNull() ? QString("") : tip;
  // The tooltip is the same in every column, so the change is announced for the whole row.
  const QModelIndex first = index(static_cast<int>(row), 0),
                    last = index(static_cast<int>(row), COLUMN_COUNT - 1);
  emit dataChanged(first, last, {Qt::ToolTipRole});
}
