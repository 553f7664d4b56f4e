// Skinned scroll bars: geometry, hit testing, thumb drag, auto-repeat and
// the frame that lays them over a list and keeps them in step with it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <vector>

#include "skin_images.h"
#include "ui/list_ctrl_ex.h"
#include "ui/skin_scroll_wnd.h"

namespace {
// range 0..99 with a page of 10: the example bar of 200 pixels
const scroll_info HUNDRED{0, 99, 10, 0, -1};

// A track position of -1 means that no thumb is being dragged; any other value takes the place of
// nPos when the thumb is placed.
scroll_info at(int pos, int trackPos = -1) {
  scroll_info si = HUNDRED;
  si.nPos = pos;
  si.nTrackPos = trackPos;
  return si;
}

// A 144 x 48 sheet: every cell has its own colour; thumb cells have caps
// of their own colour in their first and last three pixels.
QRgb cell_colour(int column, int row) { return qRgb(20 + column * 25, 40 + row * 70, 90); }
// Cell colours all have 90 in blue, so a cap with 0 there can't be mistaken for a cell.
const QRgb CAP = qRgb(250, 250, 0);
QImage sheet() {
  // The sheet has nine columns and three rows of 16-pixel cells. The tests find the up arrow, down
  // arrow, vertical thumb and track in columns 0 to 3 and the corner in column 8; the rows are the
  // idle, hover and pressed states.
  return pattern_image(144, 48, [](int x, int y) {
    const int column = x / 16, row = y / 16, cx = x % 16, cy = y % 16;
    // Column 2 has its caps at top and bottom, column 6 at left and right, so each kind of thumb
    // is capped along its own axis.
    if (column == 2 && (cy < 3 || cy >= 13)) return CAP;
    if (column == 6 && (cx < 3 || cx >= 13)) return CAP;
    return cell_colour(column, row);
  });
}
}  // namespace

TEST(ScrollGeometry, The200PixelBarWithAPageOfTen) {
  const scroll_metrics m = ScrollMetrics(at(0), 200, 16, true);
  // The track is what two 16-pixel arrows leave of the bar: 200 - 32 = 168.
  EXPECT_EQ(m.track, 168);
  EXPECT_EQ(m.thumb, 16);  // max(10 * 168 / 100, 6)
  EXPECT_EQ(m.arrow, 16);
  struct pos_case {
    int pos;
    part_span thumb;
  };
  // The thumb moves over 168 - 16 = 152 free pixels for positions 0 to 90. Position 45 gives 45 *
  // 152 / 90 = 76, and with the arrow's 16 the thumb starts at 92. Position 500 is past the end
  // and is drawn like 90.
  for (const pos_case c : {pos_case{0, {16, 32}}, pos_case{45, {92, 108}}, pos_case{90, {168, 184}},
                           pos_case{500, {168, 184}}}) {
    EXPECT_EQ(PartSpan(at(c.pos), 200, 16, PART_THUMB, true), c.thumb) << "pos " << c.pos;
  }
  // While dragging the thumb shows at the track position.
  EXPECT_EQ(PartSpan(at(0, 45), 200, 16, PART_THUMB, true), (part_span{92, 108}));
  // The page parts fill the gaps between arrows and thumb, so the parts meet without overlap: 16
  // to 92, 92 to 108, 108 to 184.
  EXPECT_EQ(PartSpan(at(45), 200, 16, PART_PAGEUP, true), (part_span{16, 92}));
  EXPECT_EQ(PartSpan(at(45), 200, 16, PART_PAGEDOWN, true), (part_span{108, 184}));
  EXPECT_EQ(PartSpan(at(45), 200, 16, PART_LINEDOWN, true), (part_span{184, 200}));
}

TEST(ScrollGeometry, HitTestFindsThePartAlongTheAxis) {
  struct hit_case {
    int v, part;
  };
  // Spans include their start and leave out their end, so both sides of each border are tried: 91
  // is still the page part and 92 the thumb. Points before 0 or from 200 on hit nothing.
  for (const hit_case c :
       {hit_case{-1, PART_NONE}, hit_case{0, PART_LINEUP}, hit_case{15, PART_LINEUP},
        hit_case{16, PART_PAGEUP}, hit_case{91, PART_PAGEUP}, hit_case{92, PART_THUMB},
        hit_case{107, PART_THUMB}, hit_case{108, PART_PAGEDOWN}, hit_case{183, PART_PAGEDOWN},
        hit_case{184, PART_LINEDOWN}, hit_case{199, PART_LINEDOWN}, hit_case{200, PART_NONE}}) {
    EXPECT_EQ(PartAt(at(45), 200, 16, c.v), c.part) << "at " << c.v;
  }
}

