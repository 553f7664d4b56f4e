// The result list: grid lines, the image header and thumb scrolling.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QStandardItemModel>

#include "skin_images.h"
#include "ui/list_ctrl_ex.h"

namespace {
// The widths add up to 510, so the right edges lie at 50, 110, 240, 370, 420 and 510. A 470-pixel
// client leaves 40 pixels to scroll sideways, which the tests below need when they scroll by 20
// and 30.
const std::vector<int> DIALOG_COLUMNS = {50, 60, 130, 130, 50, 90};
}

TEST(GridLines, ColumnLinesLieLeftOfEveryEdgeInsideTheClient) {
  struct column_case {
    int hscroll, clientRight;
    std::vector<int> expected;
  };
  // A line lies one pixel left of its column's right edge, less the scroll: 110 - 20 - 1 = 89. The
  // edge itself must fall inside the client, so the column ending at 510 gets no line at 470, and
  // a client of 50 gets none although 49 would fit.
  for (const column_case& c :
       {column_case{0, 470, {49, 109, 239, 369, 419}}, column_case{20, 470, {29, 89, 219, 349, 399}},
        column_case{0, 600, {49, 109, 239, 369, 419, 509}}, column_case{0, 50, {}}}) {
    EXPECT_EQ(GridColumnLines(DIALOG_COLUMNS, c.hscroll, c.clientRight), c.expected)
        << "scroll " << c.hscroll << " client " << c.clientRight;
  }
}

TEST(GridLines, RowLinesStartAtTheHeaderAndFillThePage) {
  // Three rows of 18 pixels need four lines, the last at 20 + 3 * 18 = 74. The client height of
  // 200 adds no more.
  EXPECT_EQ(GridRowLines(20, 200, 18, 3), (std::vector<int>{20, 38, 56, 74}));
  // No item: 16-pixel rows over the whole client height.
  EXPECT_EQ(GridRowLines(16, 70, 0, 0), (std::vector<int>{16, 32, 48, 64, 80}));
}

TEST(ThumbScroll, PixelsFollowThePagesShareOfTheClient) {
  struct delta_case {
    scroll_info si;
    int extent, pos, expected;
  };
  // The delta is the distance in positions times the pixels per position: (25 - 10) * 360 / 20 =
  // 270. Without a page the extent is spread over the 100 positions of the range, 50 * 360 / 100 =
  // 180.
  for (const delta_case& c : {
           // range 0..99, page 20, 360-pixel client: 15 steps of 18 pixels
           delta_case{{0, 99, 20, 10, -1}, 360, 25, 270}, delta_case{{0, 99, 20, 25, -1}, 360, 10, -270},
           delta_case{{0, 509, 470, 0, -1}, 470, 20, 20},  // pixels horizontally
           delta_case{{0, 99, 0, 0, -1}, 360, 50, 180},    // no page: the client itself
           delta_case{{0, -1, 20, 0, -1}, 360, 50, 0},     // no range at all
       }) {
    EXPECT_EQ(ThumbScrollDelta(c.si, c.extent, c.pos), c.expected);
  }
}

namespace {
// A list with the dialog's six columns and the given number of rows.
class list_fixture : public testing::Test {
 protected:
  // The 2 extra pixels go to the list's frame, which leaves a viewport of 470 as long as no
  // vertical bar takes its share.
  void fill(int rows, int width = 470 + 2) {
    rows_.setColumnCount(6);
    rows_.setHorizontalHeaderLabels({"", "", "", "", "", ""});
    for (int i = 0; i < rows; ++i) rows_.appendRow(new QStandardItem(QString::number(i)));
    list_.setModel(&rows_);
    for (int i = 0; i < 6; ++i) list_.setColumnWidth(i, DIALOG_COLUMNS[i]);
    list_.resize(width, 224);
    list_.show();
    // Item views put off their layout, so pending events run here, before a test reads scroll
    // ranges or item rectangles.
    QCoreApplication::processEvents();
  }
  QRect row_rect(int row) const { return list_.visualRect(rows_.index(row, 0)); }
  // Declared before the list and so destroyed after it: the view goes before its model.
  QStandardItemModel rows_;
  CListCtrlEx list_;
};

bool is_black(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 0); }
}  // namespace

TEST_F(list_fixture, PaintDrawsTheGridAtTheColumnEdgesAndFollowsScrolling) {
  fill(0);
  ASSERT_EQ(list_.viewport()->width(), 470);
  EXPECT_EQ(list_.ColumnLines(), (std::vector<int>{49, 109, 239, 369, 419}));
  QImage shown = list_.viewport()->grab().toImage();
  // y 8 lies between the row lines at 0 and 16, and y 100 between those at 96 and 112, so black at
  // these points comes from a column line.
  EXPECT_TRUE(is_black(shown, 49, 8));
  EXPECT_FALSE(is_black(shown, 50, 8));
  EXPECT_TRUE(is_black(shown, 419, 100));

  list_.horizontalScrollBar()->setValue(20);
  EXPECT_EQ(list_.ColumnLines(), (std::vector<int>{29, 89, 219, 349, 399}));
  shown = list_.viewport()->grab().toImage();
  EXPECT_TRUE(is_black(shown, 29, 8));
  EXPECT_FALSE(is_black(shown, 49, 8));
}

