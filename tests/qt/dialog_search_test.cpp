// Searching through the dialog on image files: rows and their texts, the
// messages, paging, check boxes across pages and Select All.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "core/messages.h"
#include "dialog_fixture.h"
#include "drive_env.h"
#include "recording_image.h"

namespace {
using namespace control_id;

// Collects the cells of one row from left to right: number, disk, start, end, channel and size. A
// whole row can then be compared at once, and an added or missing column makes the comparison fail
// too.
QStringList row_texts(const QTreeView* list, int row) {
  QStringList out;
  for (int c = 0; c < list->model()->columnCount(); ++c) out << cell(list, row, c);
  return out;
}

// A dialog on one image; the window covers the whole recording day.
class SearchTest : public testing::Test {
 protected:
  // Saves the image and opens the dialog on it, so recordings have to be added to image_ before
  // this is called. It sets the search window but does not search; until a test calls search() the
  // list is empty.
  void open_dialog() {
    drives_ = std::make_unique<drive_env>(std::vector<std::string>{image_.save()});
    dialog_ = std::make_unique<CRecliftDlg>();
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    set_search_window(*dialog_, QDateTime(recordings_start().date(), QTime(0, 0)),
                      QDateTime(recordings_start().date(), QTime(23, 59, 59)));
  }
  void search() { click(*dialog_, SEARCH); }
  QTreeView* list() { return dialog_->m_list; }
  bool enabled(int id) { return dialog_->Control(id)->isEnabled(); }

  recording_image image_;
  message_log messages_;
  std::unique_ptr<drive_env> drives_;
  std::unique_ptr<CRecliftDlg> dialog_;
};

TEST_F(SearchTest, RowsShowTheRecordingsOfTheWindow) {
  image_.add(2, 0);
  // As the rows below show, the arguments are the number of recordings, the channel counted from
  // 0, the length in minutes and the minutes after the start of the day's recordings: channel 5
  // from 10:30 to 10:32.
  image_.add(1, 4, 2, 30);
  open_dialog();
  search();
  EXPECT_TRUE(messages_.shown().empty());
  ASSERT_EQ(list()->model()->rowCount(), 3);
  // stream_bytes takes the recordings in the order they were added, so 0 is the first one-minute
  // recording and 2 the one of two minutes. The shift divides by 1024 and drops the remainder, as
  // the size column must.
  const QString kib0 = QString::number(image_.stream_bytes(0) >> 10) + "Kb";
  const QString kib2 = QString::number(image_.stream_bytes(2) >> 10) + "Kb";
  EXPECT_EQ(row_texts(list(), 0),
            (QStringList{"1", "Disk1", "2011-06-23 10:00:00", "2011-06-23 10:01:00", "1", kib0}));
  EXPECT_EQ(row_texts(list(), 1),
            (QStringList{"2", "Disk1", "2011-06-23 10:01:00", "2011-06-23 10:02:00", "1", kib0}));
  // All channels: channel 5 comes after channel 1.
  EXPECT_EQ(row_texts(list(), 2),
            (QStringList{"3", "Disk1", "2011-06-23 10:30:00", "2011-06-23 10:32:00", "5", kib2}));
  for (int r = 0; r < 3; ++r) EXPECT_EQ(tick(list(), r), Qt::Unchecked);
  EXPECT_FALSE(enabled(NEXT_PAGE));
  EXPECT_FALSE(enabled(PREV_PAGE));
  // Nothing is ticked after a search, so there is nothing to download yet.
  EXPECT_FALSE(enabled(DOWNLOAD));
  EXPECT_TRUE(enabled(SEARCH));
  EXPECT_EQ(dialog_->m_results->WalkOver(), true);
}

TEST_F(SearchTest, OneChannelListsOnlyItsDirectory) {
  image_.add(2, 0);
  image_.add(1, 4, 1, 30);
  open_dialog();
  // Entry 0 of the selector stands for all channels, so entry 5 is channel 5. The image counts
  // from 0, which makes that the recording added with 4.
  qobject_cast<QComboBox*>(dialog_->Control(CHANNEL))->setCurrentIndex(5);
  search();
  ASSERT_EQ(list()->model()->rowCount(), 1);
  EXPECT_EQ(cell(list(), 0, 4), "5");
}

TEST_F(SearchTest, WindowWithoutRecordingsSaysNoRecord) {
  image_.add(3, 0);
  open_dialog();
  // The window opens a full day after the first recording starts. The three recordings last a few
  // minutes, so none reaches into it.
  set_search_window(*dialog_, recordings_start().addDays(1), recordings_start().addDays(2));
  search();
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_NO_RECORD});
  EXPECT_EQ(messages_.shown()[0].caption, "Message");
  EXPECT_EQ(messages_.shown()[0].icon, MessageIcon::Information);
  EXPECT_EQ(list()->model()->rowCount(), 0);
  EXPECT_FALSE(enabled(NEXT_PAGE));
}