TEST(ScrollGeometry, ABarShorterThanTwoCellsHasHalfLengthArrowsAndNoThumb) {
  // Two arrows of 16 need 32 pixels. With 24 each gets half, 12, and nothing is left for a track.
  const scroll_metrics m = ScrollMetrics(at(0), 24, 16, true);
  EXPECT_EQ(m.track, 0);
  EXPECT_EQ(m.thumb, 0);
  EXPECT_EQ(PartSpan(at(0), 24, 16, PART_LINEUP, true), (part_span{0, 12}));
  EXPECT_EQ(PartSpan(at(0), 24, 16, PART_LINEDOWN, true), (part_span{12, 24}));
  EXPECT_EQ(PartAt(at(0), 24, 16, 11), PART_LINEUP);
  EXPECT_EQ(PartAt(at(0), 24, 16, 12), PART_LINEDOWN);
}

TEST(ScrollGeometry, NothingToScrollDrawsNoThumb) {
  const scroll_info fits{0, 9, 10, 0, -1};
  // Ten positions, 0 to 9, with a page of ten leave nothing to scroll.
  EXPECT_EQ(ScrollMetrics(fits, 200, 16, true).thumb, 0);
  // A plain share would be 40 * 168 / 10 = 672 pixels, four times the track, so the length must be
  // limited.
  const scroll_info page_beyond_range{0, 9, 40, 0, -1};
  const scroll_metrics m = ScrollMetrics(page_beyond_range, 200, 16, false);
  EXPECT_LE(m.offset + m.thumb, m.track);
}

TEST(ScrollGeometry, TheLastPositionIsWhereTheLastPageStarts) {
  // The last position is nMax less the page plus one, 99 - 10 + 1 = 90. A page of 0 counts like a
  // page of 1, and a page larger than the range gives nMin, not a negative position.
  const struct {
    scroll_info si;
    int last;
  } cases[] = {{{0, 99, 10, 0, -1}, 90},
               {{0, 99, 1, 0, -1}, 99},
               {{0, 99, 0, 0, -1}, 99},
               {{0, 9, 20, 0, -1}, 0},
               {{5, 99, 10, 5, -1}, 90}};
  for (const auto& c : cases)
    EXPECT_EQ(LastPosition(c.si), c.last) << c.si.nMin << ".." << c.si.nMax << " page " << c.si.nPage;
}

TEST(ScrollGeometry, DragMovesByTheRangeShareOfTheFreeTrack) {
  struct drag_case {
    int start, delta, expected;
  };
  // free track 168 - 16 = 152 pixels for 90 positions
  for (const drag_case c : {drag_case{0, 0, 0}, drag_case{0, 76, 45}, drag_case{0, 152, 90},
                            drag_case{0, 1000, 90}, drag_case{45, -1000, 0}, drag_case{45, 10, 50}}) {
    EXPECT_EQ(DragPosition(HUNDRED, 200, 16, c.start, c.delta), c.expected) << c.start << " + " << c.delta;
  }
  // No free track: the thumb stays.
  EXPECT_EQ(DragPosition(HUNDRED, 24, 16, 30, 50), 30);
}

