#include "dialog/reclift_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimeEdit>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "common/le.h"
#include "core/disk_access.h"
#include "core/drive_map.h"
#include "dialog/disk_notes.h"
#include "core/wall_time.h"
#include "core/messages.h"
#include "dialog/dialog_units.h"
#include "dialog/message_box.h"
#include "dialog/timeline_window.h"
#include "dialog/translate_qt.h"
#include "sektal.h"
#include "ui/skin_font.h"

namespace {
// The template: 334 x 291 dialog units.
const QSize CLIENT_SIZE(DialogUnitsToPixelsX(334), DialogUnitsToPixelsY(291));

// Controls whose rectangles are client pixels, put back on every paint.
struct pixel_rect {
  int id;
  QRect rect;
};
const pixel_rect PIXEL_RECTS[] = {
    {control_id::DISK, {99, 43, 95, 21}},           {control_id::CHANNEL, {222, 43, 95, 21}},
    {control_id::TYPE, {345, 43, 95, 21}},          {control_id::START_DATE, {99, 70, 95, 21}},
    {control_id::START_TIME, {222, 70, 95, 21}},    {control_id::END_DATE, {99, 98, 95, 21}},
    {control_id::END_TIME, {222, 98, 95, 21}},      {control_id::LIST, {2, 129, 498, 224}},
    {control_id::PATH, {97, 404, 355, 26}},         {control_id::PROGRESS, {17, 438, 465, 25}},
    {control_id::RECOVERED, {318, 43, 175, 21}},    {control_id::CLOCK_OFFSET, {345, 70, 80, 21}},
    {control_id::RECORDER_ZONE, {428, 70, 57, 21}},
};

// The status line: the strip of the skin between the button row and the
// destination panel.
const QRect STATUS_RECT(8, 378, 484, 14);

QColor from_colorref(uint32_t bgr) { return ColorFromRef(bgr); }
// Light text beside the list (check box, status line), on the dialog's surface.
constexpr uint32_t LIGHT_TEXT = 0xC8C8C8;
// Download progress polling: the recorder's 1 ms timer never fired faster
// than the window system's ~16 ms tick, and a progress bar needs no more.
constexpr int PROGRESS_TIMER_MS = 16;

// A translation key: it holds no "=" (the language file's separator).
const char CLOCK_OFFSET_TIP[] =
    "Recorder clock offset: +HH:MM:SS or -HH:MM:SS to add to the recorder's times, or the recorder's "
    "time and the real time at that moment joined by an equals sign (YYYY-MM-DD HH:MM:SS each)";

const char RECORDER_ZONE_TIP[] =
    "The time zone the recorder's clock was set to: a name such as Europe/Berlin, or an offset such as "
    "+08:00. "
    "With it the manifest and the report give each recording's start and end in UTC";

const char* const TYPE_ENTRIES[] = {"全部录像", "普通录像", "卡号录像", "报警录像", "动检录像"};

// The locale's numeric short date with a four-digit year, so every year of
// the allowed range reads unambiguously and fits the picker; a locale whose
// short date names the month gets the list's year-month-day form.
QString short_date_format() {
  QString format = QLocale().dateFormat(QLocale::ShortFormat);
  if (format.contains(QLatin1String("MMM"))) return QStringLiteral("yyyy-MM-dd");
  if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), "yyyy");
  return format;
}

template <typename Widget>
Widget* with_id(Widget* widget, int id) {
  widget->setProperty("controlId", id);
  return widget;
}

// The pickers hold the recorder's wall-clock time as plain fields: each value
// goes in and out as the date and time of day it shows, never through the
// host's zone, so the search window is exactly the one on screen. 0 when
// invalid.
int64_t wall_time_from_fields(const QDate& date, const QTime& time) {
  const civil_time c{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
  int64_t t = 0;
  return wall_time_of(c, &t) ? t : 0;
}

civil_time wall_fields_of(int64_t t) {
  civil_time c{2000, 1, 1, 0, 0, 0};
  wall_civil(t, &c);
  return c;
}

QDate date_of(int64_t t) {
  const civil_time c = wall_fields_of(t);
  return QDate(c.year, c.month, c.day);
}

QTime time_of_day(int64_t t) {
  const civil_time c = wall_fields_of(t);
  return QTime(c.hour, c.minute, c.second);
}
}  // namespace

