/*
 * Draws recordings as bars, one row per channel, and turns mouse, wheel and keys into ticks,
 * zooming and panning. SetBars fills the index that painting and hit testing both read, and resets
 * the focus and the visible window. XOf and TimeAt convert between seconds and pixels over the
 * same plot rectangle and visible window, so drawing and clicking agree. Ticks are read and
 * changed through m_ticks; the view keeps running counts of them, which stay as they were until
 * TicksChanged is called.
 */
#include "dialog/timeline_view.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/clock_offset.h"
#include "dialog/translate_qt.h"

namespace {
constexpr int LABEL_WIDTH = 60;
constexpr int AXIS_ROW = 16;
constexpr int LEGEND_HEIGHT = 16;
constexpr int64_t SHORTEST_VIEW = 60;  // zoomed in to one minute at most
constexpr int DRAG_START = 4;          // pixels before a press becomes a drag

// The first step whose ticks lie at least min_pixels apart.
int64_t tick_step(int64_t span, int plot_width, int min_pixels) {
  static const int64_t steps[] = {10,        30,         60,         300,        900,        1800,
                                  3600,      3 * 3600,   6 * 3600,   12 * 3600,  86400,      2 * 86400,
                                  7 * 86400, 14 * 86400, 30 * 86400, 90 * 86400, 365 * 86400};
  // Over a day (86400 s) on 572 pixels with 110 wanted, 3 hours give 71.5 pixels and fail, 6 hours
  // give 143 and are taken.
  for (const int64_t step : steps)
    if (static_cast<double>(step) * plot_width / static_cast<double>(std::max<int64_t>(1, span)) >=
        min_pixels)
      return step;
  return steps[std::size(steps) - 1];
}

// The step decides before the span: whole-day steps need no clock time, a view longer than a day
// needs the date beside it, and seconds appear for steps under a minute. A view of exactly 86400 s
// still gets plain hours and minutes.
QString tick_text(int64_t t, int64_t step, int64_t span) {
  const civil_time c = wall_fields_at(t);
  if (step >= 86400) return QString::asprintf("%04d-%02d-%02d", c.year, c.month, c.day);
  if (span > 86400) return QString::asprintf("%02d-%02d %02d:%02d", c.month, c.day, c.hour, c.minute);
  if (step < 60) return QString::asprintf("%02d:%02d:%02d", c.hour, c.minute, c.second);
  return QString::asprintf("%02d:%02d", c.hour, c.minute);
}
}  // namespace

CTimelineView::CTimelineView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Move events are wanted while a button is held, which is when a drag can be under way.
  setMouseTracking(false);
  setAccessibleName(Translate("Time line"));
}

void CTimelineView::SetColors(const timeline_colors& colors) {
  m_colors = colors;
  update();
}

void CTimelineView::SetBars(std::vector<timeline_bar> bars, int64_t from, int64_t to) {
  m_index.assign(std::move(bars));
  // Callers speak of entries, the index of positions. This map leads from one to the other, with
  // UINT32_MAX for entries that have no bar; it must be rebuilt whenever the index is, since both
  // PointOf and a click look positions up in it.
  m_positionOfEntry.clear();
  for (size_t i = 0; i < m_index.size(); ++i) {
    const uint32_t entry = m_index.bar(i).entry;
    if (entry >= m_positionOfEntry.size()) m_positionOfEntry.resize(entry + 1, UINT32_MAX);
    m_positionOfEntry[entry] = static_cast<uint32_t>(i);
  }
  m_from = from;
  // At least a minute long, so that ZoomBy can clamp between SHORTEST_VIEW and the whole window
  // with its bounds in order.
  m_to = std::max(to, from + SHORTEST_VIEW);
  m_focus = m_index.empty() ? -1 : 0;
  FitWindow();
  TicksChanged();
}

void CTimelineView::SetOffset(bool given, int64_t seconds) {
  m_offsetGiven = given;
  m_offsetSeconds = seconds;
  update();
}

void CTimelineView::Clear() { SetBars({}, 0, 0); }

void CTimelineView::FitWindow() {
  m_viewFrom = m_from;
  m_viewTo = m_to;
  update();
}