namespace {
class bar_fixture : public testing::Test {
 protected:
  void SetUp() override {
    image_ = sheet();
    bar_.SetScrollBitmap(&image_);
    bar_.resize(16, 200);
    // The info is set before the handler below is connected, so sent_ holds only what a test
    // itself sets off.
    bar_.SetScrollInfo(HUNDRED, false);
    bar_.show();
    // This stands in for the frame: it records each request and then answers it, since the bar's
    // repeat and paging depend on the position it gets back. SB_THUMBTRACK is recorded but leaves
    // nPos as it is until SB_THUMBPOSITION arrives.
    QObject::connect(&bar_, &CSkinScrollBar::scrollRequest, [this](int code, int pos) {
      sent_.push_back({code, pos});
      // The frame puts the control's new state back into the bar.
      scroll_info si = bar_.GetScrollInfo();
      // 90 is the last position for 0..99 with a page of 10, so the steps stop there as a real
      // control's would.
      if (code == SB_LINEDOWN) si.nPos = std::min(si.nPos + 1, 90);
      if (code == SB_PAGEDOWN) si.nPos = std::min(si.nPos + 10, 90);
      if (code == SB_PAGEUP) si.nPos = std::max(si.nPos - 10, 0);
      if (code == SB_THUMBPOSITION) si.nPos = pos;
      bar_.SetScrollInfo(si, true);
    });
  }
  // x 8 is the middle of the 16-pixel bar, so y alone picks the part.
  QRgb shown(int y) { return bar_.grab().toImage().pixel(8, y); }

  struct request {
    int code, pos;
    // Lets a whole list of requests be compared in one check, order included.
    friend bool operator==(const request&, const request&) = default;
  };
  // Declared before the bar, so the sheet is still there when the bar is destroyed.
  QImage image_;
  CSkinScrollBar bar_{Qt::Vertical};
  std::vector<request> sent_;
};
}  // namespace

TEST_F(bar_fixture, TheSheetGivesTheCellAndTheThickness) {
  EXPECT_EQ(bar_.m_nCellSize, 16);
  EXPECT_EQ(bar_.width(), 16);
  EXPECT_EQ(bar_.m_nLength, 200);
  CSkinScrollBar horizontal(Qt::Horizontal);
  // The height of 40 is wrong on purpose: setting the sheet must bring it to the cell size while
  // the length is the caller's.
  horizontal.resize(200, 40);
  horizontal.SetScrollBitmap(&image_);
  EXPECT_EQ(horizontal.height(), 16);
}

TEST_F(bar_fixture, PaintDrawsArrowsTrackAndACappedThumbFromTheSheet) {
  EXPECT_EQ(shown(5), cell_colour(0, 0));    // up arrow
  EXPECT_EQ(shown(195), cell_colour(1, 0));  // down arrow
  EXPECT_EQ(shown(16), CAP);                 // thumb [16, 32): caps of 3
  EXPECT_EQ(shown(18), CAP);
  EXPECT_EQ(shown(19), cell_colour(2, 0));
  EXPECT_EQ(shown(28), cell_colour(2, 0));
  EXPECT_EQ(shown(29), CAP);
  EXPECT_EQ(shown(31), CAP);
  EXPECT_EQ(shown(100), cell_colour(3, 0));  // track
}

TEST_F(bar_fixture, HoverAndPressUseRowsOneAndTwo) {
  // The handlers are called directly, with points in the bar's coordinates, so no real pointer is
  // needed.
  bar_.OnMouseMove({8, 5});
  EXPECT_EQ(shown(5), cell_colour(0, 1));
  bar_.OnMouseMove({8, 24});
  // Moving on to the thumb must also repaint the arrow that was left, or it would stay in its
  // hover state.
  EXPECT_EQ(shown(5), cell_colour(0, 0));
  EXPECT_EQ(shown(24), cell_colour(2, 1));
  bar_.OnMouseLeave();
  EXPECT_EQ(shown(24), cell_colour(2, 0));
  bar_.OnLButtonDown({8, 195});
  EXPECT_EQ(shown(195), cell_colour(1, 2));
  bar_.OnLButtonUp({8, 195});
  // After the release the arrow is idle, not hovered, although the pointer is still over it.
  EXPECT_EQ(shown(195), cell_colour(1, 0));
}

TEST_F(bar_fixture, DraggingTheThumbTracksAndEndsWithThePosition) {
  // At position 0 the thumb covers 16 to 32, so y 20 takes hold of it. Holding it is not yet a
  // request; the first one comes with a move that changes the position.
  bar_.OnLButtonDown({8, 20});
  EXPECT_TRUE(bar_.m_bDragging);
  EXPECT_TRUE(sent_.empty());
  bar_.OnMouseMove({8, 20 + 76});
  // 76 of the 152 free pixels are half the way, so half of 90.
  EXPECT_EQ(bar_.m_si.nTrackPos, 45);
  EXPECT_EQ(shown(100), cell_colour(2, 2));  // the pressed thumb at [92, 108)
  bar_.OnMouseMove({8, 20 + 76});            // no change: nothing sent
  // The release lies far beyond the bar, yet the position sent is the last one tracked, 45. The
  // end of a drag doesn't work it out again from the release point.
  bar_.OnLButtonUp({8, 300});
  EXPECT_EQ(sent_, (std::vector<request>{{SB_THUMBTRACK, 45}, {SB_THUMBPOSITION, 45}}));
  // Back to -1, or the thumb would go on showing at the track position instead of nPos.
  EXPECT_EQ(bar_.m_si.nTrackPos, -1);
  EXPECT_EQ(bar_.m_si.nPos, 45);
  EXPECT_FALSE(bar_.m_bDragging);
  EXPECT_EQ(shown(100), cell_colour(2, 0));
}

