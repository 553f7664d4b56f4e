// The destination folder, the download, its progress, Cancel and closing.
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QTime>
#include <QLineEdit>
#include <QProgressBar>

#include "core/core_lock.h"
#include "core/download_summary.h"
#include "core/exporter.h"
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
// Makes and writes the report of a download folder; why it could not be,
// or "" when it was. Run on its own thread: the core is its alone meanwhile.
std::string write_download_report(const report_request& request) {
  core_guard guard(core_mutex());
  report r;
  std::string error;
  if (!make_report(request, &r, &error) || !write_report(request.dest, r, &error))
    return error.empty() ? std::string("?") : error;
  return std::string();
}

std::string translate_text(const std::string& key) { return Translate(key); }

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

bool CRecliftDlg::ReadClockOffset(clock_offset* offset) {
  // The offset as the command line's --clock-offset takes it; empty: none.
  *offset = clock_offset{};
  const std::string text = m_editOffset->text().trimmed().toStdString();
  std::string error;
  if (text.empty() || parse_clock_offset(text, offset, &error, translate_text)) return true;
  ShowMessage(this, MSG_CLOCK_OFFSET_ERROR, MessageIcon::Error, MessageButtons::Ok,
              QString::fromStdString(error));
  m_editOffset->setFocus();
  return false;
}

bool CRecliftDlg::ReadRecorderZone(recorder_zone* zone) {
  *zone = recorder_zone{};
  const std::string text = m_editZone->text().trimmed().toStdString();
  std::string error;
  if (text.empty() || parse_recorder_zone(text, zone, &error)) return true;
  // The reason without the command line's option name.
  const size_t reason = error.find(": ");
  ShowMessage(this, MSG_RECORDER_ZONE_ERROR, MessageIcon::Error, MessageButtons::Ok,
              QString::fromStdString(reason == std::string::npos ? error : error.substr(reason + 2)));
  m_editZone->setFocus();
  return false;
}

void CRecliftDlg::OnDownload() {
  if (m_results->CheckedBytes() == 0) return;
  UpdateData(true);
  clock_offset offset;
  if (!ReadClockOffset(&offset)) return;
  recorder_zone zone;
  if (!ReadRecorderZone(&zone)) return;
  const std::string destination = QFile::encodeName(m_strPath).toStdString();
  // The walk ends here: the download and its report restart the core,
  // which a paused walk could not survive.
  m_walkTimer.stop();
  m_results->FetchThrough(SIZE_MAX);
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
  options.zone = zone;
  if (m_bPlayable) options.exports.push_back(&mp4_exporter());
  m_downloadOffset = offset;
  m_downloadZone = zone;
  m_strDownloadStarted = local_time_now();
  if (!m_hThread.start(std::move(checked), destination, options)) {
    ShowMessage(this, MSG_IO_ERROR, MessageIcon::Error, MessageButtons::Ok,
                QString::fromLocal8Bit((destination + ": " + m_hThread.start_error()).c_str()));
    return;
  }
  m_strDownloadDest = destination;
  m_bReportDue = true;
  m_bOutcomeDue = false;
  m_bDownloading = 1;
  m_nDownloadFiles = m_results->CheckedCount();
  m_downloadClock.start();
  m_strLastOutcome.clear();
  m_timer.start();
  UpdateControlStates();
}