// The time at around keeps its share of the width. With a window and view of 0 to 1000, factor 2
// and around 250, wanted is 500 and at is 0.25, so the view becomes 125 to 625 and 250 is still a
// quarter in.
void CTimelineView::ZoomBy(double factor, int64_t around) {
  const int64_t span = m_viewTo - m_viewFrom;
  const int64_t whole = m_to - m_from;
  const int64_t wanted = std::clamp<int64_t>(std::llround(static_cast<double>(span) / factor), SHORTEST_VIEW,
                                             whole);
  around = std::clamp(around, m_viewFrom, m_viewTo);
  const double at = span > 0 ? static_cast<double>(around - m_viewFrom) / static_cast<double>(span) : 0.5;
  int64_t from = around - std::llround(at * static_cast<double>(wanted));
  // The window's edges win over the anchor: zooming out next to an edge shifts the view rather
  // than showing time outside the window.
  from = std::clamp(from, m_from, m_to - wanted);
  m_viewFrom = from;
  m_viewTo = from + wanted;
  update();
}

// Keeps the zoom: the start is clamped so that the whole span still fits, and a pan past either
// end stops there.
void CTimelineView::PanBy(int64_t seconds) {
  const int64_t span = m_viewTo - m_viewFrom;
  m_viewFrom = std::clamp(m_viewFrom + seconds, m_from, m_to - span);
  m_viewTo = m_viewFrom + span;
  update();
}

// Builds running totals so that TickedIn can count a range with one subtraction, however many bars
// it covers. Ticks on, off, on give 0, 1, 1, 2; bars 1 to 2 then hold 2 - 1 = 1 ticked. Without
// m_ticks the totals stay 0.
void CTimelineView::TicksChanged() {
  m_tickedBefore.assign(m_index.size() + 1, 0);
  for (size_t i = 0; i < m_index.size(); ++i)
    m_tickedBefore[i + 1] = m_tickedBefore[i] + (m_ticks && m_ticks->IsTicked(m_index.bar(i).entry) ? 1 : 0);
  update();
}

// Both ends are inclusive positions. A range past the totals, as before they are first built,
// counts as nothing ticked.
uint32_t CTimelineView::TickedIn(uint32_t first_bar, uint32_t last_bar) const {
  if (last_bar + 1 >= m_tickedBefore.size()) return 0;
  return m_tickedBefore[last_bar + 1] - m_tickedBefore[first_bar];
}

// 18 is also the upper limit in RowHeight, so a taller widget would not get taller rows. Four
// channels with one axis ask for 16 + 72 + 16 + 8 = 112 pixels.
int CTimelineView::PreferredHeight() const {
  return AxisHeight() + static_cast<int>(std::max<size_t>(1, m_index.channels().size())) * 18 +
         LEGEND_HEIGHT + 8;
}

int CTimelineView::AxisHeight() const { return AXIS_ROW * (m_offsetGiven ? 2 : 1); }

int CTimelineView::RowHeight() const {
  // Counts at least one row, as an empty index would otherwise divide by zero.
  const size_t rows = std::max<size_t>(1, m_index.channels().size());
  const int room = height() - AxisHeight() - LEGEND_HEIGHT;
  return std::clamp(room / static_cast<int>(rows), 4, 18);
}

QRect CTimelineView::PlotRect() const {
  return QRect(LABEL_WIDTH, AxisHeight(), std::max(10, width() - LABEL_WIDTH - 8),
               RowHeight() * static_cast<int>(m_index.channels().size()));
}

// Times are first clamped to one span beyond either side of the view, which keeps pixel values
// small when zoomed far in. The result can still lie outside the plot, so callers clip it. With
// the plot at 60, 400 pixels wide, and a view of 0 to 800, time 200 lands on 160.
double CTimelineView::XOf(int64_t t) const {
  const QRect plot = PlotRect();
  const int64_t span = std::max<int64_t>(1, m_viewTo - m_viewFrom);
  const int64_t clamped = std::clamp(t, m_viewFrom - span, m_viewTo + span);
  return plot.left() + static_cast<double>(clamped - m_viewFrom) * plot.width() / static_cast<double>(span);
}

// The inverse of XOf, rounded to a second. An x outside the plot is not clamped but gives a time
// outside the view.
int64_t CTimelineView::TimeAt(int x) const {
  const QRect plot = PlotRect();
  const double at = static_cast<double>(x - plot.left()) / std::max(1, plot.width());
  return m_viewFrom + std::llround(at * static_cast<double>(m_viewTo - m_viewFrom));
}

