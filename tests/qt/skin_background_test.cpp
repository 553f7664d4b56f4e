// The dialog's skin: the background composed at any client size, the labels
// and the caption buttons cut out of the four backgrounds.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <functional>

#include "skin_images.h"
#include "ui/main_skin.h"
#include "ui/skin_message.h"
#include "ui/skin_settings.h"

namespace {
// Which source pixel a composed pixel comes from, along one axis.
using axis_map = std::function<int(int)>;

// One composition to check: cw and ch are the client size, w and h the design size. For an output
// pixel, sx and sy give the source column and row it must show.
struct compose_case {
  const char* name;
  int cw, ch, w, h;
  axis_map sx, sy;
};

axis_map identity() {
  return [](int v) { return v; };
}
// Below half: itself; the band of extra pixels: the half line; after: shifted.
axis_map stretched(int half, int extra) {
  // With half 250 and extra 100, columns 0 to 249 map to themselves, 250 to 349 all show column
  // 250, and 350 to 599 map to 250 to 499. Column 250 therefore appears 101 times.
  return [=](int v) { return v < half ? v : v < half + extra ? half : v - extra; };
}
}  // namespace

TEST(ComposeBackground, CornersStayAndTheBandsRepeatTheHalfLines) {
  // Each pixel's colour encodes its own position, so an output pixel reveals where it was taken
  // from.
  const QImage up = coded_image(500, 400);
  // The extra band is client size minus design size: 600 - 500 = 100 columns and 480 - 400 = 80
  // rows. A client smaller than the design shows the top left part, unscaled.
  const compose_case cases[] = {
      {"nine pieces", 600, 480, 500, 400, stretched(250, 100), stretched(200, 80)},
      {"wider only", 600, 400, 500, 400, stretched(250, 100), identity()},
      {"taller only", 500, 480, 500, 400, identity(), stretched(200, 80)},
      {"design size", 500, 400, 500, 400, identity(), identity()},
      {"smaller client", 300, 200, 500, 400, identity(), identity()},
  };
  for (const compose_case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage out = CMainSkin::ComposeBackground(up, c.cw, c.ch, c.w, c.h, c.w / 2, c.h / 2);
    ASSERT_EQ(out.size(), QSize(c.cw, c.ch));
    // The pixel check is fatal, so one wrong mapping stops at its first pixel instead of reporting
    // up to 600 * 480 = 288000 failures.
    for (int y = 0; y < c.ch; ++y)
      for (int x = 0; x < c.cw; ++x)
        ASSERT_EQ(out.pixel(x, y), code_of(c.sx(x), c.sy(y))) << "at " << x << "," << y;
  }
}

TEST(ComposeBackground, WithoutDesignSizeTheTopLeftPixelFillsTheClient) {
  // A design size of 0 by 0 leaves no area to copy or stretch, so a single source pixel decides
  // the colour.
  const QImage out = CMainSkin::ComposeBackground(coded_image(50, 40), 80, 60, 0, 0, 0, 0);
  EXPECT_EQ(out, solid_image(80, 60, code_of(0, 0)));
}

TEST(ComposeBackground, WithoutAnImageTheClientIsFilledDark) {
  const QImage out = CMainSkin::ComposeBackground(QImage(), 30, 20, 501, 472, 250, 236);
  EXPECT_EQ(out, solid_image(30, 20, qRgb(40, 40, 40)));
}

namespace {
// Four distinct colours, so a cut-out tells which background it came from.
const QRgb UP = qRgb(10, 20, 30), OVER = qRgb(40, 50, 60), DOWN = qRgb(70, 80, 90),
           DISABLE = qRgb(100, 110, 120);

// A dialog-sized parent with a skin folder of four solid backgrounds.
class main_skin : public testing::Test {
 protected:
  void SetUp() override {
    int i = 0;
    // The colours run in the same order as names_, which ties UP to "up.bmp" and DISABLE to
    // "off.bmp".
    for (QRgb colour : {UP, OVER, DOWN, DISABLE})
      ASSERT_TRUE(write_bmp(solid_image(120, 90, colour), folder_.path(names_[i++])));
    // The handler captures this fixture, so it must be removed before the fixture is destroyed;
    // TearDown does that.
    SetSkinMessageHandler(
        [this](const QString& caption, const QString& text) { messages_.push_back(caption + ": " + text); });
    // The settings are shared between tests. All four fields used here are written again each
    // time, so a change made by one test does not reach the next.
    SkinSettings* s = GetSkinSettings();
    // The numbers are left, top, right and bottom, so this is a 10 by 10 button at (60, 2).
    s->minimizePosition = "60,2,70,12";
    s->minimizeIsVisible = 1;
    s->closePosition = "75,2,85,12";
    s->closeIsVisible = 1;
    parent_.resize(120, 90);
  }
  void TearDown() override { SetSkinMessageHandler({}); }