TEST_F(SearchTest, StartAfterEndIsRefused) {
  image_.add(1, 0);
  open_dialog();
  // Start lies one second after end, the smallest difference the dialog has to refuse.
  set_search_window(*dialog_, recordings_start().addSecs(1), recordings_start());
  search();
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_START_AFTER_END});
  EXPECT_EQ(list()->model()->rowCount(), 0);
  messages_.clear();
  // Equal start and end are a valid window; it matches the recording
  // starting then.
  set_search_window(*dialog_, recordings_start(), recordings_start());
  search();
  EXPECT_TRUE(messages_.shown().empty());
  EXPECT_EQ(list()->model()->rowCount(), 1);
}

// The selector is a drop-down list; a typed channel only exists when it is
// made editable, as the type of field allows.
TEST_F(SearchTest, TypedChannelAbove128IsAChannelError) {
  // Channel 6 counted from 0 is the "Channel 7" that the second half of the test types in.
  image_.add(1, 6);
  open_dialog();
  auto* channel = qobject_cast<QComboBox*>(dialog_->Control(CHANNEL));
  channel->setEditable(true);
  // With no entry selected, the typed text is the only thing the search can take the channel from.
  channel->setCurrentIndex(-1);
  channel->setEditText("200");
  search();
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_CHANNEL_ERROR});
  // After the error the selector goes back to its first entry, so the bad text does not stay there
  // for the next search.
  EXPECT_EQ(channel->currentIndex(), 0);
  EXPECT_EQ(list()->model()->rowCount(), 0);

  messages_.clear();
  channel->setCurrentIndex(-1);
  // The leading digits count and the rest is ignored: "7abc" is read as 7. The selector then shows
  // the proper entry in place of the typed text.
  channel->setEditText("7abc");
  search();
  EXPECT_TRUE(messages_.shown().empty());
  EXPECT_EQ(channel->currentText(), "Channel 7");
  ASSERT_EQ(list()->model()->rowCount(), 1);
  EXPECT_EQ(cell(list(), 0, 4), "7");
}

TEST_F(SearchTest, NoDiskSaysNoRecordDisk) {
  // The inner braces are an empty list of drives, so the search has no disk to look at.
  drive_env none{{}};
  message_log messages;
  CRecliftDlg dialog;
  click(dialog, SEARCH);
  EXPECT_EQ(messages.texts(), std::vector<QString>{MSG_NO_RECORD_DISK});
  EXPECT_EQ(messages.shown()[0].icon, MessageIcon::Information);
  EXPECT_EQ(qobject_cast<QComboBox*>(dialog.Control(DISK))->count(), 0);
}

TEST_F(SearchTest, EachSearchRediscoversTheDisks) {
  image_.add(1, 0);
  open_dialog();
  // The disk goes away: the next search finds none and says so.
  drives_.reset();
  drive_env none{{}};
  search();
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_NO_RECORD_DISK});
  EXPECT_EQ(qobject_cast<QComboBox*>(dialog_->Control(DISK))->count(), 0);
}

// The entry after a full page is looked for before Next Page is enabled.
TEST_F(SearchTest, NextPageIsEnabledOnlyWhenAnEntryFollowsThePage) {
  // A page holds 100 rows, so the counts lie just below, on and just above its end. With exactly
  // 100 the page is full and yet nothing follows, which a test for a full page alone would get
  // wrong.
  const struct {
    int recordings;
    bool next_on_first;
  } cases[] = {{99, false}, {100, false}, {101, true}};
  // Each round has its own image, drives and dialog, so no result is carried over from the
  // previous count.
  for (const auto& c : cases) {
    recording_image image;
    image.add(c.recordings, 0);
    drive_env drives{{image.save()}};
    CRecliftDlg dialog;
    set_search_window(dialog, QDateTime(recordings_start().date(), QTime(0, 0)),
                      QDateTime(recordings_start().date(), QTime(23, 59, 59)));
    click(dialog, SEARCH);
    ASSERT_EQ(dialog.m_list->model()->rowCount(), std::min(c.recordings, 100)) << c.recordings;
    EXPECT_EQ(dialog.Control(NEXT_PAGE)->isEnabled(), c.next_on_first) << c.recordings;
    if (!c.next_on_first) continue;
    click(dialog, NEXT_PAGE);
    EXPECT_EQ(dialog.m_nPage, 1);
    ASSERT_EQ(dialog.m_list->model()->rowCount(), 1);
    // Numbering runs on across pages: the single row of the second page is 101, not 1.
    EXPECT_EQ(cell(dialog.m_list, 0, 0), "101");
    EXPECT_FALSE(dialog.Control(NEXT_PAGE)->isEnabled());
    EXPECT_TRUE(dialog.Control(PREV_PAGE)->isEnabled());
  }
}