int CTimelineView::RowAt(int y) const {
  const QRect plot = PlotRect();
  // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1.
  if (y < plot.top() || y >= plot.bottom() + 1) return -1;
  const int row = (y - plot.top()) / RowHeight();
  return row < static_cast<int>(m_index.channels().size()) ? row : -1;
}

// Whole seconds, so this is 0 once a pixel covers less than one; callers that need a width put
// their own minimum of 1 on it.
int64_t CTimelineView::SecondsPerPixel() const {
  return std::max<int64_t>(0, (m_viewTo - m_viewFrom) / std::max(1, PlotRect().width()));
}

QPoint CTimelineView::PointOf(uint32_t entry) const {
  if (entry >= m_positionOfEntry.size() || m_positionOfEntry[entry] == UINT32_MAX) return {-1, -1};
  const timeline_bar& bar = m_index.bar(m_positionOfEntry[entry]);
  if (bar.end < m_viewFrom || bar.start > m_viewTo) return {-1, -1};
  const auto& channels = m_index.channels();
  // The binary search relies on the channels being in ascending order; the offset found is the
  // row.
  const int row = static_cast<int>(std::lower_bound(channels.begin(), channels.end(), bar.channel) -
                                   channels.begin());
  // The middle is taken of the visible part, so the point stays inside the plot even when the bar
  // runs past its edge.
  const double left = std::max(XOf(bar.start), static_cast<double>(PlotRect().left()));
  const double right = std::min(XOf(bar.end), static_cast<double>(PlotRect().right()));
  return QPoint(static_cast<int>((left + right) / 2), PlotRect().top() + row * RowHeight() + RowHeight() / 2);
}

int64_t CTimelineView::EntryAt(QPoint point) const {
  const int row = RowAt(point.y());
  if (row < 0) return -1;
  const int channel = m_index.channels()[static_cast<size_t>(row)];
  // Two pixels of reach, and at least a second, make bars too thin to hit exactly still clickable.
  const int64_t slack = std::max<int64_t>(1, SecondsPerPixel() * 2);
  const int64_t t = TimeAt(point.x());
  const timeline_bar* best = nullptr;
  int64_t best_distance = 0;
  for (const timeline_bar* bar : m_index.bars_in(channel, t - slack, t + slack)) {
    // Distance is 0 inside a bar, else the gap to its nearer end. At t = 100, a bar ending at 97
    // is 3 away and one starting at 102 is 2 away, so the second wins; on a tie the first found
    // stays.
    const int64_t distance = t < bar->start ? bar->start - t : t > bar->end ? t - bar->end : 0;
    if (!best || distance < best_distance) {
      best = bar;
      best_distance = distance;
    }
  }
  return best ? static_cast<int64_t>(best->entry) : -1;
}

int64_t CTimelineView::FocusedEntry() const {
  return m_focus < 0 ? -1 : static_cast<int64_t>(m_index.bar(static_cast<size_t>(m_focus)).entry);
}

void CTimelineView::PaintAxis(QPainter& p, int y, int64_t shift, const QString& caption) const {
  const QRect plot = PlotRect();
  const int64_t span = m_viewTo - m_viewFrom;
  const QFontMetrics metrics = p.fontMetrics();
  // The sample is longer than any text tick_text returns, so neighbouring labels do not run into
  // each other at the chosen step.
  const int64_t step = tick_step(span, plot.width(), metrics.horizontalAdvance("0000-00-00 00:00") + 8);
  p.setPen(ColorFromRef(m_colors.text));
  p.drawText(QRect(0, y, LABEL_WIDTH - 4, AXIS_ROW), Qt::AlignRight | Qt::AlignVCenter,
             metrics.elidedText(caption, Qt::ElideRight, LABEL_WIDTH - 4));
  // The recorder's axis draws the grid; the real time's only its ticks.
  const int grid_bottom = shift == 0 ? plot.bottom() : y + AXIS_ROW;
  // The shift changes which times get ticks and what they say; subtracting it again for XOf puts
  // each tick over the matching recorder time.
  const int64_t shown = m_viewFrom + shift;
  // Starts at the first multiple of step not before shown. Division truncates toward zero, so a
  // step is added just for a positive remainder: with step 300, 1250 gives 1500 and -1250 gives
  // -1200.
  for (int64_t tick = (shown / step + (shown % step > 0)) * step; tick <= m_viewTo + shift; tick += step) {
    const int x = static_cast<int>(XOf(tick - shift));
    p.setPen(ColorFromRef(m_colors.grid));
    p.drawLine(x, y + AXIS_ROW - 4, x, grid_bottom);
    const QString text = tick_text(tick, step, span);
    // A label that would be cut off at the right edge is left out, while its line is kept.
    if (x + 2 + metrics.horizontalAdvance(text) > width()) continue;
    p.setPen(ColorFromRef(m_colors.text));
    p.drawText(x + 2, y + AXIS_ROW - 4, text);
  }
}

