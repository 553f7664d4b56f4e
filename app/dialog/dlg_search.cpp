// The search button, the result pages and the check boxes.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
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

// What a damaged time section of the disk hides from the search, one line a
// partition, and how to add them to the results; empty when nothing.
QString damage_detail(int disk, bool recovered_included) {
  QStringList lines;
  for (const std::string& note : damaged_section_notes(disk)) lines << QString::fromStdString(note);
  if (!lines.isEmpty() && !recovered_included)
    lines << Translate("Tick \"Include recovered recordings\" to add them.");
  return lines.join('\n');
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
  m_bHaveResults = m_nPage = m_nPagesShown = m_bDownloading = 0;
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

  // A malformed clock offset is refused here, before any result is shown.
  if (clock_offset offset; !ReadClockOffset(&offset)) return false;

  if (const char* message = check_search_request(m_nDiskCount, request)) {
    ShowMessage(this, message, MessageIcon::Information);
    if (std::strcmp(message, MSG_CHANNEL_ERROR) == 0) {
      m_cmbChannel->setFocus();
      m_cmbChannel->setCurrentIndex(0);
    }
    return false;
  }

  // Recovered recordings come first, ahead of the listing's pages.
  if (m_chkRecovered->isChecked()) m_results->AddRecovered(recovered_for_search(request));
  m_results->StartWalk(request, m_nPageSize);
  const QString damage = damage_detail(request.disk_position, m_chkRecovered->isChecked());
  if (m_results->Size() == 0) {
    // A partition that could not be mounted is the cause, not an empty window.
    std::vector<partition_problem> problems;
    for (const partition_problem& p : DiskProblems(request.disk_position))
      if (p.unmountable) problems.push_back(p);
    const QString cause = partition_problem_lines(request.disk_position, problems).join('\n');
    if (!cause.isEmpty()) {
      ShowMessage(this, MSG_PARTITION_NOT_MOUNTED, MessageIcon::Warning, MessageButtons::Ok,
                  damage.isEmpty() ? cause : cause + '\n' + damage);
      return false;
    }
    ShowMessage(this, MSG_NO_RECORD, damage.isEmpty() ? MessageIcon::Information : MessageIcon::Warning,
                MessageButtons::Ok, damage);
    return false;
  }
  m_bHaveResults = 1;
  ShowPage();
  // The rest of the walk runs while the dialog is idle, for the totals.
  if (!m_results->WalkOver()) m_walkTimer.start();
  // With the box ticked the hidden recordings are among the results already.
  if (!damage.isEmpty() && !m_chkRecovered->isChecked())
    ShowMessage(this, MSG_SECTION_DAMAGED, MessageIcon::Warning, MessageButtons::Ok, damage);
  return true;
}

// Fetches until page m_nPage is full and one entry beyond it is held, or the
// walk is over: whether a next page exists is known before it is asked for.
void CRecliftDlg::LoadThroughPage() {
  m_results->FetchThrough((static_cast<size_t>(m_nPage) + 1) * static_cast<size_t>(m_nPageSize) + 1);
}

void CRecliftDlg::OnWalkStep() {
  if (m_bDownloading || m_results->WalkOver()) {
    m_walkTimer.stop();
    return;
  }
  if (!m_results->FetchSome(m_nPageSize)) {
    m_walkTimer.stop();
    UpdateControlStates();
  }
}

bool CRecliftDlg::ShowPage() {
  const size_t start = static_cast<size_t>(m_nPage) * static_cast<size_t>(m_nPageSize);
  LoadThroughPage();
  if (start >= m_results->Size()) return false;
  m_nPagesShown = std::max(m_nPagesShown, m_nPage + 1);
  m_page->SetPage(static_cast<int>(start), m_nPageSize);
  m_list->scrollToTop();  // every page, and every new search, starts at its first row
  FitColumns();
  return true;
}

int CRecliftDlg::ResultRow(int page_row) const {
  const QModelIndex at = m_page->mapToSource(m_page->index(page_row, 0));
  return at.isValid() ? at.row() : -1;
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

void CRecliftDlg::OnChecksChanged() {
  m_btnDownload->setEnabled(m_results->CheckedBytes() > 0 && !m_bDownloading);
  UpdateStatus();
}

// Every page shown so far: the entries held beyond them (to know that a
// next page exists, or fetched for the totals) are not the operator's to
// tick unseen.
void CRecliftDlg::OnSelectAll() {
  if (m_page->rowCount() == 0) return;
  const bool value = !m_results->IsChecked(static_cast<size_t>(ResultRow(0)));
  m_results->SetAllChecked(static_cast<size_t>(m_nPagesShown) * static_cast<size_t>(m_nPageSize), value);
}

void CRecliftDlg::FreeEntries() {
  m_walkTimer.stop();
  m_results->Clear();
  m_page->SetPage(0, m_nPageSize);
}
