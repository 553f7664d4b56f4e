// The result list's colours: read from skin.ini, legible in the shipped skin,
// put on the list, and check boxes that show on its background.
#include <gtest/gtest.h>

#include <QPainter>
#include <QStyleOptionViewItem>
#include <fstream>

#include "dialog_fixture.h"
#include "temp_dir.h"
#include "ui/list_check_style.h"
#include "ui/list_colors.h"

namespace {
TEST(ListColors, ContrastRatioFollowsTheGuidelines) {
  EXPECT_NEAR(contrast_ratio(MakeColorRef(255, 255, 255), MakeColorRef(0, 0, 0)), 21.0, 1e-9);
  EXPECT_NEAR(contrast_ratio(MakeColorRef(0, 0, 0), MakeColorRef(0, 0, 0)), 1.0, 1e-9);
  // The design's colours: 4.23:1 idle, 2.60:1 during a download.
  const list_colors design;
  EXPECT_NEAR(contrast_ratio(design.text, design.background), 4.23, 0.01);
  EXPECT_NEAR(contrast_ratio(design.text_downloading, design.background), 2.60, 0.01);
}

TEST(ListColors, AMissingKeyKeepsTheDesignsColour) {
  temp_dir dir;
  std::ofstream(dir.file("skin.ini")) << "[ListColors]\nText=1,2,3\nSelectedText=4,5,6\n";
  const list_colors read = read_list_colors(dir.file("skin.ini"));
  const list_colors design;
  EXPECT_EQ(read.text, MakeColorRef(1, 2, 3));
  EXPECT_EQ(read.text_downloading, design.text_downloading);
  EXPECT_EQ(read.background, design.background);
  EXPECT_EQ(read.selected_text, MakeColorRef(4, 5, 6));
  EXPECT_FALSE(read.selected_background.has_value());
  EXPECT_FALSE(read_list_colors(dir.file("missing.ini")).selected_text.has_value());
}

TEST(ListColors, TheShippedSkinReadsAtLeast4Point5To1) {
  const list_colors c = read_list_colors(RECLIFT_SKIN_FILE);
  ASSERT_TRUE(c.selected_text && c.selected_background);
  EXPECT_GE(contrast_ratio(c.text, c.background), 4.5);
  EXPECT_GE(contrast_ratio(c.text_downloading, c.background), 4.5);
  EXPECT_GE(contrast_ratio(*c.selected_text, *c.selected_background), 4.5);
  // During a download the text still differs from the idle text.
  EXPECT_NE(c.text, c.text_downloading);
}

TEST(ListColors, TheDialogPutsTheSkinsColoursOnTheList) {
  message_log messages;
  const list_colors c = read_list_colors(RECLIFT_SKIN_FILE);
  CRecliftDlg dialog;
  const QPalette p = dialog.m_list->palette();
  EXPECT_EQ(p.color(QPalette::Text), ColorFromRef(c.text));
  EXPECT_EQ(p.color(QPalette::Base), ColorFromRef(c.background));
  EXPECT_EQ(p.color(QPalette::Highlight), ColorFromRef(*c.selected_background));
  EXPECT_EQ(p.color(QPalette::HighlightedText), ColorFromRef(*c.selected_text));
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), ColorFromRef(c.text));
  dialog.m_bDownloading = 1;
  dialog.UpdateControlStates();
  EXPECT_EQ(dialog.m_list->palette().color(QPalette::Disabled, QPalette::Text),
            ColorFromRef(c.text_downloading));
  dialog.m_bDownloading = 0;
}

// Pixels of an indicator drawn on the list background that stand out from
// it by at least 3:1 (the guidelines' figure for controls).
int visible_pixels(QStyle::State state) {
  const list_colors c = read_list_colors(RECLIFT_SKIN_FILE);
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(ColorFromRef(c.background));
  QStyleOptionViewItem option;
  option.rect = image.rect();
  option.state = state;
  option.palette.setColor(QPalette::Text, ColorFromRef(c.text));
  option.palette.setColor(QPalette::Base, ColorFromRef(c.background));
  option.palette.setColor(QPalette::Window, ColorFromRef(c.background));
  CListCheckStyle style;
  QPainter painter(&image);
  style.drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, &painter);
  painter.end();
  int visible = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      visible += contrast_ratio(RefFromRgb(image.pixel(x, y)), c.background) >= 3.0;
  return visible;
}

TEST(ListCheckStyle, CheckBoxesShowOnTheListBackground) {
  const int off = visible_pixels(QStyle::State_Enabled | QStyle::State_Off);
  const int on = visible_pixels(QStyle::State_Enabled | QStyle::State_On);
  EXPECT_GE(off, 4 * 14);  // the whole outline of the box
  EXPECT_GT(on, off);      // and the tick
}
}  // namespace
