// The time line beside the result list: a row per channel, each recording a
// bar from its start to its end over the searched window, in recorder time.
// Clicking a bar ticks it, dragging across rows ticks every recording of the
// span on the channels covered, the wheel and +/- zoom (down to a minute),
// dragging the axis pans, Home fits the window; arrows move between bars and
// space ticks. Bars closer than a pixel are drawn as one span, so a paint
// costs what the screen shows. The ticks live in the result model; the view
// asks it through timeline_ticks and repaints on TicksChanged().
#pragma once
#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "core/timeline.h"
#include "ui/timeline_colors.h"

// What the view needs of the model that holds the results and their ticks.
class timeline_ticks {
 public:
  virtual ~timeline_ticks() = default;
  virtual bool IsTicked(uint32_t entry) const = 0;
  virtual void SetTicked(const std::vector<uint32_t>& entries, bool ticked) = 0;
  // Name, times, size, state (and the first-frame preview where there is one).
  virtual QString ToolTipOf(uint32_t entry) const = 0;
};

class CTimelineView : public QWidget {
  Q_OBJECT
 public:
  explicit CTimelineView(QWidget* parent = nullptr);

  void SetColors(const timeline_colors& colors);
  void SetTicks(timeline_ticks* ticks) { m_ticks = ticks; }
  // The bars of a search over the window [from, to], shown whole.
  void SetBars(std::vector<timeline_bar> bars, int64_t from, int64_t to);
  // The real time beside the recorder's when a clock offset is given.
  void SetOffset(bool given, int64_t seconds);
  void Clear();

  void FitWindow();
  // Zooms by factor (above 1: in) keeping time `around` where it is.
  void ZoomBy(double factor, int64_t around);
  void PanBy(int64_t seconds);
  int64_t ViewFrom() const { return m_viewFrom; }
  int64_t ViewTo() const { return m_viewTo; }
  const timeline_index& Index() const { return m_index; }
  // The middle of an entry's bar, or (-1, -1) when it is not in view.
  QPoint PointOf(uint32_t entry) const;
  // The entry under a point, or -1.
  int64_t EntryAt(QPoint point) const;
  int64_t FocusedEntry() const;

  // Rows of full height for every channel.
  int PreferredHeight() const;
  QSize sizeHint() const override { return QSize(480, 160); }

 public slots:
  // The model's ticks changed: count them again and repaint.
  void TicksChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int AxisHeight() const;
  int RowHeight() const;
  QRect PlotRect() const;
  double XOf(int64_t t) const;
  int64_t TimeAt(int x) const;
  int RowAt(int y) const;  // -1 outside the rows
  int64_t SecondsPerPixel() const;
  uint32_t TickedIn(uint32_t first_bar, uint32_t last_bar) const;
  void PaintAxis(class QPainter& p, int y, int64_t shift, const QString& caption) const;
  void PaintLegend(class QPainter& p) const;
  void MoveFocus(int rows, int bars);
  void ShowPosition(size_t position);
  void TickSpan(int row_a, int row_b, int64_t t_a, int64_t t_b);

  timeline_index m_index;
  std::vector<uint32_t> m_tickedBefore;     // ticked bars before each position (one more than bars)
  std::vector<uint32_t> m_positionOfEntry;  // entry -> position in the index
  timeline_colors m_colors;
  timeline_ticks* m_ticks = nullptr;
  int64_t m_from = 0, m_to = 0;          // the searched window
  int64_t m_viewFrom = 0, m_viewTo = 0;  // what is shown of it
  bool m_offsetGiven = false;
  int64_t m_offsetSeconds = 0;
  int64_t m_focus = -1;  // position of the bar with the keyboard focus
  enum class drag { none, pan, span } m_drag = drag::none;
  QPoint m_pressAt, m_dragAt;
  int64_t m_panFrom = 0;
  bool m_moved = false;
};