TEST_F(list_fixture, AnEmptyListIsRuledIn16PixelRows) {
  fill(0);
  const std::vector<int> rows = list_.RowLines();
  ASSERT_GE(rows.size(), 2u);
  // Lines are counted from the top of the viewport, which begins below the header, hence 0 and not
  // the header's height.
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[1], 16);
  const QImage shown = list_.viewport()->grab().toImage();
  // x 20 keeps clear of the first column line at 49, and y 17 shows that the row line is one pixel
  // thick.
  EXPECT_TRUE(is_black(shown, 20, 16));
  EXPECT_FALSE(is_black(shown, 20, 17));
}

TEST_F(list_fixture, WithoutGridLinesNothingIsRuled) {
  list_.m_bGridLines = false;
  fill(0);
  EXPECT_FALSE(is_black(list_.viewport()->grab().toImage(), 49, 8));
}

TEST_F(list_fixture, RowLinesFollowTheItemHeight) {
  fill(30);
  const int rowHeight = row_rect(0).height();
  const std::vector<int> rows = list_.RowLines();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1] - rows[0], rowHeight);
  // One line for each whole row that fits, plus one to close the last; the division drops a row
  // that is cut off.
  EXPECT_EQ(static_cast<int>(rows.size()), list_.viewport()->height() / rowHeight + 1);
}

TEST_F(list_fixture, ThumbMessagesScrollWholeRowsVerticallyAndPixelsSideways) {
  fill(100);
  QScrollBar& v = *list_.verticalScrollBar();
  QScrollBar& h = *list_.horizontalScrollBar();
  v.setValue(10);
  // The position is an absolute row, not a distance: the list goes from 10 to 25, then back to 5.
  list_.OnScrollMessage(true, SB_THUMBTRACK, 25);
  EXPECT_EQ(v.value(), 25);
  EXPECT_EQ(h.value(), 0);
  list_.OnScrollMessage(true, SB_THUMBPOSITION, 5);
  EXPECT_EQ(v.value(), 5);
  list_.OnScrollMessage(false, SB_THUMBPOSITION, 30);
  EXPECT_EQ(h.value(), 30);
  EXPECT_EQ(v.value(), 5);
  // Line and page codes take no notice of the position passed, 0 here, and step from the current
  // row.
  list_.OnScrollMessage(true, SB_LINEDOWN, 0);
  EXPECT_EQ(v.value(), 6);
  list_.OnScrollMessage(true, SB_PAGEDOWN, 0);
  EXPECT_EQ(v.value(), 6 + v.pageStep());
}

TEST_F(list_fixture, ItemColoursOverrideTheTextColourOfTheirRow) {
  fill(3);
  QPalette palette = list_.palette();
  // White text on a white base leaves the entry in m_mapItemColor as the one source of red.
  palette.setColor(QPalette::Text, Qt::white);
  palette.setColor(QPalette::Base, Qt::white);
  list_.setPalette(palette);
  // Full blocks give solid areas in the exact text colour, where thin strokes could be smoothed
  // into other shades.
  rows_.item(1)->setText("████");
  rows_.item(2)->setText("████");
  list_.m_mapItemColor[1] = MakeColorRef(255, 0, 0);
  const QImage shown = list_.viewport()->grab().toImage();
  auto has = [&](QRect r, QRgb colour) {
    // Clipped because pixel() may only be asked for points inside the image.
    r &= shown.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (shown.pixel(x, y) == colour) return true;
    return false;
  };
  EXPECT_TRUE(has(row_rect(1), qRgb(255, 0, 0)));
  // Row 2 has the same text but no entry, so the colour must stay on its own row.
  EXPECT_FALSE(has(row_rect(2), qRgb(255, 0, 0)));
}

namespace {
const QRgb START = qRgb(200, 0, 0), SPAN = qRgb(0, 200, 0), END = qRgb(0, 0, 200);
}

TEST_F(list_fixture, HeaderIsComposedFromStartSpanAndEndImages) {
  const QImage start = solid_image(2, 16, START), span = solid_image(1, 16, SPAN),
               end = solid_image(2, 16, END);
  list_.SetHeaderBitmaps(&start, &span, &end);
  fill(0);
  const QImage header = list_.Header()->Compose();
  ASSERT_GE(header.height(), 16);
  // column 0 at 0..50, column 1 at 50..110
  struct pixel_case {
    int x;
    QRgb colour;
  };
  // The second column starts one pixel early, at 49, over the last pixel of its neighbour's end
  // image. So END shows at 48 only, START at 49 and 50, and SPAN from 51; the same happens again
  // at 108 and 109.
  for (const pixel_case c :
       {pixel_case{0, START}, pixel_case{1, START}, pixel_case{2, SPAN}, pixel_case{47, SPAN},
        pixel_case{48, END}, pixel_case{49, START}, pixel_case{50, START}, pixel_case{51, SPAN},
        pixel_case{107, SPAN}, pixel_case{108, END}, pixel_case{109, START}}) {
    // Rows 0 and 15 are the first and last of the 16-pixel images.
    EXPECT_EQ(header.pixel(c.x, 0), c.colour) << "x " << c.x;
    EXPECT_EQ(header.pixel(c.x, 15), c.colour) << "x " << c.x;
  }
}

TEST_F(list_fixture, HeaderWithoutImagesShowsItsFillColour) {
  fill(0);
  const QImage header = list_.Header()->Compose();
  EXPECT_EQ(header.pixel(10, 3), qRgb(40, 40, 40));
  EXPECT_EQ(header.pixel(300, 12), qRgb(40, 40, 40));
}