  // Called by the tests rather than by SetUp, so that they can change settings or the parent
  // first. The background named by missing is replaced with "gone.bmp", which is not written, so
  // its loading fails.
  void init(const char* size = "120,90", int isUseMask = 0, const char* missing = nullptr) {
    QString paths[4];
    for (int i = 0; i < 4; ++i)
      paths[i] = folder_.path(missing && QString(names_[i]) == missing ? "gone.bmp" : names_[i]);
    skin_.InitSkin(0, &parent_, paths[0], paths[1], paths[2], paths[3], "", size, isUseMask, "System Prompt",
                   "Load background image [FilePath] failed!");
  }

  const char* names_[4] = {"up.bmp", "over.bmp", "down.bmp", "off.bmp"};
  temp_folder folder_;
  QWidget parent_;
  // Declared after the parent widget and therefore destroyed before it.
  CMainSkin skin_;
  std::vector<QString> messages_;
};
}  // namespace

TEST_F(main_skin, CaptionButtonsCarryTheBackgroundsAtTheirPlace) {
  init();
  EXPECT_TRUE(messages_.empty());
  ASSERT_TRUE(skin_.m_btnMinimize && skin_.m_btnClose);
  EXPECT_EQ(skin_.m_btnMinimize->geometry(), QRect(60, 2, 10, 10));
  EXPECT_EQ(skin_.m_btnClose->geometry(), QRect(75, 2, 10, 10));
  EXPECT_EQ(skin_.m_btnMinimize->property("controlId").toInt(), 3007);
  EXPECT_EQ(skin_.m_btnClose->property("controlId").toInt(), 3008);
  const CxSkinButton& b = *skin_.m_btnMinimize;
  // Client and design size are equal here, so nothing is stretched and each button state is a
  // plain cut from its own background.
  EXPECT_EQ(b.m_bmpNormal, solid_image(10, 10, UP));
  EXPECT_EQ(b.m_bmpHover, solid_image(10, 10, OVER));
  EXPECT_EQ(b.m_bmpPressed, solid_image(10, 10, DOWN));
  EXPECT_EQ(b.m_bmpDisabled, solid_image(10, 10, DISABLE));
  EXPECT_EQ(skin_.m_nWidth, 120);
  // Half of the design height: 90 / 2 = 45.
  EXPECT_EQ(skin_.m_nHalfHeight, 45);
}

TEST_F(main_skin, AnInvisibleCaptionButtonHasAnEmptyRectangleAndKeepsItsId) {
  // Changed before init, because the buttons are laid out while the skin is set up.
  GetSkinSettings()->closeIsVisible = 0;
  init();
  ASSERT_TRUE(skin_.m_btnClose);
  EXPECT_TRUE(skin_.m_btnClose->geometry().isEmpty());
  EXPECT_EQ(skin_.m_btnClose->property("controlId").toInt(), 3008);
  EXPECT_TRUE(skin_.m_btnClose->m_bmpNormal.isNull());
}

TEST_F(main_skin, AFailedBackgroundIsReportedOnceAndSetUpGoesOn) {
  // The third of the four backgrounds fails.
  init("120,90", 0, "down.bmp");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "System Prompt: Load background image " + folder_.path("gone.bmp") + " failed!");
  EXPECT_TRUE(skin_.m_bmpDown.isNull());
  // "off.bmp" exists but is not loaded either: loading stops at the first failure, which is also
  // why there is only one message.
  EXPECT_TRUE(skin_.m_bmpDisable.isNull());
  ASSERT_TRUE(skin_.m_btnMinimize && skin_.m_lblTitle);
  // The buttons are still made, with images for the backgrounds that did load and a null image for
  // the failed one.
  EXPECT_FALSE(skin_.m_btnMinimize->m_bmpNormal.isNull());
  EXPECT_TRUE(skin_.m_btnMinimize->m_bmpPressed.isNull());
}

