// The time line view on its own: clicking a bar and dragging across rows tick
// recordings through the tick source, zoom stops at a minute, arrows and
// space tick from the keyboard, the skin's colours are read, and a paint of
// many bars draws merged spans.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <fstream>
#include <set>

#include "core/clock_offset.h"
#include "dialog/timeline_view.h"
#include "temp_dir.h"
#include "ui/timeline_colors.h"

namespace {
struct tick_set : timeline_ticks {
  std::set<uint32_t> ticked;
  int calls = 0;
  bool IsTicked(uint32_t entry) const override { return ticked.count(entry) != 0; }
  void SetTicked(const std::vector<uint32_t>& entries, bool on) override {
    ++calls;
    for (uint32_t e : entries) on ? (void)ticked.insert(e) : (void)ticked.erase(e);
  }
  QString ToolTipOf(uint32_t entry) const override { return QString("entry %1").arg(entry); }
};

int64_t day_start() {
  civil_time t{};
  parse_civil_time("2024-03-14 00:00:00", &t);
  return wall_seconds(t);
}

timeline_bar bar(int channel, int64_t start, int64_t end, uint32_t entry) {
  timeline_bar b;
  b.channel = static_cast<int16_t>(channel);
  b.start = start;
  b.end = end;
  b.entry = entry;
  return b;
}

// Three channels: 0 has bars at 02:00 and 10:00, 4 one at 06:00, 7 one at 20:00.
struct TimelineViewTest : testing::Test {
  CTimelineView view;
  tick_set ticks;
  int64_t day = day_start();
  void SetUp() override {
    view.resize(600, 200);
    view.SetTicks(&ticks);
    view.SetBars({bar(0, day + 2 * 3600, day + 4 * 3600, 0), bar(0, day + 10 * 3600, day + 12 * 3600, 1),
                  bar(4, day + 6 * 3600, day + 8 * 3600, 2), bar(7, day + 20 * 3600, day + 22 * 3600, 3)},
                 day, day + 86400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
};

TEST_F(TimelineViewTest, ClickingABarTicksAndUnticksIt) {
  const QPoint at = view.PointOf(2);
  ASSERT_GE(at.x(), 0);
  EXPECT_EQ(view.EntryAt(at), 2);
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(ticks.ticked, (std::set<uint32_t>{2}));
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(ticks.ticked.empty());
  // A click between bars ticks nothing.
  const QPoint gap((view.PointOf(0).x() + view.PointOf(1).x()) / 2, view.PointOf(0).y());
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, gap);
  EXPECT_TRUE(ticks.ticked.empty());
}

TEST_F(TimelineViewTest, DraggingTicksTheSpanOnTheRowsCovered) {
  // From before 02:00 on channel 0 to after 08:00 on channel 4: entries 0 and
  // 2; entry 1 (10:00) and channel 7 stay unticked.
  const QPoint from(view.PointOf(0).x() - 20, view.PointOf(0).y());
  const QPoint to(view.PointOf(2).x() + 40, view.PointOf(2).y());
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(&view, QPoint((from.x() + to.x()) / 2, to.y()));
  QTest::mouseMove(&view, to);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_EQ(ticks.ticked, (std::set<uint32_t>{0, 2}));
}

TEST_F(TimelineViewTest, ZoomStopsAtAMinuteAndHomeFitsTheWindow) {
  for (int i = 0; i < 40; ++i) view.ZoomBy(2.0, day + 3 * 3600);
  EXPECT_EQ(view.ViewTo() - view.ViewFrom(), 60);
  EXPECT_LE(view.ViewFrom(), day + 3 * 3600);
  EXPECT_GE(view.ViewTo(), day + 3 * 3600);
  QTest::keyClick(&view, Qt::Key_Home);
  EXPECT_EQ(view.ViewFrom(), day);
  EXPECT_EQ(view.ViewTo(), day + 86400);
  view.ZoomBy(0.25, day);  // never wider than the window
  EXPECT_EQ(view.ViewTo() - view.ViewFrom(), 86400);
  view.ZoomBy(4.0, day + 43200);
  view.PanBy(-10 * 86400);  // never before it
  EXPECT_EQ(view.ViewFrom(), day);
}

TEST_F(TimelineViewTest, ArrowsMoveBetweenBarsAndSpaceTicks) {
  view.setFocus();
  EXPECT_EQ(view.FocusedEntry(), 0);
  QTest::keyClick(&view, Qt::Key_Right);
  EXPECT_EQ(view.FocusedEntry(), 1);
  QTest::keyClick(&view, Qt::Key_Right);  // the last bar of its channel
  EXPECT_EQ(view.FocusedEntry(), 1);
  QTest::keyClick(&view, Qt::Key_Down);  // channel 4's bar
  EXPECT_EQ(view.FocusedEntry(), 2);
  QTest::keyClick(&view, Qt::Key_Space);
  EXPECT_EQ(ticks.ticked, (std::set<uint32_t>{2}));
  QTest::keyClick(&view, Qt::Key_Down);
  EXPECT_EQ(view.FocusedEntry(), 3);
}

TEST(TimelineView, ManyBackToBackBarsPaintAsFewSpans) {
  // 60 days of 15-minute recordings on 32 channels: 184,320 bars.
  std::vector<timeline_bar> bars;
  const int64_t day = day_start();
  uint32_t entry = 0;
  for (int channel = 0; channel < 32; ++channel)
    for (int64_t t = day; t < day + 60 * 86400; t += 900) bars.push_back(bar(channel, t, t + 900, entry++));
  CTimelineView view;
  tick_set ticks;
  ticks.ticked = {5, 6};
  view.resize(800, 600);
  view.SetTicks(&ticks);
  view.SetBars(std::move(bars), day, day + 60 * 86400);
  std::vector<timeline_span> spans;
  view.Index().spans_in(3, view.ViewFrom(), view.ViewTo(), 0, &spans);
  EXPECT_EQ(spans.size(), 1u);
  QImage image(view.size(), QImage::Format_RGB32);
  view.render(&image);
  // The ticked recordings of channel 0 mark its span with a band of the ticked colour.
  const timeline_colors colors;
  bool band = false;
  for (int x = 0; x < image.width() && !band; ++x)
    for (int y = 0; y < image.height() && !band; ++y)
      band = image.pixel(x, y) == ColorFromRef(colors.ticked).rgb();
  EXPECT_TRUE(band);
}

TEST(TimelineColors, TheSkinsKeysOrTheDefaults) {
  temp_dir dir;
  std::ofstream(dir.file("skin.ini")) << "[TimelineColors]\nAlarm=1,2,3\n";
  const timeline_colors read = read_timeline_colors(dir.file("skin.ini"));
  const timeline_colors defaults;
  EXPECT_EQ(read.alarm, MakeColorRef(1, 2, 3));
  EXPECT_EQ(read.of_type('A'), MakeColorRef(1, 2, 3));
  EXPECT_EQ(read.regular, defaults.regular);
  EXPECT_EQ(read_timeline_colors(RECLIFT_SKIN_FILE).ticked, defaults.ticked);
}
}  // namespace