// text with an Alt+letter mnemonic: its first letter (either case) is marked,
// or, where the text lacks it (a translation), "(&L)" follows, as Chinese
// programs write it. A text that has one already stays.
QString with_mnemonic(const QString& text, QChar letter) {
  if (text.contains('&')) return text;
  const qsizetype at = text.indexOf(letter, 0, Qt::CaseInsensitive);
  if (at >= 0) return QString(text).insert(at, '&');
  return text + "(&" + letter.toUpper() + ")";
}

// The icon lives in a resource of this static library.
static void init_resources() { Q_INIT_RESOURCE(reclift); }

CRecliftDlg::CRecliftDlg(QWidget* parent) : QDialog(parent) {
  init_resources();
  // A borderless top-level window with a taskbar entry.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint);
  setFixedSize(CLIENT_SIZE);
  // The template's 8-point shell font, which its dialog units are based on.
  QFont shell_font = font();
  shell_font.setPointSize(8);
  setFont(shell_font);
  m_hIcon = QIcon(QStringLiteral(":/reclift/reclift.png"));
  m_strPath = QDir::homePath() + "/";
  m_timer.setInterval(PROGRESS_TIMER_MS);
  connect(&m_timer, &QTimer::timeout, this, &CRecliftDlg::OnTimer);
  m_walkTimer.setInterval(0);
  connect(&m_walkTimer, &QTimer::timeout, this, &CRecliftDlg::OnWalkStep);
  m_results = new CResultModel(this);
  m_page = new CResultPage(this);
  m_page->setSourceModel(m_results);
  connect(m_results, &CResultModel::checksChanged, this, &CRecliftDlg::OnChecksChanged);
  CreateControls();
  qApp->installEventFilter(this);
  OnInitDialog();
}

CRecliftDlg::~CRecliftDlg() {
  qApp->removeEventFilter(this);
  StopDownload();
  if (m_reportJob.valid()) m_reportJob.wait();  // it uses the core
  FreeEntries();
}

QWidget* CRecliftDlg::Control(int id) const {
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->property("controlId").toInt() == id) return child;
  return nullptr;
}