TEST_F(main_skin, LabelsTakeTheirRectanglesTextsAndColours) {
  init();
  struct label_case {
    CStaticEx* label;
    // Given as x, y, width and height.
    QRect rect;
    const char* text;
    QRgb colour;
    int cellHeight;
  };
  const label_case cases[] = {
      {skin_.m_lblFilePath, {28, 407, 60, 17}, "File Path:", qRgb(0, 0, 0), 15},
      {skin_.m_lblDiskName, {28, 47, 62, 15}, "Disk Name", qRgb(0, 0, 0), 15},
      {skin_.m_lblStartTime, {28, 72, 62, 20}, "Start Time", qRgb(0, 0, 0), 15},
      {skin_.m_lblEndTime, {28, 100, 62, 20}, "End Time", qRgb(0, 0, 0), 15},
      {skin_.m_lblTitle, {49, 9, 173, 20}, "Reclift V1.12.0", qRgb(248, 248, 246), 16},
  };
  for (const label_case& c : cases) {
    ASSERT_NE(c.label, nullptr);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.label->geometry(), c.rect);
    EXPECT_EQ(c.label->Text(), c.text);
    EXPECT_EQ(ColorFromRef(c.label->m_crText).rgb(), c.colour);
    EXPECT_EQ(c.label->m_crBack, MakeColorRef(23, 23, 23));
    EXPECT_FALSE(c.label->m_bOpaque);
    ASSERT_TRUE(c.label->Font().has_value());
    // The height is the font's line (cell) height, as the skin gives it.
    const int line = QFontMetrics(*c.label->Font()).height();
    EXPECT_LE(line, c.cellHeight);
    // Font sizes are whole pixels, so the line height may fall short of the wanted cell by up to
    // 2: a cell of 15 accepts 13 to 15.
    EXPECT_GE(line, c.cellHeight - 2);
    // The labels share this one id, so it cannot be used to tell them apart.
    EXPECT_EQ(c.label->property("controlId").toInt(), 0xFFFF);
  }
  EXPECT_GT(skin_.m_lblTitle->Font()->weight(), skin_.m_lblDiskName->Font()->weight());
}

TEST_F(main_skin, IsUseMaskMovesAndSizesTheDialogToTheDesignSize) {
  // Moves the parent away from the origin first, so that the position check proves a move. The
  // design size differs from the 120 by 90 of SetUp for the same reason.
  parent_.move(30, 40);
  init("150,100", 1);
  EXPECT_EQ(parent_.pos(), QPoint(0, 0));
  EXPECT_EQ(parent_.size(), QSize(150, 100));
}

TEST_F(main_skin, DrawBackgroundPaintsTheComposedSkinAndClipsToTheClient) {
  init("100,80");
  // Resized after the set-up, so the background has to be composed for the client size at paint
  // time, not for the design size of 100 by 80.
  parent_.resize(130, 90);
  // Larger than the client, which leaves a border where painting outside the client would show.
  QImage target = solid_image(140, 100, qRgb(1, 2, 3));
  QPainter dc(&target);
  // A small clip set by the caller. Drawing has to replace it with the whole client, or only 5 by
  // 5 pixels would be painted.
  dc.setClipRect(0, 0, 5, 5);
  skin_.DrawBackground(dc, "", true, false);
  // Read while the painter is still active, since ending it discards the clip.
  EXPECT_EQ(dc.clipBoundingRect().toRect(), QRect(0, 0, 130, 90));
  dc.end();
  // The last pixel inside the 130 by 90 client, followed by the first one diagonally outside it.
  EXPECT_EQ(target.pixel(129, 89), UP);
  EXPECT_EQ(target.pixel(130, 90), qRgb(1, 2, 3));
}

TEST(CStaticEx, WithoutAFontTakesTheParentsFaceAtItsFullHeight) {
  QWidget parent;
  QFont font(QStringLiteral("Serif"));
  // Far smaller than the label, so a font that simply copied the parent's size would fail the
  // height check below.
  font.setPixelSize(9);
  parent.setFont(font);
  CStaticEx label(&parent);
  label.setGeometry(0, 0, 80, 23);
  label.SetText("Text");
  EXPECT_FALSE(label.Font().has_value());
  // Grabbing renders the label, and the font is chosen during that first paint. Before it, the
  // label has none.
  label.grab();
  ASSERT_TRUE(label.Font().has_value());
  EXPECT_EQ(label.Font()->family(), parent.font().family());
  const int size = label.Font()->pixelSize();
  // The line height must be 21 to 23 pixels, filling the 23 pixel label without exceeding it.
  EXPECT_LE(QFontMetrics(*label.Font()).height(), 23);
  EXPECT_GT(QFontMetrics(*label.Font()).height(), 20);
  label.resize(80, 40);
  label.grab();
  EXPECT_EQ(label.Font()->pixelSize(), size);  // kept for later paints
}
