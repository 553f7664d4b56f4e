// The result model: the whole result of a search with its ticks, checked by
// Qt's model tester while the walk fills it, pages show it and ticks change.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <memory>

#include "core/disk_refresh.h"
#include "dialog/result_model.h"
#include "dialog/result_page.h"
#include "drive_env.h"
#include "recording_image.h"

namespace {
using tester = QAbstractItemModelTester;

// A model over a search of the whole recording day of an image.
class ResultModelTest : public testing::Test {
 protected:
  // The order matters: the image is saved before the drive environment is made from it, and the
  // disks are refreshed before the request names one by its position. A walk longer than a page
  // stops after the first page; the rest comes through FetchThrough or FetchSome.
  void walk(int recordings, int page_size = 100) {
    image_.add(recordings, 0);
    drives_ = std::make_unique<drive_env>(std::vector<std::string>{image_.save()});
    refresh_disks();
    search_request request;
    request.disk_position = 0;
    request.query_start = recordings_start().addSecs(-3600).toSecsSinceEpoch();
    request.query_end = recordings_start().addDays(1).toSecsSinceEpoch();
    model_.StartWalk(request, page_size);
  }
  QString text(int row, int column) const { return model_.index(row, column).data().toString(); }

  recording_image image_;
  // Held by pointer because it can be made only in walk(), once the image has its recordings and
  // is saved.
  std::unique_ptr<drive_env> drives_;
  CResultModel model_;
  // Declared after model_, so it is built on a finished model and destroyed before it. In Fatal
  // mode a broken model rule ends the program at once instead of failing one check.
  tester check_{&model_, tester::FailureReportingMode::Fatal};
};

TEST_F(ResultModelTest, TheWalkFillsTheModelPageByPageUntilItIsOver) {
  walk(250);
  EXPECT_EQ(model_.rowCount(), 100);
  EXPECT_FALSE(model_.WalkOver());
  // Asking for 101 rows when 100 are in adds just one: the fetch is not rounded up to a page.
  model_.FetchThrough(101);
  EXPECT_EQ(model_.rowCount(), 101);
  while (model_.FetchSome(100)) {
  }
  EXPECT_TRUE(model_.WalkOver());
  EXPECT_EQ(model_.rowCount(), 250);
  EXPECT_FALSE(model_.FetchSome(100));
  EXPECT_EQ(model_.columnCount(), CResultModel::COLUMN_COUNT);
  // Numbers shown count from 1 over the whole result, so row 249 shows 250.
  EXPECT_EQ(text(0, CResultModel::INDEX), "1");
  EXPECT_EQ(text(249, CResultModel::INDEX), "250");
  EXPECT_EQ(text(0, CResultModel::DISK), "Disk1");
  EXPECT_EQ(text(1, CResultModel::START_TIME), "2011-06-23 10:01:00");
  EXPECT_EQ(model_.headerData(CResultModel::FILE_SIZE, Qt::Horizontal).toString(), "File Size");
  // Clearing also leaves the walk over, so an emptied model does not look as if more rows were to
  // come.
  model_.Clear();
  EXPECT_EQ(model_.rowCount(), 0);
  EXPECT_TRUE(model_.WalkOver());
}

TEST_F(ResultModelTest, TicksLiveInTheModelAndSumTheSelection) {
  walk(5);
  // Two signals are expected from the four calls below: one for row 1, none for the refused DISK
  // column, one for row 3 and none for its repeat.
  QSignalSpy changed(&model_, &CResultModel::checksChanged);
  EXPECT_TRUE(model_.setData(model_.index(1, CResultModel::INDEX), Qt::Checked, Qt::CheckStateRole));
  EXPECT_FALSE(model_.setData(model_.index(1, CResultModel::DISK), Qt::Checked, Qt::CheckStateRole));
  model_.SetChecked(3, true);
  model_.SetChecked(3, true);  // no change: no signal
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(model_.index(1, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
  EXPECT_EQ(model_.index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
  // Other columns than the first give no check state at all, not Unchecked, so a view draws no box
  // there.
  EXPECT_FALSE(model_.index(0, 1).data(Qt::CheckStateRole).isValid());
  EXPECT_EQ(model_.CheckedCount(), 2u);
  EXPECT_EQ(model_.CheckedBytes(), image_.stream_bytes(1) + image_.stream_bytes(3));
  EXPECT_EQ(model_.CheckedRows(), (std::vector<size_t>{1, 3}));
  const std::vector<const held_entry*> entries = model_.CheckedEntries();
  ASSERT_EQ(entries.size(), 2u);
  // The entries are pointers to the model's own, not copies, hence the comparison of addresses.
  EXPECT_EQ(entries[0], &model_.Entry(1));
  model_.SetChecked(1, false);
  EXPECT_EQ(model_.CheckedBytes(), image_.stream_bytes(3));

  // Select All over the first reach rows ticks them and unticks the rest.
  model_.SetAllChecked(2, true);
  // Only row 3 was ticked before the call. It lies beyond the first two rows, so it loses its tick
  // while rows 0 and 1 gain theirs.
  EXPECT_EQ(model_.CheckedRows(), (std::vector<size_t>{0, 1}));
  model_.SetAllChecked(5, false);
  EXPECT_EQ(model_.CheckedCount(), 0u);
  EXPECT_EQ(model_.CheckedBytes(), 0u);
}

// The list shows a page of the model; a tick made through it, or through any
// other view of the model, is the model's, and every view sees it.
TEST_F(ResultModelTest, PagesAreViewsOfTheModelAndShareItsTicks) {
  walk(150);
  model_.FetchThrough(150);
  CResultPage page;
  tester page_check(&page, tester::FailureReportingMode::Fatal);
  page.setSourceModel(&model_);
  // SetPage takes the first row and the page length. Of 150 rows, a page of 100 from row 100 has
  // only 50 left to show, and its last row, 49, is row 149 of the model.
  page.SetPage(100, 100);
  ASSERT_EQ(page.rowCount(), 50);
  EXPECT_EQ(page.index(0, CResultModel::INDEX).data().toString(), "101");
  EXPECT_EQ(page.mapToSource(page.index(49, 0)).row(), 149);
  EXPECT_TRUE(page.setData(page.index(0, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(model_.IsChecked(100));

  CResultPage other;
  other.setSourceModel(&model_);
  // This page starts at row 0 and is longer than the model, so its row numbers are the model's:
  // the tick made as row 0 of the other page is found at row 100.
  other.SetPage(0, 200);
  EXPECT_EQ(other.index(100, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
  page.SetPage(0, 100);
  EXPECT_EQ(page.rowCount(), 100);
  EXPECT_EQ(page.index(0, CResultModel::INDEX).data().toString(), "1");
}

TEST_F(ResultModelTest, APreviewIsKeptPerRowOnceMade) {
  walk(2);
  EXPECT_FALSE(model_.HasPreview(0));
  EXPECT_FALSE(model_.index(0, 2).data(Qt::ToolTipRole).isValid());
  model_.SetPreview(0, QString());
  EXPECT_TRUE(model_.HasPreview(0)) << "none can be made: not tried again";
  EXPECT_FALSE(model_.index(0, 2).data(Qt::ToolTipRole).isValid());
  model_.SetPreview(1, "<img>");
  // The preview belongs to the row, not to one cell: here it is read from another column than
  // above.
  EXPECT_EQ(model_.index(1, 4).data(Qt::ToolTipRole).toString(), "<img>");
}
}  // namespace