void CRecliftDlg::CreateControls() {
  using namespace control_id;
  auto combo = [this](int id) {
    auto* box = with_id(new QComboBox(this), id);
    box->setMaxVisibleItems(20);
    return box;
  };
  m_cmbDisk = combo(DISK);
  m_cmbChannel = combo(CHANNEL);
  m_cmbType = combo(TYPE);
  m_cmbType->hide();
  connect(m_cmbDisk, &QComboBox::currentIndexChanged, this, [this](int index) {
    m_cmbDisk->setToolTip(m_cmbDisk->itemData(index, Qt::ToolTipRole).toString());
    UpdateStatus();
  });

  auto date_edit = [this](int id) {
    auto* edit = with_id(new QDateEdit(this), id);
    edit->setDisplayFormat(short_date_format());
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setCalendarPopup(true);
    edit->setTimeSpec(Qt::UTC);  // recorder time: the host's zone never shifts a value
    return edit;
  };
  auto time_edit = [this](int id) {
    auto* edit = with_id(new QTimeEdit(this), id);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setTimeSpec(Qt::UTC);
    return edit;
  };
  m_dateStart = date_edit(START_DATE);
  m_timeStart = time_edit(START_TIME);
  m_dateEnd = date_edit(END_DATE);
  m_timeEnd = time_edit(END_TIME);

  m_list = with_id(new CListCtrlEx(this), LIST);
  m_list->setRootIsDecorated(false);
  m_list->setItemsExpandable(false);
  m_list->setUniformRowHeights(true);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setAllColumnsShowFocus(true);
  m_list->setModel(m_page);
  m_list->header()->setStretchLastSection(false);

  auto button = [this](int id, const char* text, int x, int y, int w, int h) {
    auto* b = with_id(new CXButton(QString::fromUtf8(text), this), id);
    b->setAutoDefault(false);
    b->setGeometry(DialogUnitRect(x, y, w, h));
    return b;
  };
  m_btnSearch = button(SEARCH, "Search", 271, 57, 47, 15);
  m_btnDownload = button(DOWNLOAD, "Download", 7, 219, 50, 14);
  m_btnCancel = button(CANCEL, "Cancel", 64, 219, 50, 14);
  m_btnPrevPage = button(PREV_PAGE, "Previous Page", 160, 219, 50, 14);
  m_btnNextPage = button(NEXT_PAGE, "Next Page", 214, 219, 50, 14);
  m_btnSelectAll = button(SELECT_ALL, "Select All", 277, 219, 50, 14);
  m_btnBrowse = button(BROWSE, "...", 303, 249, 17, 15);
  m_btnCase = button(CASE_DETAILS, "Case...", 118, 219, 38, 14);
  m_btnTimeline = button(TIMELINE, "Time line", 215, 59, 52, 14);
  connect(m_btnSearch, &QPushButton::clicked, this, &CRecliftDlg::OnSearch);
  connect(m_btnDownload, &QPushButton::clicked, this, &CRecliftDlg::OnDownload);
  connect(m_btnCancel, &QPushButton::clicked, this, &CRecliftDlg::OnCancelDownload);
  connect(m_btnPrevPage, &QPushButton::clicked, this, &CRecliftDlg::OnPrevPage);
  connect(m_btnNextPage, &QPushButton::clicked, this, &CRecliftDlg::OnNextPage);
  connect(m_btnSelectAll, &QPushButton::clicked, this, &CRecliftDlg::OnSelectAll);
  connect(m_btnBrowse, &QPushButton::clicked, this, &CRecliftDlg::OnBrowse);
  connect(m_btnCase, &QPushButton::clicked, this, &CRecliftDlg::OnCaseDetails);
  connect(m_btnTimeline, &QPushButton::clicked, this, &CRecliftDlg::OnTimeline);

  m_chkRecovered = with_id(new QCheckBox(QStringLiteral("Include recovered recordings"), this), RECOVERED);
  QPalette light = m_chkRecovered->palette();
  light.setColor(QPalette::WindowText, from_colorref(LIGHT_TEXT));
  m_chkRecovered->setPalette(light);

  m_editOffset = with_id(new QLineEdit(this), CLOCK_OFFSET);
  m_editZone = with_id(new QLineEdit(this), RECORDER_ZONE);

  m_editPath = with_id(new QLineEdit(this), PATH);
  m_editPath->setReadOnly(true);
  m_progress = with_id(new QProgressBar(this), PROGRESS);
  // Between the skinned buttons and the destination panel.
  m_lblStatus = with_id(new QLabel(this), STATUS);
  m_lblStatus->setGeometry(STATUS_RECT);
  m_lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette status_palette = m_lblStatus->palette();
  status_palette.setColor(QPalette::WindowText, from_colorref(LIGHT_TEXT));
  m_lblStatus->setPalette(status_palette);
  // The selection against the free space is the bar's text.
  m_progress->setTextVisible(true);
  m_progress->setAlignment(Qt::AlignCenter);
  m_progress->setFormat(QString());

  // The template's labels stay hidden; the skin draws the visible ones.
  for (const char* text : {"Disk Name:", "Start Time:", "End Time:", "File Path:"})
    (new QLabel(QString::fromUtf8(text), this))->hide();
  PlaceControls();
  m_focusRing = new CFocusRing(this, from_colorref(LIGHT_TEXT));
  for (QWidget* control : std::initializer_list<QWidget*>{m_cmbDisk, m_cmbChannel, m_chkRecovered})
    m_focusRing->Watch(control);
}

// Tab goes left to right, top to bottom, as the controls lie: a control
// whose middle lies within the height of a row's first control is on that
// row.
void CRecliftDlg::SetTabOrder() {
  std::vector<QWidget*> controls;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->property("controlId").isNull() && !child->isHidden() && (child->focusPolicy() & Qt::TabFocus))
      controls.push_back(child);
  controls.push_back(m_list);  // it lies in its scroll frame
  auto place = [this](const QWidget* w) { return QRect(w->mapTo(this, QPoint(0, 0)), w->size()); };
  std::stable_sort(controls.begin(), controls.end(),
                   [&](QWidget* a, QWidget* b) { return place(a).center().y() < place(b).center().y(); });
  for (size_t row = 0; row < controls.size();) {
    const QRect first = place(controls[row]);
    size_t end = row + 1;
    while (end < controls.size() && place(controls[end]).center().y() <= first.bottom()) ++end;
    std::stable_sort(controls.begin() + static_cast<std::ptrdiff_t>(row),
                     controls.begin() + static_cast<std::ptrdiff_t>(end),
                     [&](QWidget* a, QWidget* b) { return place(a).left() < place(b).left(); });
    row = end;
  }
  for (size_t i = 1; i < controls.size(); ++i) setTabOrder(controls[i - 1], controls[i]);
}

