// The status line (results, page, read-only state) and the selection against
// the destination's free space in the progress bar.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <memory>

#include "core/disk_access.h"
#include "core/free_space.h"
#include "dialog/translate_qt.h"
#include "dialog_fixture.h"
#include "drive_env.h"
#include "recording_image.h"

namespace {
using namespace control_id;

// The destination's file system as the tests want it.
free_space g_space;
bool g_space_known = true;
// The path is ignored, so each destination reports the same figures. The figures are filled in
// even when the result is false; the "unknown" case is told by the return value alone.
bool fake_space(const std::string&, free_space* space) {
  *space = g_space;
  return g_space_known;
}

// SetUp installs the fake space source before any dialog exists; a test then calls open_dialog
// once with the number of recordings it needs. Since dialog_ is the last member, it is destroyed
// before the drives, the message recorder and the image it was built on.
class StatusTest : public testing::Test {
 protected:
  void SetUp() override {
    // The first figure, 2^30 bytes, is what the expected texts show as "1.00 GiB free".
    g_space = {1ull << 30, 1ull << 34, 4096};
    g_space_known = true;
    set_free_space_source(fake_space);
  }
  void TearDown() override { set_free_space_source(nullptr); }
  void open_dialog(int recordings) {
    image_.add(recordings, 0);
    // The order counts: the image has to be saved to have a path, and the drives have to be in
    // place before the dialog is built, because it fills its disk box during construction. The
    // search window then covers the recordings' whole day.
    drives_ = std::make_unique<drive_env>(std::vector<std::string>{image_.save()});
    dialog_ = std::make_unique<CRecliftDlg>();
    set_search_window(*dialog_, QDateTime(recordings_start().date(), QTime(0, 0)),
                      QDateTime(recordings_start().date(), QTime(23, 59, 59)));
  }
  QString status() const { return qobject_cast<QLabel*>(dialog_->Control(STATUS))->text(); }
  // The progress bar's own text carries the selection summary, so no separate label is read.
  QString selection() const { return qobject_cast<QProgressBar*>(dialog_->Control(PROGRESS))->text(); }

  recording_image image_;
  message_log messages_;
  std::unique_ptr<drive_env> drives_;
  std::unique_ptr<CRecliftDlg> dialog_;
};

TEST_F(StatusTest, ResultsAndPageFollowThePaging) {
  open_dialog(250);
  EXPECT_EQ(status(), "Read-only");
  click(*dialog_, SEARCH);
  // A page holds 100 recordings, so 250 make pages of 100, 100 and 50. Until the last page is
  // reached only one more than those shown is certain, hence "at least 101" and "at least 201".
  // Once known, the total stays when paging back.
  const struct {
    int button;
    const char* status;
  } steps[] = {{0, "Recordings: at least 101, page 1 \u00b7 Read-only"},
               {NEXT_PAGE, "Recordings: at least 201, page 2 \u00b7 Read-only"},
               {NEXT_PAGE, "Recordings: 250, page 3 of 3 \u00b7 Read-only"},
               {PREV_PAGE, "Recordings: 250, page 2 of 3 \u00b7 Read-only"}};
  for (const auto& step : steps) {
    // Button 0 stands for no click, so the first step checks what the search alone left in the
    // status line.
    if (step.button) click(*dialog_, step.button);
    EXPECT_EQ(status(), QString::fromUtf8(step.status));
  }
}

TEST_F(StatusTest, ExactlyOnePageIsKnownAtOnce) {
  // The boundary case: a full page with nothing after it must give the exact total and not "at
  // least".
  open_dialog(100);
  click(*dialog_, SEARCH);
  EXPECT_EQ(status(), QString::fromUtf8("Recordings: 100, page 1 of 1 \u00b7 Read-only"));
}

TEST_F(StatusTest, SaysWhenWritesReachTheDisks) {
  open_dialog(1);
  // Switched on after the dialog was built, so the status line has to take the state from the
  // search that follows, not from construction.
  choose_disk_access(true);
  click(*dialog_, SEARCH);
  EXPECT_EQ(status(),
            QString::fromUtf8("Recordings: 1, page 1 of 1 \u00b7 Writes to the disks allowed (--write)"));
  choose_disk_access(false);
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  unsetenv("SEKTAL_READONLY");
}

TEST_F(StatusTest, SelectionCountsPagesAndComparesWithTheFreeSpace) {
  open_dialog(250);
  click(*dialog_, SEARCH);
  EXPECT_EQ(selection(), "");
  const uint64_t each = image_.stream_bytes(0);
  // The C locale fixes the decimal point, whatever the host's language settings are.
  const QString one = QLocale::c().formattedDataSize(static_cast<qint64>(each));
  check_rows(*dialog_, {0});
  EXPECT_EQ(selection(), "1 recording selected: " + one + " of 1.00 GiB free");
  // Ticks add up: row 0 is still ticked from before, which makes two recordings and 2 * each
  // bytes.
  check_rows(*dialog_, {1});
  EXPECT_EQ(selection(), "2 recordings selected on 1 page: " +
                             QLocale::c().formattedDataSize(static_cast<qint64>(2 * each)) +
                             " of 1.00 GiB free");
  for (int row : {0, 1}) set_tick(dialog_->m_list, row, Qt::Unchecked);
  EXPECT_EQ(selection(), "");

  // Select All after three pages were shown ticks all of them, and says so.
  click(*dialog_, NEXT_PAGE);
  click(*dialog_, NEXT_PAGE);
  click(*dialog_, PREV_PAGE);
  click(*dialog_, PREV_PAGE);
  click(*dialog_, SELECT_ALL);
  // The expected size comes from the result model's own total, so this checks the wording, the
  // counts and the formatting, not the sum.
  const QString all = QLocale::c().formattedDataSize(static_cast<qint64>(dialog_->m_results->CheckedBytes()));
  EXPECT_EQ(selection(), "250 recordings selected on 3 pages: " + all + " of 1.00 GiB free");

  // The space is asked again by the next search; the figures follow it.
  g_space.free_bytes = 1000;
  click(*dialog_, SEARCH);
  // The new search dropped the 250 ticks, so only this one is counted.
  check_rows(*dialog_, {0});
  EXPECT_EQ(selection(), "1 recording selected: " + one + ", only 1000 bytes free: too little");
  // The free bytes remain at 1000; only the failed query changes the text from "too little" to
  // "unknown".
  g_space_known = false;
  click(*dialog_, SEARCH);
  check_rows(*dialog_, {0});
  EXPECT_EQ(selection(), "1 recording selected: " + one + ", free space unknown");
}

TEST_F(StatusTest, FollowsTheLanguageFile) {
  // Set before the dialog is built, since its texts are translated during construction.
  SetLanguageFile(RECLIFT_LANGUAGE_FILE);
  open_dialog(250);
  click(*dialog_, SEARCH);
  check_rows(*dialog_, {0, 1});
  EXPECT_EQ(status(), QString::fromUtf8("录像：至少 101 个，第 1 页 \u00b7 只读"));
  EXPECT_EQ(selection(), "已选 2 个录像（1 页）: " +
                             QLocale::c().formattedDataSize(static_cast<qint64>(2 * image_.stream_bytes(0))) +
                             "（可用 1.00 GiB）");
  SetLanguageFile("");
}
}  // namespace
