// The dialog's time line: opened beside the window on the search's results,
// a click on a bar and a drag across a span tick recordings, and the model
// and the list agree with it; ticks in the list show on the line.
#include <gtest/gtest.h>

#include <QTest>
#include <QTreeView>
#include <memory>

#include "dialog/result_model.h"
#include "dialog/timeline_window.h"
#include "dialog_fixture.h"
#include "drive_env.h"
#include "recording_image.h"

namespace {
using namespace control_id;

// Checks that the time line and the result list are two views of one set of ticks, held in the
// dialog's m_results. SetUp needs its order: save the image, install the drives, build and show
// the dialog, search, and only then open the time line, which shows that search's results. Tests
// ask the view where a row's bar lies, send mouse events there, and compare the model with the
// list. The last test goes the other way, from a tick in the list to the line.
class TimelineDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    image_.add(3, 0);         // channel 1: 10:00, 10:01, 10:02
    image_.add(2, 4, 1, 30);  // channel 5: 10:30, 10:31
    drives_ = std::make_unique<drive_env>(std::vector<std::string>{image_.save()});
    dialog_ = std::make_unique<CRecliftDlg>();
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    // From 9:50 to 10:40, wide enough for all five recordings: rows 0 to 2 belong to channel 1,
    // rows 3 and 4 to channel 5.
    set_search_window(*dialog_, QDateTime(recordings_start().date(), QTime(9, 50)),
                      QDateTime(recordings_start().date(), QTime(10, 40)));
    click(*dialog_, SEARCH);
    ASSERT_EQ(dialog_->m_results->Size(), 5u);
    click(*dialog_, TIMELINE);
    // The window is found as a child of the dialog, so the dialog also owns and deletes it;
    // timeline_ is only a borrowed pointer.
    timeline_ = dialog_->findChild<CTimelineWindow*>();
    ASSERT_NE(timeline_, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(timeline_));
  }
  CTimelineView* view() { return timeline_->View(); }
  Qt::CheckState list_tick(int row) { return tick(dialog_->m_list, row); }

  recording_image image_;
  message_log messages_;
  std::unique_ptr<drive_env> drives_;
  std::unique_ptr<CRecliftDlg> dialog_;
  CTimelineWindow* timeline_ = nullptr;
};

TEST_F(TimelineDialogTest, ShowsEveryResultOnItsChannelsRow) {
  EXPECT_TRUE(timeline_->isVisible());
  EXPECT_EQ(view()->Index().size(), 5u);
  // Channels are held from zero, so channels 1 and 5 appear as 0 and 4. Channels without results
  // get no row.
  EXPECT_EQ(view()->Index().channels(), (std::vector<int>{0, 4}));
  for (uint32_t row = 0; row < 5; ++row) EXPECT_GE(view()->PointOf(row).x(), 0) << row;
}

TEST_F(TimelineDialogTest, ClickingABarTicksItsRowInTheModelAndTheList) {
  const QPoint at = view()->PointOf(1);
  ASSERT_GE(at.x(), 0);
  // Checks that the point leads back to row 1 before it is clicked, so an error in the mapping is
  // told apart from one in the click handling.
  ASSERT_EQ(view()->EntryAt(at), 1);
  QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(dialog_->m_results->IsChecked(1));
  EXPECT_EQ(dialog_->m_results->CheckedCount(), 1u);
  EXPECT_EQ(list_tick(1), Qt::Checked);
  EXPECT_EQ(list_tick(0), Qt::Unchecked);
  EXPECT_TRUE(button(*dialog_, DOWNLOAD)->isEnabled());
  // A second click at the same point takes the tick away again, in the model and in the list.
  QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(dialog_->m_results->CheckedCount(), 0u);
  EXPECT_EQ(list_tick(1), Qt::Unchecked);
}

TEST_F(TimelineDialogTest, DraggingAcrossChannelFiveTicksItsRecordingsOnly) {
  const QPoint first = view()->PointOf(3), last = view()->PointOf(4);
  ASSERT_GE(first.x(), 0);
  // The drag starts 15 pixels before the first bar and ends 15 after the last, at the height of
  // channel 5's row. Both bars lie inside the span, and channel 1's three rows must stay unticked.
  const QPoint from(first.x() - 15, first.y()), to(last.x() + 15, last.y());
  QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, from);
  // A short first move with the button held makes this a drag before the pointer jumps to its end.
  QTest::mouseMove(view(), QPoint(from.x() + 8, from.y()));
  QTest::mouseMove(view(), to);
  QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_EQ(dialog_->m_results->CheckedRows(), (std::vector<size_t>{3, 4}));
  for (int row = 0; row < 5; ++row) EXPECT_EQ(list_tick(row), row >= 3 ? Qt::Checked : Qt::Unchecked) << row;
}

TEST_F(TimelineDialogTest, ATickInTheListShowsOnTheLine) {
  set_tick(dialog_->m_list, 2, Qt::Checked);
  // IsTicked takes the same row number as the list, so row 2 is the third recording in both.
  EXPECT_TRUE(timeline_->IsTicked(2));
  EXPECT_FALSE(timeline_->IsTicked(0));
  EXPECT_TRUE(
      timeline_->ToolTipOf(2).contains(QString::fromUtf8(dialog_->m_results->Entry(2).entry.result.name)));
}
}  // namespace