// Alt+letter on the main buttons; Return and Escape stay without effect.
void CRecliftDlg::AddMnemonics() {
  const std::pair<CXButton*, char> keys[] = {{m_btnSearch, 'S'},   {m_btnDownload, 'D'},
                                             {m_btnCancel, 'C'},   {m_btnPrevPage, 'P'},
                                             {m_btnNextPage, 'N'}, {m_btnSelectAll, 'A'}};
  for (const auto& [b, letter] : keys) b->setText(with_mnemonic(b->text(), QLatin1Char(letter)));
}

void CRecliftDlg::OnInitDialog() {
  UpdateData(false);
  setWindowIcon(m_hIcon);
  // A run that may write to its disks says so in the title.
  // The program's one version, as --version and the report give it.
  setWindowTitle(Translate("Reclift V%1").arg(RECLIFT_VERSION) +
                 (disk_writes_allowed() ? QStringLiteral(" [--write: repairs reach the disks]") : QString()));
  TranslateWindowTexts(this);
  AddMnemonics();
  // The recovered check box beside the selectors: a smaller font where its
  // (translated) text would not fit.
  const int box_part = m_chkRecovered->sizeHint().width() -
                       m_chkRecovered->fontMetrics().horizontalAdvance(m_chkRecovered->text());
  m_chkRecovered->setFont(
      FontFittingWidth(m_chkRecovered->font(), m_chkRecovered->text(), m_chkRecovered->width() - box_part));
  m_editOffset->setPlaceholderText(Translate("Clock offset"));
  m_editOffset->setToolTip(Translate(CLOCK_OFFSET_TIP));
  m_editZone->setPlaceholderText(Translate("Zone"));
  m_editZone->setToolTip(Translate(RECORDER_ZONE_TIP));
  SetupSkin();
  SetTabOrder();

  const QDate first(2000, 1, 1), last(2099, 12, 31);
  m_dateStart->setDateRange(first, last);
  m_dateEnd->setDateRange(first, last);

  // The window starts as the last day on the examiner's own clock, taken as
  // recorder time: the host's date and time of day now, read as fields.
  const QDateTime host_now = QDateTime::currentDateTime();
  const int64_t now = wall_time_from_fields(host_now.date(), host_now.time());
  m_endDate = m_endTime = now;
  m_startDate = m_startTime = now - 86400;
  UpdateData(false);

  m_nDiskCount = RefreshDiskList();
  if (m_nDiskCount != 0) m_cmbDisk->setCurrentIndex(0);
  RefreshFreeSpace();

  FitColumns();

  m_cmbChannel->addItem(Translate("All"));
  const QString channel = Translate("Channel");
  for (int n = 1; n <= MAX_CHANNEL_INDEX; ++n) m_cmbChannel->addItem(channel + " " + QString::number(n));
  m_cmbChannel->setCurrentIndex(0);

  for (const char* type : TYPE_ENTRIES) m_cmbType->addItem(Translate(type));
  m_cmbType->setCurrentIndex(0);

  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  UpdateControlStates();

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), CLIENT_SIZE);
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void CRecliftDlg::UpdateData(bool save) {
  if (save) {
    m_strPath = m_editPath->text();
    // Each time carries the date of its date picker, so that the time of day
    // survives a change of daylight saving on that date.
    m_startDate = wall_time_from_fields(m_dateStart->date(), QTime(0, 0));
    m_startTime = wall_time_from_fields(m_dateStart->date(), m_timeStart->time());
    m_endDate = wall_time_from_fields(m_dateEnd->date(), QTime(0, 0));
    m_endTime = wall_time_from_fields(m_dateEnd->date(), m_timeEnd->time());
    return;
  }
  m_editPath->setText(m_strPath);
  m_dateStart->setDate(date_of(m_startDate));
  m_timeStart->setTime(time_of_day(m_startTime));
  m_dateEnd->setDate(date_of(m_endDate));
  m_timeEnd->setTime(time_of_day(m_endTime));
}