void CTimelineView::PaintLegend(QPainter& p) const {
  static const std::pair<char, const char*> types[] = {
      {'R', "Regular"}, {'A', "Alarm"}, {'M', "Motion"}, {'C', "Card"}, {'H', "H"}, {'*', "Several types"}};
  const int y = height() - LEGEND_HEIGHT + 3;
  int x = 4;
  const QFontMetrics metrics = p.fontMetrics();
  // Draws one swatch with its text and moves x on for the next. Pen and brush are set per item
  // because the text leaves its own pen behind.
  auto item = [&](const QBrush& brush, const QPen& pen, const QString& text) {
    p.setPen(pen);
    p.setBrush(brush);
    p.drawRect(x, y, 9, 9);
    p.setPen(ColorFromRef(m_colors.text));
    p.drawText(x + 12, y + 9, text);
    x += 12 + metrics.horizontalAdvance(text) + 10;
  };
  for (const auto& [letter, name] : types)
    item(ColorFromRef(m_colors.of_type(letter)), Qt::NoPen, Translate(name));
  item(QBrush(ColorFromRef(m_colors.text), Qt::BDiagPattern), Qt::NoPen, Translate("Suspect or partial"));
  item(Qt::NoBrush, QPen(ColorFromRef(m_colors.text), 1, Qt::DashLine), Translate("Recovered"));
  item(Qt::NoBrush, QPen(ColorFromRef(m_colors.ticked), 2), Translate("Ticked"));
}

