// The main dialog: disk, channel and time window, a paged result list with
// check boxes, the destination folder and the download with its progress.
// Every control carries its control id in the dynamic property "controlId".
#pragma once
#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/recorder_zone.h"
#include "core/disk_refresh.h"
#include "core/free_space.h"
#include "core/partition_health.h"
#include "core/download_worker.h"
#include "core/recovered.h"
#include "core/report_writer.h"
#include "core/search_walk.h"
#include "dialog/focus_ring.h"
#include "dialog/result_model.h"
#include "dialog/result_page.h"
#include "drive_info.h"
#include "ui/list_colors.h"
#include "ui/list_ctrl_ex.h"
#include "ui/main_skin.h"
#include "ui/xbutton.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QTimeEdit;
class QProgressBar;
class QLineEdit;
class CSkinScrollWnd;
class QLabel;

// Control ids of the dialog template.
namespace control_id {
constexpr int DISK = 1000, SEARCH = 1001, DOWNLOAD = 1002, CANCEL = 1003, PROGRESS = 1005, START_TIME = 1006,
              END_TIME = 1007, START_DATE = 1009, END_DATE = 1010, PATH = 1011, BROWSE = 1012, LIST = 1013,
              CHANNEL = 1014, PREV_PAGE = 1015, NEXT_PAGE = 1016, SELECT_ALL = 1017, TYPE = 1018,
              RECOVERED = 1019, CLOCK_OFFSET = 1020, CASE_DETAILS = 1021, TIMELINE = 1022,
              RECORDER_ZONE = 1023, STATUS = 1030;
}  // namespace control_id

class CRecliftDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CRecliftDlg(QWidget* parent = nullptr);
  ~CRecliftDlg() override;

  // The control with the given id, or nullptr.
  QWidget* Control(int id) const;

  // Disk discovery and a restart of the whole core; the disk count.
  int RefreshDiskList();
  // Enabled states and the list's text colour from the dialog state.
  void UpdateControlStates();
  // Fills the list with page m_nPage, fetching it first when needed; false
  // when there is no entry at that page.
  bool ShowPage();
  void FreeEntries();
  // The status line and the selection text from the dialog state; the
  // destination's free space asked again first.
  void UpdateStatus();
  void RefreshFreeSpace();
  QString ResultsText() const;
  // What the status line says of the selected disk's partitions; "" when sound.
  QString DiskHealthText() const;
  // The partition problems of a disk (0-based) at the last refresh.
  const std::vector<partition_problem>& DiskProblems(int disk) const;
  QString SelectionText() const;
  // The progress bar's text during a download: files and bytes done, speed
  // and time left.
  QString ProgressText() const;
  // What a Cancel stopped: files whole, left as .part, not started.
  QString CancelledText() const;
  // The end message of the download just reported, once.
  void ShowOutcome();
  // Asks the worker to stop and waits until it has ended.
  void StopDownload();
  // Gives a row of a listed recording whose start FFmpeg can decode its
  // first frame as tooltip (made once per entry); at is a row of the list.
  void PreparePreviewTip(const QModelIndex& at);
  // The same for a row of the whole result (the time line's tooltips).
  void PreparePreviewRow(size_t row);
  // The result row of a row of the list's page, or -1.
  int ResultRow(int page_row) const;

  // Worker state as the dialog sees it.
  bool WorkerRunning() const { return m_hThread.is_running(); }
  uint64_t CopiedBytes() const { return m_hThread.copied_bytes(); }

 public slots:
  void OnSearch();
  void OnNextPage();
  void OnPrevPage();
  void OnSelectAll();
  void OnBrowse();
  void OnDownload();
  void OnCancelDownload();
  void OnCaseDetails();
  // Shows the time line of the results beside the dialog.
  void OnTimeline();
  void OnTimer();
  void OnClose();
  void OnCloseButton() { OnClose(); }
  void OnMinimizeButton() { showMinimized(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void OnInitDialog();
  void SetupSkin();
  void AddMnemonics();
  void SetTabOrder();
  void FitColumns();
  void PlaceControls();
  // Controls to members (true) or members to controls (false).
  void UpdateData(bool save);
  void OnChecksChanged();
  // One step of the walk after the first page, while the dialog is idle.
  void OnWalkStep();
  void LoadThroughPage();
  bool ProcessSearch();
  // The clock offset field; false, said in a message box, when it is malformed.
  bool ReadClockOffset(clock_offset* offset);
  // The recorder's time zone as --recorder-zone takes it; false after the
  // message when it is no zone.
  bool ReadRecorderZone(recorder_zone* zone);
  // What the examiner's report of the download just ended is made from.
  report_request DownloadReportRequest() const;

 public:
  // The dialog state, in the order the design lists it.
  QIcon m_hIcon;
  // The skin: header pieces and scroll sheet (lent to the list and its
  // scroll frame), the skin folder, background and caption, window region.
  QImage m_bmpHeaderStart, m_bmpHeaderSpan, m_bmpHeaderEnd;
  QImage m_bmpScrollBar;
  QString m_strSkinDir;
  CMainSkin m_skin;
  QRegion m_rgn;
  QProgressBar* m_progress = nullptr;
  uint8_t m_diskTable[DISK_TABLE_BYTES]{};
  drive_report m_drives;  // what backs each disk, and the drives not taken
  // The map of an earlier image run chosen for a drive (Case...), by drive
  // path; read at every disk refresh.
  std::map<std::string, std::string> m_driveMaps;
  // Each disk's partitions that did not mount or are suspect, at the refresh.
  std::vector<std::vector<partition_problem>> m_diskProblems;
  QString m_strPath;          // destination folder, ends with "/"
  download_worker m_hThread;  // the download worker and its thread
  int64_t m_startDate = 0, m_startTime = 0, m_endDate = 0, m_endTime = 0;
  int m_bHaveResults = 0;
  int m_nPage = 0;
  int m_nPagesShown = 0;  // pages the list has shown since the search: Select All's reach
  int m_nPageSize = DEFAULT_PAGE_SIZE;
  // The whole result of the search with its ticks, and the page of it the
  // list shows.
  CResultModel* m_results = nullptr;
  CResultPage* m_page = nullptr;
  int m_bDownloading = 0;
  int m_nLastPercent = -1;
  int m_nDiskCount = 0;
  // Adapter calls of the download; nullptr: the core's (tests slow them).
  const adapter_io* m_pDownloadIo = nullptr;
  CSkinScrollWnd* m_pScrollWnd = nullptr;  // not owned: it goes with the list
  CXButton *m_btnSearch = nullptr, *m_btnDownload = nullptr, *m_btnCancel = nullptr,
           *m_btnSelectAll = nullptr, *m_btnPrevPage = nullptr, *m_btnNextPage = nullptr,
           *m_btnBrowse = nullptr;
  QComboBox *m_cmbType = nullptr, *m_cmbDisk = nullptr, *m_cmbChannel = nullptr;
  QCheckBox* m_chkRecovered = nullptr;  // "Include recovered recordings"
  // The recorder clock's offset, as --clock-offset takes it; empty: none.
  QLineEdit* m_editOffset = nullptr;
  // The zone the recorder's clock kept, as --recorder-zone takes it; empty: not known.
  QLineEdit* m_editZone = nullptr;
  CXButton* m_btnCase = nullptr;  // "Case..."
  CXButton* m_btnTimeline = nullptr;
  class CTimelineWindow* m_timeline = nullptr;  // made on the first OnTimeline
  CListCtrlEx* m_list = nullptr;
  CFocusRing* m_focusRing = nullptr;  // around the focused selector or check box
  list_colors m_listColors;           // the design's, or the skin's ListColors
  QLabel* m_lblStatus = nullptr;      // under the buttons
  free_space m_destSpace;             // of the destination, asked when it may have changed
  bool m_bSpaceKnown = false;

 private:
  QDateEdit *m_dateStart = nullptr, *m_dateEnd = nullptr;
  QTimeEdit *m_timeStart = nullptr, *m_timeEnd = nullptr;
  QLineEdit* m_editPath = nullptr;
  QTimer m_timer;                 // timer 1: download progress, every PROGRESS_TIMER_MS
  QTimer m_walkTimer;             // the rest of the walk, a page at a time, when idle
  bool m_bEnding = false;         // the dialog is ending; the close is let through
  bool m_bAsking = false;         // the exit question is open
  bool m_bOutcomeDue = false;     // the end message of the download is still to be shown
  size_t m_nDownloadFiles = 0;    // entries of the current download
  QElapsedTimer m_downloadClock;  // since its start
  QString m_strLastOutcome;       // what the last Cancel stopped, for the status line

 public:
  std::string m_strDownloadDest;  // destination of the current or last download
  // The report of every download: the case fields, the offset and the start.
  report_case m_case;
  bool m_bPlayable = false;  // "MP4 copies" in the case dialog: the MP4 exporter runs too
  clock_offset m_downloadOffset;
  recorder_zone m_downloadZone;
  std::string m_strDownloadStarted;
  bool m_bReportDue = false;             // the download's report is still to be made
  std::future<std::string> m_reportJob;  // the report being written: why it failed, "" when written
  QString m_strDownloadSummary;          // closing lines of the last download
};