int CRecliftDlg::RefreshDiskList() {
  m_cmbDisk->clear();
  m_diskProblems.clear();
  for (const auto& [drive, map] : m_driveMaps) {
    std::string error;
    if (!apply_drive_map(drive, map, &error))
      ShowMessage(this, MSG_MAP_ERROR, MessageIcon::Warning, MessageButtons::Ok,
                  QString::fromStdString(error));
  }
  const disk_refresh_result refreshed = refresh_disks();
  std::memcpy(m_diskTable, refreshed.disk_table, sizeof m_diskTable);
  int32_t count = 0;
  std::memcpy(&count, m_diskTable, sizeof count);
  // What backs each disk, as the command line's disk list says it.
  m_drives = describe_drives();
  if (count > 0) {
    const QString disk = Translate("Disk");
    for (int n = 1; n <= count && n <= SEKTAL_MAX_DISKS; ++n) {
      m_cmbDisk->addItem(disk + " " + QString::number(n));
      const uint64_t sectors = get_u64(m_diskTable, disk_table::CAPACITY + 8 * (n - 1));
      m_diskProblems.push_back(partition_problems(n - 1));
      m_cmbDisk->setItemData(n - 1, disk_tool_tip(m_drives, n - 1, sectors, m_diskProblems.back()),
                             Qt::ToolTipRole);
    }
    m_cmbDisk->setToolTip(m_cmbDisk->currentData(Qt::ToolTipRole).toString());
  }
  return count;
}

void CRecliftDlg::UpdateControlStates() {
  const int n = static_cast<int>(m_results->Size());
  const int pages = (m_nPageSize + n - 1) / m_nPageSize;
  const bool downloading = m_bDownloading != 0;
  m_btnNextPage->setEnabled(!downloading && n > 0 && (!m_results->WalkOver() || m_nPage < pages - 1));
  m_btnPrevPage->setEnabled(!downloading && m_nPage > 0);
  m_btnDownload->setEnabled(m_results->CheckedBytes() > 0 && !downloading);
  m_btnCancel->setEnabled(downloading);
  m_btnSearch->setEnabled(!downloading);
  m_btnSelectAll->setEnabled(!downloading);
  m_editOffset->setEnabled(!downloading);
  m_editZone->setEnabled(!downloading);
  m_btnCase->setEnabled(!downloading);
  // The worker holds the ticked entries: no ticking from the time line either.
  if (m_timeline) m_timeline->View()->setEnabled(!downloading);
  QPalette palette = m_list->palette();
  palette.setColor(QPalette::All, QPalette::Text,
                   from_colorref(downloading ? m_listColors.text_downloading : m_listColors.text));
  m_list->setPalette(palette);
  m_list->setEnabled(!downloading);
  UpdateStatus();
}

void CRecliftDlg::PlaceControls() {
  for (const pixel_rect& r : PIXEL_RECTS)
    if (QWidget* control = Control(r.id); control && control->geometry() != r.rect)
      control->setGeometry(r.rect);
}

void CRecliftDlg::paintEvent(QPaintEvent* event) {
  if (!isMinimized()) {
    QPainter dc(this);
    m_skin.DrawBackground(dc, Translate(""), true, false);
  }
  QDialog::paintEvent(event);
  PlaceControls();
}

void CRecliftDlg::mousePressEvent(QMouseEvent* event) {
  // A press on the dialog's own surface drags the window like a caption.
  if (event->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
  QDialog::mousePressEvent(event);
}

void CRecliftDlg::closeEvent(QCloseEvent* event) {
  if (m_bEnding) {
    event->accept();
    return;
  }
  event->ignore();
  OnClose();
}

bool CRecliftDlg::eventFilter(QObject* watched, QEvent* event) {
  // Escape and Return never reach the dialog or its controls.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  // A row's preview is made when its tooltip is first asked for.
  if (event->type() == QEvent::ToolTip && watched == m_list->viewport())
    PreparePreviewTip(m_list->indexAt(static_cast<QHelpEvent*>(event)->pos()));
  return QDialog::eventFilter(watched, event);
}