void CRecliftDlg::OnTimer() {
  if (m_hThread.is_running()) {
    const uint64_t total = m_hThread.selected_bytes();
    const int percent = total ? static_cast<int>(static_cast<double>(m_hThread.copied_bytes()) /
                                                 static_cast<double>(total) * 100.0)
                              : 0;
    if (percent <= 100 && percent != m_nLastPercent) {
      m_nLastPercent = percent;
      m_progress->setValue(percent);
    }
    m_progress->setFormat(ProgressText());
    return;
  }
  const download_outcome outcome = m_hThread.outcome();
  // The report, as the command line's download --report (not after a
  // cancel, nor over a manifest that is not whole), is made off the UI
  // thread, also while the exit question is open; the dialog stays in its
  // downloading state until it is written.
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
  for (const std::string& line : download_summary_lines(m_hThread, m_strDownloadDest, translate_text))
    summary << QString::fromLocal8Bit(line.c_str());
  if (m_reportJob.valid()) {
    const std::string error = m_reportJob.get();
    summary << (error.empty()
                    ? Translate("report: %1, %2").arg(REPORT_HTML_NAME, REPORT_JSON_NAME)
                    : Translate("report not written: %1").arg(QString::fromLocal8Bit(error.c_str())));
  }
  m_strDownloadSummary = summary.join('\n');
  m_strLastOutcome = outcome == download_outcome::cancelled ? CancelledText() : QString();
  m_bDownloading = 0;
  RefreshFreeSpace();  // what the copy took
  UpdateControlStates();
  m_bOutcomeDue = true;
  // The exit question open over the end says that the download has ended;
  // the end message follows if the operator stays.
  if (m_bAsking) {
    if (QMessageBox* box = OpenMessageBox()) {
      box->setText(Translate(MSG_EXIT_AFTER_DOWNLOAD));
      box->setInformativeText(m_strDownloadSummary);
    }
    return;
  }
  ShowOutcome();
}

void CRecliftDlg::ShowOutcome() {
  if (!m_bOutcomeDue) return;
  m_bOutcomeDue = false;
  const download_outcome outcome = m_hThread.outcome();
  if (const char* message = outcome_message(outcome))
    ShowMessage(this, message,
                outcome == download_outcome::complete ? MessageIcon::Information : MessageIcon::Error,
                MessageButtons::Ok, m_strDownloadSummary);
}

QString CRecliftDlg::CancelledText() const {
  const download_counts c = count_outcomes(m_hThread.reports());
  size_t parts = 0;
  for (const copy_report& r : m_hThread.reports())
    if (r.status == copy_status::cancelled && !r.written_path.empty()) ++parts;
  return Translate("Cancelled: %1 files whole, %2 left as .part, %3 not started")
      .arg(QString::number(c.copied + c.copied_suspect), QString::number(parts),
           QString::number(c.cancelled - parts));
}

QString CRecliftDlg::ProgressText() const {
  const uint64_t done = m_hThread.copied_bytes(), total = m_hThread.selected_bytes();
  const double seconds = static_cast<double>(m_downloadClock.elapsed()) / 1000.0;
  auto size = [](uint64_t bytes) { return QLocale::c().formattedDataSize(static_cast<qint64>(bytes)); };
  QString text = Translate("%1 of %2 files, %3 of %4")
                     .arg(QString::number(m_hThread.entries_done()), QString::number(m_nDownloadFiles),
                          size(done), size(total));
  if (seconds < 0.5 || done == 0) return text;
  const double rate = static_cast<double>(done) / seconds;
  const qint64 left = total > done ? static_cast<qint64>(static_cast<double>(total - done) / rate + 0.5) : 0;
  return text + ", " +
         Translate("%1/s, %2 left")
             .arg(size(static_cast<uint64_t>(rate)),
                  QTime(0, 0).addSecs(static_cast<int>(left)).toString("HH:mm:ss"));
}

report_request CRecliftDlg::DownloadReportRequest() const {
  report_request request;
  request.dest = m_strDownloadDest;
  while (request.dest.size() > 1 && request.dest.back() == '/') request.dest.pop_back();
  request.case_fields = m_case;
  request.offset = m_downloadOffset;
  request.zone = m_downloadZone;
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
    // the state at the moment it is given. An end meanwhile changes the
    // question (OnTimer).
    m_bAsking = true;
    const MessageAnswer answer = ShowMessage(this, MSG_EXIT_WHILE_DOWNLOADING, MessageIcon::Question,
                                             MessageButtons::YesNo);
    m_bAsking = false;
    if (answer == MessageAnswer::No) {
      // Ended meanwhile: its report, written or being written, then the end.
      if (m_bDownloading && !m_hThread.is_running()) {
        OnTimer();
        if (m_reportJob.valid()) {
          m_reportJob.wait();
          OnTimer();
        }
      }
      ShowOutcome();
      return;
    }
    StopDownload();
  }
  m_timer.stop();
  m_bEnding = true;
  reject();
}