TEST_F(bar_fixture, HoldingAnArrowRepeatsAfterTheFirstDelayAndStopsAtTheEnd) {
  bar_.OnLButtonDown({8, 195});
  // The press itself sends the first request, without waiting for a timer.
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_TRUE(bar_.TimerActive(TIMER_FIRST_REPEAT));
  EXPECT_FALSE(bar_.TimerActive(TIMER_REPEAT));
  // Timers are fired by hand, so the test needs no waiting. The first delay hands over to the
  // repeat timer and sends a request of its own.
  bar_.OnTimer(TIMER_FIRST_REPEAT);
  EXPECT_TRUE(bar_.m_bRepeating);
  EXPECT_FALSE(bar_.TimerActive(TIMER_FIRST_REPEAT));
  EXPECT_TRUE(bar_.TimerActive(TIMER_REPEAT));
  EXPECT_EQ(sent_.size(), 2u);
  bar_.OnTimer(TIMER_REPEAT);
  EXPECT_EQ(sent_.size(), 3u);

  // The last page of 0..99 with a page of 10 starts at 90: the repeat stops
  // there, one short of it it goes on.
  scroll_info end = bar_.GetScrollInfo();
  end.nPos = 89;
  bar_.SetScrollInfo(end, false);
  // From 89 there is one step left: it is sent and the timer goes on.
  bar_.OnTimer(TIMER_REPEAT);
  EXPECT_EQ(sent_.size(), 4u);
  EXPECT_TRUE(bar_.TimerActive(TIMER_REPEAT));
  end.nPos = 90;
  bar_.SetScrollInfo(end, false);
  // At 90 the tick sends nothing and ends the timer, but the arrow stays held until the button is
  // released.
  bar_.OnTimer(TIMER_REPEAT);
  EXPECT_EQ(sent_.size(), 4u);
  EXPECT_FALSE(bar_.TimerActive(TIMER_REPEAT));
  bar_.OnLButtonUp({8, 195});
  EXPECT_EQ(bar_.m_nHeldPart, PART_NONE);
  EXPECT_FALSE(bar_.m_bRepeating);
}

TEST_F(bar_fixture, DraggingOffAHeldArrowFreezesTheRepeatUntilThePointerReturns) {
  bar_.OnLButtonDown({8, 195});
  bar_.OnTimer(TIMER_FIRST_REPEAT);
  const size_t sent = sent_.size();
  // y 100 is off the arrow, which covers 184 to 200. The arrow stays the held part but is drawn
  // idle.
  bar_.OnMouseMove({8, 100});
  EXPECT_TRUE(bar_.m_bPointerOutside);
  EXPECT_EQ(shown(195), cell_colour(1, 0));
  bar_.OnTimer(TIMER_REPEAT);
  EXPECT_EQ(sent_.size(), sent);
  // The timer keeps running while its ticks send nothing, so requests can go on when the pointer
  // returns, with no new press or first delay.
  EXPECT_TRUE(bar_.TimerActive(TIMER_REPEAT));
  bar_.OnMouseMove({8, 190});
  EXPECT_EQ(shown(195), cell_colour(1, 2));
  bar_.OnTimer(TIMER_REPEAT);
  EXPECT_EQ(sent_.size(), sent + 1);
  EXPECT_EQ(sent_.back().code, SB_LINEDOWN);
}

