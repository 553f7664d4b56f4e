// The result list's skinned scroll bars in the dialog: what shows is the
// skinned bar with its thumb where the list stands, after searches, page
// changes and column resizes, and the bars scroll while a download runs.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "dialog_fixture.h"
#include "drive_env.h"
#include "recording_image.h"
#include "ui/skin_scroll_wnd.h"

namespace {
using namespace control_id;

// Opens the dialog on an image of 250 recordings, enough for pages of 100, 100 and 50. Each test
// clicks or scrolls, then has the list settle and compares the two skinned bars with the list's
// own scroll bars, which hold the real positions. The drives are set up before the dialog because
// its constructor already lists the disks, and the members are destroyed in reverse order, the
// dialog first.
class ScrollBarsTest : public testing::Test {
 protected:
  void SetUp() override {
    image_.add(250, 0);
    drives_ = std::make_unique<drive_env>(std::vector<std::string>{image_.save()});
    dialog_ = std::make_unique<CRecliftDlg>();
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    // The pickers start at yesterday to now, so without this the search would miss the recordings.
    set_search_window(*dialog_, QDateTime(recordings_start().date(), QTime(0, 0)),
                      QDateTime(recordings_start().date(), QTime(23, 59, 59)));
  }
  CSkinScrollWnd& frame() { return *dialog_->m_pScrollWnd; }
  // Lets the list lay out its items and bars and the frame follow it (all
  // of it queued), then the repaints run.
  void settle() {
    dialog_->m_list->doItemsLayout();
    const bool followed = QTest::qWaitFor(
        [this] {
          // The bars follow through posted events; comparing before these are delivered would see
          // the old state.
          for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
          for (bool vertical : {false, true}) {
            const CSkinScrollBar* bar = vertical ? frame().m_sbVert : frame().m_sbHorz;
            const QScrollBar* own = vertical ? dialog_->m_list->verticalScrollBar()
                                             : dialog_->m_list->horizontalScrollBar();
            // isVisibleTo asks whether the bar would show inside the list, whatever the state of
            // the windows above it.
            if (bar->isVisible() != own->isVisibleTo(dialog_->m_list)) return false;
            if (bar->isVisible() && ScrollStateDiffers(bar->GetScrollInfo(), ScrollInfoOf(*own)))
              return false;
          }
          return true;
        },
        5000);
    // A timeout fails the test but doesn't stop it, so the checks after it still tell which bar is
    // off.
    EXPECT_TRUE(followed) << "the skinned bars never followed the list";
    QTest::qWait(30);
  }

  // The window shows each visible skinned bar exactly as the bar paints
  // itself, with the thumb where the list's own position puts it.
  void expect_skinned_bars(const char* step) {
    SCOPED_TRACE(step);
    settle();
    const QImage window = dialog_->grab().toImage();
    for (bool vertical : {false, true}) {
      CSkinScrollBar* bar = vertical ? frame().m_sbVert : frame().m_sbHorz;
      const QScrollBar* own = vertical ? dialog_->m_list->verticalScrollBar()
                                       : dialog_->m_list->horizontalScrollBar();
      EXPECT_EQ(bar->isVisible(), own->isVisibleTo(dialog_->m_list)) << vertical;
      if (!bar->isVisible()) continue;
      EXPECT_EQ(bar->GetScrollInfo().nPos, own->value()) << vertical;
      const QRect at(bar->mapTo(dialog_.get(), QPoint(0, 0)), bar->size());
      // The bar's own picture is converted first because images of different formats don't compare
      // equal.
      EXPECT_EQ(window.copy(at), bar->grab().toImage().convertToFormat(window.format()))
          << "bar " << vertical << " is not what shows";
      const QRect thumb = bar->GetPartRect(PART_THUMB);
      const int cell = frame().m_nCellSize;
      const int start = vertical ? thumb.top() : thumb.left();
      // QRect's bottom and right are the last pixels inside: a thumb with top 10 and height 20 has
      // bottom 29, so 1 is added to get the end at 30.
      const int end = vertical ? thumb.bottom() + 1 : thumb.right() + 1;
      const int length = vertical ? bar->height() : bar->width();
      // The thumb stops one cell short of either end of the bar. With an empty range both
      // conditions hold, and the thumb must fill all the space between the cells.
      if (own->value() == own->minimum()) {
        EXPECT_EQ(start, cell) << vertical;
      }
      if (own->value() == own->maximum()) {
        EXPECT_EQ(end, length - cell) << vertical;
      }
    }
  }

  recording_image image_;
  message_log messages_;
  std::unique_ptr<drive_env> drives_;
  std::unique_ptr<CRecliftDlg> dialog_;
};

TEST_F(ScrollBarsTest, TheSkinnedBarsShowAfterPagesAndColumnResizes) {
  click(*dialog_, SEARCH);
  expect_skinned_bars("search");
  click(*dialog_, NEXT_PAGE);
  expect_skinned_bars("next page");
  dialog_->m_list->header()->resizeSection(2, 260);
  expect_skinned_bars("column made wider");
  // The maximum is right only because the check before it has let the new column width reach the
  // list's layout.
  dialog_->m_list->horizontalScrollBar()->setValue(dialog_->m_list->horizontalScrollBar()->maximum());
  expect_skinned_bars("scrolled to the right end");
  dialog_->m_list->horizontalScrollBar()->setValue(0);
  dialog_->m_list->verticalScrollBar()->setValue(dialog_->m_list->verticalScrollBar()->maximum());
  expect_skinned_bars("scrolled to the bottom");
  // The last page has 50 rows instead of 100, so the vertical range shrinks while the list stands
  // at its bottom.
  click(*dialog_, NEXT_PAGE);
  expect_skinned_bars("last page");
  click(*dialog_, PREV_PAGE);
  click(*dialog_, SEARCH);
  expect_skinned_bars("second search");
}

TEST_F(ScrollBarsTest, TheBarsScrollTheListWhileItIsDisabledForADownload) {
  click(*dialog_, SEARCH);
  settle();
  // Sets the flag by hand instead of running a download; UpdateControlStates then disables the
  // list from it.
  dialog_->m_bDownloading = 1;
  dialog_->UpdateControlStates();
  EXPECT_FALSE(dialog_->m_list->isEnabled());
  CSkinScrollBar& bar = *frame().m_sbVert;
  ASSERT_TRUE(bar.isVisible());
  // Qt disables children along with their parent, so a bar placed inside the disabled list would
  // fail here and get no clicks.
  EXPECT_TRUE(bar.isEnabled());
  const QPoint down_arrow(bar.width() / 2, bar.height() - 4);
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, down_arrow);
  // The list stood at 0, so one click on the arrow moves it a single step, and the skinned bar
  // must report the same position.
  EXPECT_EQ(dialog_->m_list->verticalScrollBar()->value(), 1);
  EXPECT_EQ(bar.GetScrollInfo().nPos, 1);
  dialog_->m_bDownloading = 0;
  dialog_->UpdateControlStates();
}
}  // namespace