TEST_F(SearchTest, PagesOf100And100And50) {
  image_.add(250, 0);
  open_dialog();
  search();
  const struct {
    int page;
    int rows;
    const char* first;
    const char* last;
    bool prev, next;
  } pages[] = {{0, 100, "1", "100", false, true},
               {1, 100, "101", "200", true, true},
               {2, 50, "201", "250", true, false}};
  // The table must stay in page order, because each step after the first gets to its page by one
  // click on Next Page.
  for (const auto& p : pages) {
    if (p.page > 0) click(*dialog_, NEXT_PAGE);
    EXPECT_EQ(dialog_->m_nPage, p.page);
    ASSERT_EQ(list()->model()->rowCount(), p.rows) << p.page;
    EXPECT_EQ(cell(list(), 0, 0), p.first);
    EXPECT_EQ(cell(list(), p.rows - 1, 0), p.last);
    EXPECT_EQ(enabled(PREV_PAGE), p.prev) << p.page;
    EXPECT_EQ(enabled(NEXT_PAGE), p.next) << p.page;
  }
  // Paging adds to the results and does not replace them, so all 250 entries are held by now and
  // going back needs no new search.
  EXPECT_EQ(dialog_->m_results->Size(), 250u);
  click(*dialog_, PREV_PAGE);
  click(*dialog_, PREV_PAGE);
  EXPECT_EQ(dialog_->m_nPage, 0);
  EXPECT_FALSE(enabled(PREV_PAGE));
  EXPECT_EQ(cell(list(), 0, 0), "1");
}

TEST_F(SearchTest, ChecksSurvivePagingAndSumTheSelection) {
  image_.add(150, 0);
  open_dialog();
  search();
  // All 150 recordings are added with the same length and so have the same size. That lets the
  // sums below be written as multiples of one size.
  const uint64_t size = image_.stream_bytes(0);
  check_rows(*dialog_, {0, 2});
  EXPECT_EQ(dialog_->m_results->CheckedBytes(), 2 * size);
  EXPECT_TRUE(enabled(DOWNLOAD));
  click(*dialog_, NEXT_PAGE);
  ASSERT_EQ(list()->model()->rowCount(), 50);
  // Row 0 was ticked on the first page. The tick belongs to the entry and not to the row, so row 0
  // of the second page, which is entry 100, must be clear.
  EXPECT_EQ(tick(list(), 0), Qt::Unchecked);
  // Row 49 of the second page is entry 100 + 49 = 149, the last one, which the final line of the
  // test looks up by that index.
  check_rows(*dialog_, {49});
  EXPECT_EQ(dialog_->m_results->CheckedBytes(), 3 * size);
  click(*dialog_, PREV_PAGE);
  EXPECT_EQ(tick(list(), 0), Qt::Checked);
  EXPECT_EQ(tick(list(), 1), Qt::Unchecked);
  EXPECT_EQ(tick(list(), 2), Qt::Checked);
  EXPECT_EQ(dialog_->m_results->CheckedBytes(), 3 * size);
  // Unchecking subtracts.
  set_tick(list(), 0, Qt::Unchecked);
  // Three were ticked and one is cleared. The sum falls by one size although one of the remaining
  // two is on a page not shown.
  EXPECT_EQ(dialog_->m_results->CheckedBytes(), 2 * size);
  EXPECT_EQ(dialog_->m_results->Entry(149).checked, 1);
}

TEST_F(SearchTest, SelectAllCoversEveryFetchedPageAndTogglesBack) {
  image_.add(150, 0);
  open_dialog();
  search();
  click(*dialog_, NEXT_PAGE);  // fetch the second page
  click(*dialog_, PREV_PAGE);
  // The click is made on the first page, yet the entries of the second must be ticked as well,
  // because that page has already been shown.
  click(*dialog_, SELECT_ALL);
  uint64_t all = 0;
  for (size_t i = 0; i < 150; ++i) all += image_.stream_bytes(i);
  EXPECT_EQ(dialog_->m_results->CheckedBytes(), all);
  for (size_t i = 0; i < dialog_->m_results->Size(); ++i) EXPECT_EQ(dialog_->m_results->Entry(i).checked, 1);
  for (int r = 0; r < 100; ++r) EXPECT_EQ(tick(list(), r), Qt::Checked);
  EXPECT_TRUE(enabled(DOWNLOAD));
  click(*dialog_, NEXT_PAGE);
  EXPECT_EQ(tick(list(), 49), Qt::Checked);

  // Row 0 is checked: Select All unchecks everything.
  click(*dialog_, SELECT_ALL);
  EXPECT_EQ(dialog_->m_results->CheckedBytes(), 0u);
  // Clearing is done for all entries held, including those of the page not in view.
  for (size_t i = 0; i < dialog_->m_results->Size(); ++i) EXPECT_EQ(dialog_->m_results->Entry(i).checked, 0);
  EXPECT_FALSE(enabled(DOWNLOAD));
}

