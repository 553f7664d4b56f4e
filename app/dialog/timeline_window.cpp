/*
 * Shows the result model as a time line in a window of its own, using the model's row number as
 * the entry number of each bar. Changes to the rows start a timer that ends in Rebuild, which
 * hands a fresh set of bars to the view. Ticks take a shorter way: the view calls SetTicked here,
 * the model stores the change, and its checksChanged makes the view recount.
 */
#include "dialog/timeline_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "core/wall_time.h"
#include "dialog/result_model.h"
#include "dialog/translate_qt.h"

namespace {
constexpr int REBUILD_DELAY_MS = 100;

QString civil_text(const civil_time& t) {
  char text[20];
  format_civil_time(t, text);
  return QString::fromLatin1(text);
}
}  // namespace

CTimelineWindow::CTimelineWindow(CResultModel* model, std::function<void(size_t)> prepare_preview,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(model), m_preparePreview(std::move(prepare_preview)) {
  setWindowTitle(Translate("Time line"));
  m_view = new CTimelineView(this);
  m_view->SetTicks(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
  resize(640, 360);
  m_rebuild.setSingleShot(true);
  m_rebuild.setInterval(REBUILD_DELAY_MS);
  connect(&m_rebuild, &QTimer::timeout, this, &CTimelineWindow::Rebuild);
  // Starting a running timer restarts it, so a burst of fetched pages costs one rebuild: changes
  // at 0, 60 and 120 ms lead to one at 220 ms.
  auto later = [this] { m_rebuild.start(); };
  connect(m_model, &QAbstractItemModel::rowsInserted, this, later);
  connect(m_model, &QAbstractItemModel::rowsRemoved, this, later);
  connect(m_model, &QAbstractItemModel::modelReset, this, later);
  connect(m_model, &CResultModel::checksChanged, m_view, &CTimelineView::TicksChanged);
}

void CTimelineWindow::SetOffset(const clock_offset& offset) {
  m_offset = offset;
  m_view->SetOffset(offset.given, offset.seconds);
}

void CTimelineWindow::ShowBeside(const QWidget* beside) {
  const QRect frame = beside->frameGeometry();
  QPoint at(frame.right() + 1, frame.top());
  if (const QScreen* screen = beside->screen()) {
    const QRect room = screen->availableGeometry();
    // Without room on the right the window goes to the left, but not past the screen's edge. A
    // frame from 700 to 1500 on a screen ending at 1919 puts a 640 wide window at 60.
    if (at.x() + width() > room.right()) at.setX(std::max(room.left(), frame.left() - width()));
  }
  // Must come before the resize, since the preferred height depends on the channels in the view.
  Rebuild();
  resize(width(), std::clamp(m_view->PreferredHeight(), 140, 640));
  move(at);
  show();
  raise();
}

void CTimelineWindow::Rebuild() {
  // Drops a pending rebuild, which this one makes needless.
  m_rebuild.stop();
  std::vector<timeline_bar> bars;
  bars.reserve(m_model->Size());
  for (size_t row = 0; row < m_model->Size(); ++row)
    bars.push_back(bar_of_entry(m_model->Entry(row).entry, static_cast<uint32_t>(row)));
  const search_context& walk = m_model->Walk();
  int64_t from = walk.query_start, to = walk.query_end;  // wall-clock seconds
  // Recovered recordings may lie outside the window: widen it to show them.
  for (const timeline_bar& bar : bars) {
    // A query of 1000 to 2000 with a bar from 400 to 500 gives 400 to 2000.
    from = std::min(from, bar.start);
    to = std::max(to, bar.end);
  }
  m_view->SetBars(std::move(bars), from, to);
}

bool CTimelineWindow::IsTicked(uint32_t entry) const { return m_model->IsChecked(entry); }

void CTimelineWindow::SetTicked(const std::vector<uint32_t>& entries, bool ticked) {
  std::vector<size_t> rows(entries.begin(), entries.end());
  m_model->SetCheckedRows(rows, ticked);
}

QString CTimelineWindow::ToolTipOf(uint32_t entry) const {
  // Until the delayed rebuild runs, a bar may name a row the model has already dropped.
  if (entry >= m_model->Size()) return {};
  // Comes before the model's tooltip is read below, so that a preview made now can be part of it.
  if (m_preparePreview) m_preparePreview(entry);
  const recording_entry& e = m_model->Entry(entry).entry;
  const civil_time start{e.start_year, e.start_month,  e.start_day,
                         e.start_hour, e.start_minute, e.start_second};
  const civil_time end{e.end_year, e.end_month, e.end_day, e.end_hour, e.end_minute, e.end_second};
  // The tip is rich text, so the name is escaped to keep its characters from being read as tags.
  QString tip = "<b>" + QString::fromUtf8(e.result.name).toHtmlEscaped() + "</b><br>" + civil_text(start) +
                " – " + civil_text(end);
  if (m_offset.given)
    tip += "<br>" + Translate("Real") + ": " + QString::fromStdString(corrected_text(start, m_offset)) +
           " – " + QString::fromStdString(corrected_text(end, m_offset));
  tip += "<br>" + QString::number(e.result.size) + " " + Translate("bytes");
  const QVariant note = m_model->data(m_model->index(static_cast<int>(entry), 0), Qt::ToolTipRole);
  tip += "<br>" + (note.isValid() ? note.toString() : Translate("ok"));
  return tip;
}