void CTimelineView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ColorFromRef(m_colors.background));
  const QRect plot = PlotRect();
  PaintAxis(p, 0, 0, Translate("Recorder"));
  if (m_offsetGiven) PaintAxis(p, AXIS_ROW, m_offsetSeconds, Translate("Real"));
  const auto& channels = m_index.channels();
  const int row_height = RowHeight();
  const int bar_height = std::max(2, row_height - 4);
  const int64_t pixel = SecondsPerPixel();
  std::vector<timeline_span> spans;
  for (size_t row = 0; row < channels.size(); ++row) {
    const int y = plot.top() + static_cast<int>(row) * row_height;
    p.setPen(ColorFromRef(m_colors.text));
    p.drawText(QRect(0, y, LABEL_WIDTH - 4, row_height), Qt::AlignRight | Qt::AlignVCenter,
               QString::asprintf("CH%03d", channels[row] + 1));
    // Emptied rather than recreated per channel, so its storage is reused.
    spans.clear();
    // Bars three pixels wide or more are drawn on their own, with their own
    // colour and tick; narrower ones merge into the span they touch.
    m_index.spans_in(channels[row], m_viewFrom, m_viewTo, pixel, &spans, std::max<int64_t>(1, pixel * 3));
    for (const timeline_span& span : spans) {
      const double left = std::max(XOf(span.start), static_cast<double>(plot.left()));
      const double right = std::min(XOf(span.end), static_cast<double>(plot.right()));
      // At least one pixel wide, so that a very short recording still shows.
      const QRectF box(left, y + 2, std::max(1.0, right - left), bar_height);
      p.fillRect(box, ColorFromRef(m_colors.of_type(span.type)));
      if (span.states & (BAR_SUSPECT | BAR_PARTIAL)) p.fillRect(box, QBrush(Qt::white, Qt::BDiagPattern));
      if (span.states & (BAR_RECOVERED_WHOLE | BAR_RECOVERED_INCOMPLETE)) {
        p.setPen(QPen(Qt::black, 1, span.states & BAR_RECOVERED_INCOMPLETE ? Qt::DashLine : Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
      }
      const uint32_t ticked = TickedIn(span.first_bar, span.last_bar);
      if (ticked) {
        // All ticked: a frame; some: a band along the top.
        p.setPen(QPen(ColorFromRef(m_colors.ticked), 2));
        p.setBrush(Qt::NoBrush);
        if (ticked == span.recordings)
          p.drawRect(box.adjusted(1, 1, -1, -1));
        else
          p.fillRect(QRectF(box.left(), box.top(), box.width(), 2), ColorFromRef(m_colors.ticked));
      }
      // The sign is tested before the cast, as -1 would turn into a huge position. A focused bar
      // inside a merged span puts the frame around the whole span.
      if (m_focus >= 0 && hasFocus() && static_cast<uint32_t>(m_focus) >= span.first_bar &&
          static_cast<uint32_t>(m_focus) <= span.last_bar) {
        p.setPen(QPen(ColorFromRef(m_colors.focus), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(-2, -2, 2, 2));
      }
    }
  }
  if (m_drag == drag::span && m_moved) {
    p.setPen(QPen(ColorFromRef(m_colors.focus), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(m_pressAt, m_dragAt).normalized());
  }
  if (channels.empty()) {
    p.setPen(ColorFromRef(m_colors.text));
    p.drawText(rect().adjusted(0, AxisHeight(), 0, -LEGEND_HEIGHT), Qt::AlignCenter,
               Translate("No recordings in the window"));
  }
  PaintLegend(p);
}

void CTimelineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_pressAt = m_dragAt = event->position().toPoint();
  m_moved = false;
  // A press on the axis pans; anywhere below it starts a tick gesture, which the release settles
  // as a click or a span.
  m_drag = m_pressAt.y() < AxisHeight() ? drag::pan : drag::span;
  m_panFrom = m_viewFrom;
}

void CTimelineView::mouseMoveEvent(QMouseEvent* event) {
  if (m_drag == drag::none) return;
  m_dragAt = event->position().toPoint();
  // Once set, this holds until the next press, so returning to the starting point does not turn a
  // drag back into a click.
  if ((m_dragAt - m_pressAt).manhattanLength() >= DRAG_START) m_moved = true;
  if (m_drag == drag::pan && m_moved) {
    const int64_t span = m_viewTo - m_viewFrom;
    // Both times come from the current view, so their difference depends on the scale alone and
    // can be added to the view's start at the press. At 10 s a pixel, dragging 50 pixels right
    // gives -500 and shows earlier times.
    const int64_t shift = TimeAt(m_pressAt.x()) - TimeAt(m_dragAt.x());
    m_viewFrom = std::clamp(m_panFrom + shift, m_from, m_to - span);
    m_viewTo = m_viewFrom + span;
  }
  update();
}

void CTimelineView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_drag == drag::none) return;
  const drag was = m_drag;
  m_drag = drag::none;
  const QPoint at = event->position().toPoint();
  if (was == drag::span && m_moved) {
    const QRect plot = PlotRect();
    // A drag that leaves the rows is cut to the first or last one, as RowAt would return -1 and
    // TickSpan would then do nothing.
    const int top = std::clamp(std::min(m_pressAt.y(), at.y()), plot.top(), plot.bottom());
    const int bottom = std::clamp(std::max(m_pressAt.y(), at.y()), plot.top(), plot.bottom());
    TickSpan(RowAt(top), RowAt(bottom), TimeAt(std::min(m_pressAt.x(), at.x())),
             TimeAt(std::max(m_pressAt.x(), at.x())));
  } else if (was == drag::span) {
    const int64_t entry = EntryAt(at);
    if (entry >= 0 && m_ticks) {
      // The entry came from a bar of the index, so the map has a position for it.
      m_focus = m_positionOfEntry[static_cast<size_t>(entry)];
      m_ticks->SetTicked({static_cast<uint32_t>(entry)}, !m_ticks->IsTicked(static_cast<uint32_t>(entry)));
    }
  }
  update();
}