TEST_F(bar_fixture, HoldingTheTrackStopsOnceTheThumbReachesThePointer) {
  // With the thumb at 16 to 32, y 150 lies on the track below it, so the press pages down.
  bar_.OnLButtonDown({8, 150});
  EXPECT_EQ(sent_.back().code, SB_PAGEDOWN);
  bar_.OnTimer(TIMER_FIRST_REPEAT);
  // The press and the first delay bring the position to 20, and six ticks of 10 take it to 80. The
  // limit of 20 ends the loop even if the timer were never stopped.
  for (int i = 0; i < 20 && bar_.TimerActive(TIMER_REPEAT); ++i) bar_.OnTimer(TIMER_REPEAT);
  EXPECT_FALSE(bar_.TimerActive(TIMER_REPEAT));
  // Page steps of 10 move the thumb from [134,150) to [151,167): it passed
  // the pointer at 150 and paging stops there, short of the end.
  EXPECT_EQ(bar_.m_si.nPos, 80);
  bar_.OnLButtonUp({8, 150});
}

TEST_F(bar_fixture, ADoubleClickDoesNothing) {
  // In Qt the second press of a quick double click arrives as this event, so it is sent through
  // the event system and not by calling OnLButtonDown.
  QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(8, 195), bar_.mapToGlobal(QPointF(8, 195)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&bar_, &event);
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(bar_.m_nHeldPart, PART_NONE);
}

