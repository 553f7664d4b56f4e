// The status line under the buttons (results, page, the disks' read-only
// state) and the selection against the destination's free space, shown in
// the progress bar.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <set>

#include "core/disk_access.h"
#include "core/free_space.h"
#include "dialog/reclift_dlg.h"
#include "dialog/translate_qt.h"

namespace {
// Turns the search and disk state into text for the status label and the progress bar.
// UpdateStatus brings it together: it joins the non-empty results, health and last-outcome parts
// with the write state, then puts SelectionText in the bar unless a download is using it.
// SelectionText works from the free space that RefreshFreeSpace stored, so a changed destination
// shows only after that method has run again.
QString size_text(uint64_t bytes) { return QLocale::c().formattedDataSize(static_cast<qint64>(bytes)); }
}  // namespace

QString CRecliftDlg::ResultsText() const {
  if (!m_bHaveResults) return QString();
  const QString count = QString::number(m_results->Size()), page = QString::number(m_nPage + 1);
  // Until the walk is over, Size() counts only the entries fetched so far, so the text gives a
  // lower bound and no page total.
  if (!m_results->WalkOver()) return Translate("Recordings: at least %1, page %2").arg(count, page);
  const size_t page_size = static_cast<size_t>(m_nPageSize);
  // Rounds up: 41 results at 20 a page give (41 + 19) / 20 = 3 pages.
  const size_t pages = std::max<size_t>(1, (m_results->Size() + page_size - 1) / page_size);
  return Translate("Recordings: %1, page %2 of %3").arg(count, page, QString::number(pages));
}

QString CRecliftDlg::SelectionText() const {
  const std::vector<const held_entry*> checked = m_results->CheckedEntries();
  std::set<size_t> pages;
  // The set counts a page once however many of its rows are ticked: at 20 a page, rows 3, 7 and 45
  // fall on pages 0, 0 and 2, so two pages.
  for (size_t row : m_results->CheckedRows()) pages.insert(row / static_cast<size_t>(m_nPageSize));
  if (checked.empty()) return QString();
  const QString count = QString::number(checked.size());
  const QString what =
      checked.size() == 1 ? Translate("1 recording selected")
      : pages.size() == 1
          ? Translate("%1 recordings selected on 1 page").arg(count)
          : Translate("%1 recordings selected on %2 pages").arg(count, QString::number(pages.size()));
  // This figure leaves out the overhead counted by the check below, so "too little" can appear
  // even when it is smaller than the free space.
  const QString size = size_text(m_results->CheckedBytes());
  if (!m_bSpaceKnown) return what + ": " + Translate("%1, free space unknown").arg(size);
  const QString free = size_text(m_destSpace.free_bytes);
  // The download's own check: files, folders and manifest in whole blocks.
  if (space_needed(checked, m_destSpace.block_bytes) > m_destSpace.free_bytes)
    return what + ": " + Translate("%1, only %2 free: too little").arg(size, free);
  return what + ": " + Translate("%1 of %2 free").arg(size, free);
}

const std::vector<partition_problem>& CRecliftDlg::DiskProblems(int disk) const {
  // Static, because the method returns a reference; it answers for index -1 (no disk chosen) as
  // well as one past the end.
  static const std::vector<partition_problem> none;
  if (disk < 0 || static_cast<size_t>(disk) >= m_diskProblems.size()) return none;
  return m_diskProblems[static_cast<size_t>(disk)];
}

QString CRecliftDlg::DiskHealthText() const {
  const int disk = m_cmbDisk->currentIndex();
  bool unmountable = false, suspect = false;
  // Each problem sets exactly one flag: whatever is not unmountable counts as suspect.
  for (const partition_problem& p : DiskProblems(disk)) (p.unmountable ? unmountable : suspect) = true;
  const QString name = Translate("Disk") + QString::number(disk + 1);
  if (unmountable && suspect) return Translate("%1: partitions not mounted and suspect").arg(name);
  if (unmountable) return Translate("%1: a partition could not be mounted").arg(name);
  if (suspect) return Translate("%1: suspect partition").arg(name);
  return QString();
}

void CRecliftDlg::UpdateStatus() {
  QStringList parts;
  if (const QString results = ResultsText(); !results.isEmpty()) parts << results;
  if (const QString health = DiskHealthText(); !health.isEmpty()) parts << health;
  if (!m_strLastOutcome.isEmpty()) parts << m_strLastOutcome;
  parts << (disk_writes_allowed() ? Translate("Writes to the disks allowed (--write)")
                                  : Translate("Read-only"));
  m_lblStatus->setText(parts.join(QStringLiteral(" \u00b7 ")));
  // While a download runs the bar shows its progress (OnTimer).
  if (!m_bDownloading) m_progress->setFormat(SelectionText());
}

void CRecliftDlg::RefreshFreeSpace() {
  // Both members are set before UpdateStatus, which reads them through SelectionText.
  m_bSpaceKnown = query_free_space(QFile::encodeName(m_strPath).toStdString(), &m_destSpace);
  UpdateStatus();
}
