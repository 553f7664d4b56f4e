// The search button, the result pages and the check boxes.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>

#include "core/damaged_sections.h"
#include "core/wall_time.h"
#include "core/messages.h"
#include "core/search_request.h"
#include "dialog/disk_notes.h"
#include "dialog/message_box.h"
#include "dialog/reclift_dlg.h"
#include "dialog/translate_qt.h"

namespace {
// The wall-clock time of the date of date_source and the time of day of
// time_source; false when either is no valid date and time.
bool combine_date_and_time(int64_t date_source, int64_t time_source, int64_t* out) {
  civil_time date{}, time{};
  if (!wall_civil(date_source, &date) || !wall_civil(time_source, &time)) return false;
  date.hour = time.hour;
  date.minute = time.minute;
  date.second = time.second;
  return wall_time_of(date, out);
}

// "YYYY-MM-DD HH:MM:SS" from a date and the time of day at offset in the
// recording's name (HH.MM.SS).
QString date_and_name_time(int year, int month, int day, const char* name, int offset) {
  QString time = QString::fromLatin1(name).mid(offset, 8);
  if (time.size() > 2) time[2] = ':';
  if (time.size() > 5) time[5] = ':';
  return QString::asprintf("%04d-%02d-%02d ", year, month, day) + time;
}

// One fetch of at most limit entries (limit not above the page size): the
// walk pauses after limit matches and goes on from there on the next fetch.
int fetch_at_most(search_context& search, int limit) {
  const int page_size = search.page_size;
  search.page_size = limit;
  const int got = fetch_entries(search);
  search.page_size = page_size;
  return got;
}

// What a damaged time section of the disk hides from the search, one line a
// partition, and how to add them to the results; empty when nothing.
QString damage_detail(int disk, bool recovered_included) {
  QStringList lines;
  for (const std::string& note : damaged_section_notes(disk)) lines << QString::fromStdString(note);
  if (!lines.isEmpty() && !recovered_included)
    lines << QStringLiteral("Tick \"Include recovered recordings\" to add them.");
  return lines.join('\n');
}

held_entry* entry_of(const QTreeWidgetItem* item) {
  return reinterpret_cast<held_entry*>(item->data(0, Qt::UserRole).value<quintptr>());
}
}  // namespace

void CRecliftDlg::OnSearch() {
  m_btnSearch->setEnabled(false);
  ProcessSearch();
  UpdateControlStates();
  m_btnSearch->setEnabled(true);
}

// The steps of a search; false when it stopped at a check.
bool CRecliftDlg::ProcessSearch() {
  UpdateData(true);
  FreeEntries();
  release_search(m_search);
  m_bHaveResults = m_bAllLoaded = m_nPage = m_nPagesShown = m_bFilling = m_bDownloading = 0;
  m_selectedBytes = 0;
  RefreshFreeSpace();  // the destination may have filled or been mounted since
  UpdateControlStates();

  search_request request;
  request.disk_position = m_cmbDisk->currentIndex();
  m_nDiskCount = RefreshDiskList();
  if (m_nDiskCount <= 0 || request.disk_position >= m_nDiskCount) {
    ShowMessage(this, MSG_NO_RECORD_DISK, MessageIcon::Information, MessageButtons::Ok,
                no_disk_cause(m_drives, m_nDiskCount, request.disk_position));
    if (m_nDiskCount > 0) m_cmbDisk->setCurrentIndex(0);
    m_cmbDisk->update();
    return false;
  }
  if (request.disk_position < 0) request.disk_position = 0;
  m_cmbDisk->setCurrentIndex(request.disk_position);

  int channel = m_cmbChannel->currentIndex();
  if (channel < 0) {
    channel = channel_from_typed_text(m_cmbChannel->currentText().toLocal8Bit().left(1024).constData());
    m_cmbChannel->setCurrentText(Translate("Channel") + " " + QString::number(channel));
  }
  request.channel_choice = channel;
  if (!combine_date_and_time(m_startDate, m_startTime, &request.query_start) ||
      !combine_date_and_time(m_endDate, m_endTime, &request.query_end)) {
    // The pickers only hold dates of 2000..2099; a failed conversion would
    // be the platform's, and is reported like a reversed window.
    ShowMessage(this, MSG_START_AFTER_END, MessageIcon::Information);
    return false;
  }
  request.type_letter = type_letter_from_text(m_cmbType->currentText().toStdString(), Translate);

  if (const char* message = check_search_request(m_nDiskCount, request)) {
    ShowMessage(this, message, MessageIcon::Information);
    if (std::strcmp(message, MSG_CHANNEL_ERROR) == 0) {
      m_cmbChannel->setFocus();
      m_cmbChannel->setCurrentIndex(0);
    }
    return false;
  }

  // Recovered recordings come first, ahead of the listing's pages.
  if (m_chkRecovered->isChecked()) {
    for (recovered_recording& r : recovered_for_search(request)) {
      m_recovered.push_back(std::make_unique<recovered_recording>(std::move(r)));
      auto held = std::make_unique<held_entry>();
      held->entry = recovered_entry(*m_recovered.back());
      m_entries.push_back(std::move(held));
    }
  }
  const int count = start_search(m_search, request, m_nPageSize);
  const QString damage = damage_detail(request.disk_position, m_chkRecovered->isChecked());
  if (count < 1 && m_entries.empty()) {
    ShowMessage(this, MSG_NO_RECORD, damage.isEmpty() ? MessageIcon::Information : MessageIcon::Warning,
                MessageButtons::Ok, damage);
    return false;
  }
  m_bHaveResults = 1;
  m_bAllLoaded = count != m_nPageSize;
  AppendPage(count);
  ShowPage();
  // With the box ticked the hidden recordings are among the results already.
  if (!damage.isEmpty() && !m_chkRecovered->isChecked())
    ShowMessage(this, MSG_SECTION_DAMAGED, MessageIcon::Warning, MessageButtons::Ok, damage);
  return true;
}