namespace {
class frame_fixture : public testing::Test {
 protected:
  // With 100 rows and a width of 498 both bars are needed: the vertical one takes 16 pixels, which
  // leaves too little for the 510 pixels of columns.
  void make(int rows, int width = 498) {
    image_ = sheet();
    list_ = new CListCtrlEx(&window_);
    rows_.setColumnCount(6);
    for (int i = 0; i < rows; ++i) rows_.appendRow(new QStandardItem(QString::number(i)));
    list_->setModel(&rows_);
    int widths[] = {50, 60, 130, 130, 50, 90};
    for (int i = 0; i < 6; ++i) list_->setColumnWidth(i, widths[i]);
    list_->setGeometry(2, 2, width, 224);
    window_.resize(520, 240);
    frame_ = new CSkinScrollWnd;
    frame_->WrapControl(list_, &image_);
    window_.show();
    // Several rounds, because handling one layout or show event can post further ones.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  QImage image_;
  QStandardItemModel rows_;
  // The list is a child of this window and is destroyed with it, before the model and the sheet,
  // which are declared above.
  QWidget window_;
  CListCtrlEx* list_ = nullptr;
  CSkinScrollWnd* frame_ = nullptr;
};
}  // namespace

TEST_F(frame_fixture, BarsLieOverTheListsOwnBarsWithTheCornerBetweenThem) {
  make(100);
  ASSERT_TRUE(frame_->m_sbVert->isVisible());
  ASSERT_TRUE(frame_->m_sbHorz->isVisible());
  const QScrollBar* own = list_->verticalScrollBar();
  EXPECT_EQ(own->width(), 16);
  // The two bars have different parents, so their corners are compared in the window's
  // coordinates.
  EXPECT_EQ(frame_->m_sbVert->mapTo(&window_, QPoint(0, 0)), own->mapTo(&window_, QPoint(0, 0)));
  EXPECT_EQ(frame_->m_sbVert->size(), own->size());
  EXPECT_EQ(frame_->m_nCorner, 2);
  const QImage shown = frame_->grab().toImage();
  const QRect inside = frame_->contentsRect();
  // Both bars are 16 pixels thick, so 8 in from the right and bottom is the middle of the square
  // where they meet.
  const QPoint corner(inside.right() - 8, inside.bottom() - 8);
  EXPECT_EQ(shown.pixel(corner), cell_colour(8, 0));
  EXPECT_EQ(frame_->m_sbVert->GetScrollInfo().nMax, 99);
}

TEST_F(frame_fixture, AListWhoseContentFitsShowsNeitherBar) {
  // 520 pixels hold the 510 of the columns, and three rows fit the height of 224.
  make(3, 520);
  EXPECT_FALSE(frame_->m_sbVert->isVisible());
  EXPECT_FALSE(frame_->m_sbHorz->isVisible());
  EXPECT_EQ(frame_->m_nCorner, 0);
  // All of the list shows.
  EXPECT_EQ(frame_->m_wndLimit->size(), frame_->contentsRect().size());
}

TEST_F(frame_fixture, BarRequestsScrollTheListAndTheBarFollows) {
  make(100);
  frame_->OnBarScroll(true, SB_LINEDOWN, 0);
  EXPECT_EQ(list_->verticalScrollBar()->value(), 1);
  EXPECT_EQ(frame_->m_sbVert->GetScrollInfo().nPos, 1);
  // Tracking already moves the list, before the final SB_THUMBPOSITION, which then names the same
  // row and leaves the bar there.
  frame_->OnBarScroll(true, SB_THUMBTRACK, 25);
  EXPECT_EQ(list_->verticalScrollBar()->value(), 25);
  frame_->OnBarScroll(true, SB_THUMBPOSITION, 25);
  EXPECT_EQ(frame_->m_sbVert->GetScrollInfo().nPos, 25);
}

TEST_F(frame_fixture, TheBarsFollowTheListButNotADraggedThumb) {
  make(100);
  list_->verticalScrollBar()->setValue(40);
  EXPECT_EQ(frame_->m_sbVert->GetScrollInfo().nPos, 40);
  // During a drag the bar keeps its own state: taking over the list's 50 would pull the thumb from
  // under the pointer. Neither the list's signal nor the timer gets through until the flag is
  // cleared, and then the next tick catches up.
  frame_->m_sbVert->m_bDragging = true;
  list_->verticalScrollBar()->setValue(50);
  frame_->OnTimer();
  EXPECT_EQ(frame_->m_sbVert->GetScrollInfo().nPos, 40);
  frame_->m_sbVert->m_bDragging = false;
  frame_->OnTimer();
  EXPECT_EQ(frame_->m_sbVert->GetScrollInfo().nPos, 50);
}

TEST_F(frame_fixture, TheTimerCatchesAChangeTheBarMissed) {
  make(100);
  frame_->m_bBusy = true;  // as while the frame itself scrolls the list
  list_->verticalScrollBar()->setValue(30);
  frame_->m_bBusy = false;
  // While m_bBusy is set the list's change is not passed on, and clearing the flag does not make
  // up for it; that takes the timer, which compares the two again.
  EXPECT_EQ(frame_->m_sbVert->GetScrollInfo().nPos, 0);
  frame_->OnTimer();
  EXPECT_EQ(frame_->m_sbVert->GetScrollInfo().nPos, 30);
}

TEST_F(frame_fixture, TheFrameGoesWithTheList) {
  make(100);
  // The guarded pointer becomes null when the frame is destroyed, while frame_ would keep its old
  // value.
  QPointer<CSkinScrollWnd> frame = frame_;
  delete list_;
  // The frame is removed by a deferred delete, which plain event processing at this level would
  // leave waiting, so it is asked for by name.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frame.isNull());
}

TEST_F(frame_fixture, MouseOnTheSkinnedBarScrollsTheList) {
  make(100);
  CSkinScrollBar& bar = *frame_->m_sbVert;
  // The buttons argument is the state after the event: left while pressing and moving, none on
  // release. sendEvent returns once the event is handled, so results can be checked at once.
  auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, bar.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&bar, &event);
  };
  // 4 pixels above the lower end, well inside the 16-pixel arrow.
  const QPoint down(8, bar.height() - 4);
  mouse(QEvent::MouseButtonPress, down, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, down, Qt::NoButton);
  EXPECT_EQ(list_->verticalScrollBar()->value(), 1);
  EXPECT_EQ(bar.GetScrollInfo().nPos, 1);

  // Read after the click on the arrow, since that step may have moved the thumb.
  const QRect thumb = bar.GetPartRect(PART_THUMB);
  const QPoint grip = thumb.center();
  mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
  mouse(QEvent::MouseMove, grip + QPoint(0, 60), Qt::LeftButton);
  // Kept in a variable because the release sets nTrackPos back to -1. The exact value depends on
  // the bar's length, so the test only asks for more than the 1 it started from and for the same
  // value in list and bar.
  const int tracked = bar.m_si.nTrackPos;
  EXPECT_GT(tracked, 1);
  EXPECT_EQ(list_->verticalScrollBar()->value(), tracked);
  mouse(QEvent::MouseButtonRelease, grip + QPoint(0, 60), Qt::NoButton);
  EXPECT_EQ(bar.GetScrollInfo().nPos, tracked);
  EXPECT_EQ(bar.m_si.nTrackPos, -1);
}