// The entry held beyond the pages shown (to know a next page exists) is
// not ticked unseen.
TEST_F(SearchTest, SelectAllLeavesTheEntryAfterTheShownPagesAlone) {
  image_.add(150, 0);
  open_dialog();
  search();
  click(*dialog_, SELECT_ALL);
  // The results hold the 100 rows shown and one more. That last entry, index 100, is the first row
  // of the second page.
  ASSERT_EQ(dialog_->m_results->Size(), 101u);
  uint64_t first_page = 0;
  for (size_t i = 0; i < 100; ++i) first_page += image_.stream_bytes(i);
  EXPECT_EQ(dialog_->m_results->CheckedBytes(), first_page);
  EXPECT_EQ(dialog_->m_results->Entry(100).checked, 0);
  click(*dialog_, NEXT_PAGE);
  EXPECT_EQ(tick(list(), 0), Qt::Unchecked);
}

TEST_F(SearchTest, SelectAllWithoutRowsDoesNothing) {
  image_.add(1, 0);
  open_dialog();
  // No search has been made, so there is no row 0 whose tick could decide between ticking and
  // clearing.
  click(*dialog_, SELECT_ALL);
  EXPECT_EQ(dialog_->m_results->CheckedBytes(), 0u);
  EXPECT_FALSE(enabled(DOWNLOAD));
}

TEST_F(SearchTest, NewSearchStartsClean) {
  image_.add(150, 0);
  open_dialog();
  search();
  click(*dialog_, NEXT_PAGE);
  // The tick is made on the second page so that the new search has three things to reset: the
  // page, the tick and the entries fetched beyond the first page.
  check_rows(*dialog_, {0});
  search();
  EXPECT_EQ(dialog_->m_nPage, 0);
  EXPECT_EQ(dialog_->m_results->CheckedBytes(), 0u);
  EXPECT_EQ(dialog_->m_results->Size(), 101u);  // the first page and the entry after it
  EXPECT_EQ(cell(list(), 0, 0), "1");
  EXPECT_EQ(tick(list(), 0), Qt::Unchecked);
  EXPECT_FALSE(enabled(DOWNLOAD));
}
}  // namespace

namespace {
// A new search, and every page, starts at its first row, wherever the list
// was scrolled before.
TEST_F(SearchTest, ANewSearchStartsAtRowOne) {
  image_.add(150, 0);
  open_dialog();
  search();
  QScrollBar* bar = list()->verticalScrollBar();
  bar->setValue(bar->maximum());
  // If the list did not scroll at all, the value would be 0 throughout and the checks below would
  // pass without showing anything.
  ASSERT_GT(bar->value(), 0);
  search();
  EXPECT_EQ(bar->value(), 0);
  // The point lies in viewport coordinates just inside the top left corner, so this asks for the
  // row actually drawn at the top rather than trusting the scroll bar's value.
  EXPECT_EQ(list()->indexAt(QPoint(4, 4)).row(), 0);
  bar->setValue(bar->maximum());
  click(*dialog_, NEXT_PAGE);
  EXPECT_EQ(bar->value(), 0);
}

// The walk goes on while the window is idle after the first page: the
// status line then gives the total and Next Page knows the last page.
TEST_F(SearchTest, TheTotalIsShownOnceTheWalkHasFinished) {
  image_.add(250, 0);
  open_dialog();
  search();
  auto* status = qobject_cast<QLabel*>(dialog_->Control(STATUS));
  // So far the search has the 100 rows of the page and the one entry looked for after it, so 101
  // is a lower bound and no total.
  EXPECT_TRUE(status->text().startsWith("Recordings: at least 101, page 1")) << status->text().toStdString();
  // Waiting this way runs the event loop, which gives the walk the idle time it needs to go on. It
  // returns as soon as the walk is over and gives up after 20 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->m_results->WalkOver(); }, 20000));
  EXPECT_EQ(dialog_->m_results->Size(), 250u);
  // The number of pages is rounded up: 250 recordings fill two pages of 100 and half of a third.
  EXPECT_TRUE(status->text().startsWith("Recordings: 250, page 1 of 3")) << status->text().toStdString();
  // Select All still ticks only what was shown.
  click(*dialog_, SELECT_ALL);
  // All 250 entries are held by now, but only the first page has been shown, so 100 are ticked.
  EXPECT_EQ(dialog_->m_results->CheckedCount(), 100u);
}
}  // namespace