// Copies the first count entries of the page buffer, unchecked.
void CRecliftDlg::AppendPage(int count) {
  for (int i = 0; i < count; ++i) {
    auto held = std::make_unique<held_entry>();
    held->entry = m_search.page[static_cast<size_t>(i)];
    m_entries.push_back(std::move(held));
  }
}

// Fetches until page m_nPage is full and one entry beyond it is held, or the
// walk is over: whether a next page exists is known before it is asked for.
void CRecliftDlg::LoadThroughPage() {
  const size_t page_size = static_cast<size_t>(m_nPageSize);
  const size_t wanted = (static_cast<size_t>(m_nPage) + 1) * page_size + 1;
  while (!m_bAllLoaded && m_entries.size() < wanted) {
    const int limit = static_cast<int>(std::min(wanted - m_entries.size(), page_size));
    const int got = fetch_at_most(m_search, limit);
    m_bAllLoaded = got != limit;
    AppendPage(got);
  }
}

bool CRecliftDlg::ShowPage() {
  const size_t start = static_cast<size_t>(m_nPage) * static_cast<size_t>(m_nPageSize);
  LoadThroughPage();
  if (start >= m_entries.size()) return false;
  m_nPagesShown = std::max(m_nPagesShown, m_nPage + 1);
  m_bFilling = 1;
  m_list->clear();
  const size_t end = std::min(start + static_cast<size_t>(m_nPageSize), m_entries.size());
  const QString disk = Translate("Disk");
  QList<QTreeWidgetItem*> rows;
  for (size_t i = start; i < end; ++i) {
    held_entry& held = *m_entries[i];
    const recording_entry& e = held.entry;
    auto* row = new QTreeWidgetItem(
        QStringList{QString::number(i + 1), disk + QString::number(e.disk + 1),
                    date_and_name_time(e.start_year, e.start_month, e.start_day, e.result.name, 0),
                    date_and_name_time(e.end_year, e.end_month, e.end_day, e.result.name, 9),
                    QString::number(e.channel + 1), QString::number(e.result.size >> 10) + "Kb"});
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&held)));
    row->setCheckState(0, held.checked ? Qt::Checked : Qt::Unchecked);
    if (e.recovered) {
      // Marked: in italics, with how much of it survived and why it is not listed.
      QFont italic = m_list->font();
      italic.setItalic(true);
      const QString note = Translate("Recovered recording") + ": " +
                           completeness_text(e.recovered->info.completeness) + ", " +
                           recover_reason_text(e.recovered->info.reason);
      for (int c = 0; c < row->columnCount(); ++c) {
        row->setFont(c, italic);
        row->setToolTip(c, note);
      }
    }
    rows << row;
  }
  m_list->addTopLevelItems(rows);
  FitColumns();
  m_bFilling = 0;
  return true;
}

void CRecliftDlg::OnNextPage() {
  ++m_nPage;
  if (!ShowPage()) --m_nPage;
  UpdateControlStates();
}

void CRecliftDlg::OnPrevPage() {
  if (m_nPage == 0) return;
  --m_nPage;
  if (!ShowPage()) ++m_nPage;
  UpdateControlStates();
}

void CRecliftDlg::OnItemChanged(QTreeWidgetItem* item, int column) {
  if (m_bFilling || column != 0) return;
  held_entry* held = entry_of(item);
  if (!held) return;
  const int checked = item->checkState(0) == Qt::Checked ? 1 : 0;
  if (checked == held->checked) return;
  held->checked = checked;
  if (checked)
    m_selectedBytes += held->entry.result.size;
  else
    m_selectedBytes -= held->entry.result.size;
  m_btnDownload->setEnabled(m_selectedBytes > 0);
  UpdateStatus();
}

// Every page shown so far: the entry held beyond them only to know that a
// next page exists is not the operator's to tick unseen.
void CRecliftDlg::OnSelectAll() {
  if (m_list->topLevelItemCount() == 0) return;
  const held_entry* first = entry_of(m_list->topLevelItem(0));
  const int value = (first && first->checked) ? 0 : 1;
  m_bFilling = 1;  // the entries are set below, all at once
  for (int row = 0; row < m_list->topLevelItemCount(); ++row)
    m_list->topLevelItem(row)->setCheckState(0, value ? Qt::Checked : Qt::Unchecked);
  m_bFilling = 0;
  const size_t shown = std::min(m_entries.size(),
                                static_cast<size_t>(m_nPagesShown) * static_cast<size_t>(m_nPageSize));
  m_selectedBytes = 0;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    held_entry& held = *m_entries[i];
    held.checked = i < shown ? value : 0;
    if (held.checked) m_selectedBytes += held.entry.result.size;
  }
  m_btnDownload->setEnabled(m_selectedBytes > 0);
  UpdateStatus();
}

void CRecliftDlg::FreeEntries() {
  // The list's rows point at the entries: they go first.
  m_bFilling = 1;
  m_list->clear();
  m_bFilling = 0;
  m_previewTips.clear();
  m_entries.clear();
  m_recovered.clear();
}