// Expects the upper row and the earlier time first. It ticks and never unticks, and passes all
// entries in one call so that the model can announce them together.
void CTimelineView::TickSpan(int row_a, int row_b, int64_t t_a, int64_t t_b) {
  if (!m_ticks || row_a < 0 || row_b < 0) return;
  std::vector<uint32_t> entries;
  for (int row = row_a; row <= row_b; ++row)
    for (const timeline_bar* bar : m_index.bars_in(m_index.channels()[static_cast<size_t>(row)], t_a, t_b))
      entries.push_back(bar->entry);
  if (!entries.empty()) m_ticks->SetTicked(entries, true);
}

void CTimelineView::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 for one wheel notch. Two notches forward zoom by 1.25 squared, about 1.56; one
  // back zooms by 0.8.
  const int notches = event->angleDelta().y() / 120;
  if (notches == 0) return;
  ZoomBy(std::pow(1.25, notches), TimeAt(static_cast<int>(event->position().x())));
  event->accept();
}

// Leaves the view alone while part of the bar shows; otherwise centres the bar's start as far as
// the window's edges allow.
void CTimelineView::ShowPosition(size_t position) {
  const timeline_bar& bar = m_index.bar(position);
  if (bar.end >= m_viewFrom && bar.start <= m_viewTo) return;
  PanBy(bar.start - (m_viewFrom + (m_viewTo - m_viewFrom) / 2));
}

void CTimelineView::MoveFocus(int rows, int bars) {
  if (m_index.empty()) return;
  if (m_focus < 0) m_focus = 0;
  const timeline_bar& now = m_index.bar(static_cast<size_t>(m_focus));
  // A step sideways goes to the neighbouring position and is refused when that belongs to another
  // channel, so the focus stops at the ends of its row.
  if (bars != 0) {
    const int64_t next = m_focus + bars;
    if (next >= 0 && next < static_cast<int64_t>(m_index.size()) &&
        m_index.bar(static_cast<size_t>(next)).channel == now.channel)
      m_focus = next;
  } else if (rows != 0) {
    const auto& channels = m_index.channels();
    const int64_t row = (std::lower_bound(channels.begin(), channels.end(), now.channel) - channels.begin()) +
                        rows;
    if (row < 0 || row >= static_cast<int64_t>(channels.size())) return;
    // The bar of that channel nearest in time.
    const int channel = channels[static_cast<size_t>(row)];
    // Asks first for bars from the focused bar's start onward and takes the front one; if there
    // are none, asks for the whole range and takes the back one.
    const std::vector<const timeline_bar*> near = m_index.bars_in(channel, now.start, m_index.last_end() + 1);
    const std::vector<const timeline_bar*> all = near.empty()
                                                     ? m_index.bars_in(channel, m_index.first_start(),
                                                                       m_index.last_end() + 1)
                                                     : near;
    if (all.empty()) return;
    m_focus = static_cast<int64_t>(m_index.position_of(near.empty() ? all.back() : all.front()));
  }
  ShowPosition(static_cast<size_t>(m_focus));
  update();
}

void CTimelineView::keyPressEvent(QKeyEvent* event) {
  const int64_t middle = m_viewFrom + (m_viewTo - m_viewFrom) / 2;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: ZoomBy(2.0, middle); break;
    case Qt::Key_Minus: ZoomBy(0.5, middle); break;
    case Qt::Key_Home: FitWindow(); break;
    case Qt::Key_Left: MoveFocus(0, -1); break;
    case Qt::Key_Right: MoveFocus(0, 1); break;
    case Qt::Key_Up: MoveFocus(-1, 0); break;
    case Qt::Key_Down: MoveFocus(1, 0); break;
    case Qt::Key_Space: {
      const int64_t entry = FocusedEntry();
      if (entry >= 0 && m_ticks)
        m_ticks->SetTicked({static_cast<uint32_t>(entry)}, !m_ticks->IsTicked(static_cast<uint32_t>(entry)));
      break;
    }
    // Other keys go to the base class and return before accept(), so that a parent widget can
    // still handle them.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

bool CTimelineView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int64_t entry = EntryAt(help->pos());
    if (entry >= 0 && m_ticks)
      QToolTip::showText(help->globalPos(), m_ticks->ToolTipOf(static_cast<uint32_t>(entry)), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}
