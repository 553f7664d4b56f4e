// The destination folder, the download, its progress, Cancel and closing.
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>

#include "core/core_lock.h"
#include "core/download_summary.h"
#include "core/free_space.h"
#include "core/report_gather.h"
#include "core/report_writer.h"
#include "core/write_probe.h"
#include "core/messages.h"
#include "dialog/folder_browser.h"
#include "dialog/message_box.h"
#include "dialog/reclift_dlg.h"
#include "dialog/translate_qt.h"

namespace {
// Makes and writes the report of a download folder; the line the summary
// gives it. Run on its own thread: the core is its alone meanwhile.
QString write_download_report(const report_request& request) {
  core_guard guard(core_mutex());
  report r;
  std::string error;
  if (!make_report(request, &r, &error) || !write_report(request.dest, r, &error))
    return QString::fromLocal8Bit(("report not written: " + error).c_str());
  return QString::fromLocal8Bit(
      (std::string("report: ") + REPORT_HTML_NAME + ", " + REPORT_JSON_NAME).c_str());
}

// The worker is asked to stop and given this long before the dialog simply
// waits for it: it ends within one block, and killing it would leave its
// stream, file and buffer behind.
constexpr auto STOP_WAIT = std::chrono::milliseconds(13 * 20);
}  // namespace

void CRecliftDlg::OnBrowse() {
  const QString folder = BrowseForFolder(Translate("Select a folder"), this, m_strPath);
  if (folder.isEmpty()) return;
  m_strPath = folder;
  m_editPath->setText(m_strPath);
  RefreshFreeSpace();
}

void CRecliftDlg::OnDownload() {
  if (m_results->CheckedBytes() == 0) return;
  UpdateData(true);
  // The offset as the command line's --clock-offset takes it; empty: none.
  clock_offset offset;
  const std::string offset_text = m_editOffset->text().trimmed().toStdString();
  std::string offset_error;
  if (!offset_text.empty() && !parse_clock_offset(offset_text, &offset, &offset_error)) {
    ShowMessage(this, MSG_CLOCK_OFFSET_ERROR, MessageIcon::Error, MessageButtons::Ok,
                QString::fromStdString(offset_error));
    return;
  }
  const std::string destination = QFile::encodeName(m_strPath).toStdString();
  std::vector<const held_entry*> checked = m_results->CheckedEntries();
  std::string reason;
  // A folder that refuses files (read-only, /proc) is named as such, not as
  // one without room.
  if (!can_write_into(destination, &reason)) {
    ShowMessage(this, MSG_IO_ERROR, MessageIcon::Error, MessageButtons::Ok,
                QString::fromLocal8Bit(reason.c_str()));
    return;
  }
  if (!selection_fits(destination, checked)) {
    ShowMessage(this, MSG_NO_SPACE, MessageIcon::Error);
    return;
  }
  m_nLastPercent = -1;
  download_worker::options options;
  options.io = m_pDownloadIo;
  options.hash = true;  // reclift-manifest.csv carries the SHA-256 of every file
  options.offset = offset;
  m_downloadOffset = offset;
  m_strDownloadStarted = local_time_now();
  if (!m_hThread.start(std::move(checked), destination, options)) {
    ShowMessage(this, MSG_IO_ERROR, MessageIcon::Error, MessageButtons::Ok,
                QString::fromLocal8Bit((destination + ": " + m_hThread.start_error()).c_str()));
    return;
  }
  m_strDownloadDest = destination;
  m_bReportDue = true;
  m_bDownloading = 1;
  m_timer.start();
  UpdateControlStates();
}

void CRecliftDlg::OnTimer() {
  const int percent = static_cast<int>(static_cast<double>(m_hThread.copied_bytes()) /
                                       static_cast<double>(m_hThread.selected_bytes()) * 100.0);
  if (m_hThread.is_running()) {
    if (percent <= 100 && percent != m_nLastPercent) {
      m_nLastPercent = percent;
      m_progress->setValue(percent);
    }
    return;
  }
  // The exit question is open: the end is reported once it is answered.
  if (m_bAsking) return;
  const download_outcome outcome = m_hThread.outcome();
  // The report, as the command line's download --report (not after a
  // cancel, nor over a manifest that is not whole), is made off the UI
  // thread; the dialog stays in its downloading state until it is written.
  if (m_bReportDue) {
    m_bReportDue = false;
    if (outcome != download_outcome::cancelled && m_hThread.manifest_error().empty()) {
      m_reportJob = std::async(std::launch::async, write_download_report, DownloadReportRequest());
      return;
    }
  }
  if (m_reportJob.valid() && m_reportJob.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return;
  m_timer.stop();
  m_progress->setValue(0);
  QStringList summary;
  for (const std::string& line : download_summary_lines(m_hThread, m_strDownloadDest))
    summary << QString::fromLocal8Bit(line.c_str());
  if (m_reportJob.valid()) summary << m_reportJob.get();
  m_strDownloadSummary = summary.join('\n');
  m_bDownloading = 0;
  RefreshFreeSpace();  // what the copy took
  UpdateControlStates();
  if (const char* message = outcome_message(outcome))
    ShowMessage(this, message,
                outcome == download_outcome::complete ? MessageIcon::Information : MessageIcon::Error,
                MessageButtons::Ok, m_strDownloadSummary);
}

report_request CRecliftDlg::DownloadReportRequest() const {
  report_request request;
  request.dest = m_strDownloadDest;
  while (request.dest.size() > 1 && request.dest.back() == '/') request.dest.pop_back();
  request.case_fields = m_case;
  request.offset = m_downloadOffset;
  request.work_started = m_strDownloadStarted;
  request.disk_count = m_nDiskCount;
  return request;
}

void CRecliftDlg::OnCancelDownload() { StopDownload(); }

void CRecliftDlg::StopDownload() {
  if (!m_hThread.stop_download(STOP_WAIT)) m_hThread.wait();
}

void CRecliftDlg::OnClose() {
  if (m_bDownloading) {
    // The copy goes on while the question is open; the answer is taken for
    // the state at the moment it is given.
    m_bAsking = true;
    const MessageAnswer answer = ShowMessage(this, MSG_EXIT_WHILE_DOWNLOADING, MessageIcon::Question,
                                             MessageButtons::YesNo);
    m_bAsking = false;
    if (answer == MessageAnswer::No) {
      if (!m_hThread.is_running()) {
        // It ended meanwhile: report it now, its report written first.
        OnTimer();
        if (m_reportJob.valid()) {
          m_reportJob.wait();
          OnTimer();
        }
      }
      return;
    }
    StopDownload();
  }
  m_timer.stop();
  m_bEnding = true;
  reject();
}
