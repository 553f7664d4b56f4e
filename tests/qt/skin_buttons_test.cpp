// The dialog's push buttons and the caption buttons of the skin.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "skin_images.h"
#include "ui/skin_button.h"
#include "ui/skin_font.h"
#include "ui/xbutton.h"

namespace {
// Bounding box of the pixels that differ from the button's flat face.
QRect text_box(const QImage& image, QRgb face) {
  // The outer two pixels on each side are left out, so an edge drawn there does not count as text.
  // An image with nothing but the face colour gives an empty box.
  QRect box;
  for (int y = 2; y < image.height() - 2; ++y)
    for (int x = 2; x < image.width() - 2; ++x)
      if (image.pixel(x, y) != face) box |= QRect(x, y, 1, 1);
  return box;
}

// The match is exact, so a pixel blended at the edge of a letter does not count.
bool has_colour(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == colour) return true;
  return false;
}

// In this format pixel() gives opaque values, which compare equal to those made by qRgb. grab()
// paints a hidden widget too, so most tests need not show theirs.
QImage render(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }
}  // namespace

TEST(CXButton, TheBuiltInSheetHasFourFramesOf69x21) {
  const QImage sheet = CXButton::LoadButtonSheet();
  // Four frames of 69 pixels side by side make 276; frame n starts at column 69 * n.
  ASSERT_EQ(sheet.size(), QSize(276, 21));
  EXPECT_EQ(CXButton::FrameRect(sheet, 0), QRect(0, 0, 69, 21));
  EXPECT_EQ(CXButton::FrameRect(sheet, 1), QRect(69, 0, 69, 21));
}

TEST(CXButton, RestingOnTheButtonShowsTheHoverFrameAndLeavingTheNormalOne) {
  CXButton button("");
  button.resize(75, 23);
  const QImage sheet = button.m_bmpSkin;
  ASSERT_FALSE(sheet.isNull());
  // A pixel of the tiled middle: frame column 4 + (30 - 4) % 60, row 4 + 8 % 13.
  const QPoint middle(30, 12);
  auto shown = [&] { return render(button).pixel(middle); };
  EXPECT_EQ(shown(), sheet.pixel(30, 12));
  // The handler is called directly, so the test does not depend on where the real pointer is.
  button.OnMouseMove();
  // The hover look comes on a timer: wait for it, however loaded the machine.
  (void)QTest::qWaitFor([&] { return button.m_bHover == 1; }, 5000);
  EXPECT_EQ(button.m_bHover, 1);
  // The hover frame is the second of the sheet, so the same point lies 69 columns further right,
  // at column 99.
  EXPECT_EQ(shown(), sheet.pixel(69 + 30, 12));
  // Leaving takes effect within the call, with no timer to wait for.
  button.OnMouseLeave();
  EXPECT_EQ(button.m_bHover, 0);
  EXPECT_EQ(button.m_bTracking, 0);
  EXPECT_EQ(shown(), sheet.pixel(30, 12));
}

TEST(CXButton, ADisabledButtonHasNoHoverLook) {
  CXButton button("");
  button.resize(75, 23);
  const QImage sheet = button.m_bmpSkin;
  const QPoint middle(30, 12);
  // Hovered, then disabled under the pointer (as Download when it starts).
  button.OnMouseMove();
  (void)QTest::qWaitFor([&] { return button.m_bHover == 1; }, 5000);
  ASSERT_EQ(button.m_bHover, 1);
  // Disabling has to drop the hover look by itself, since no leave event comes while the pointer
  // stays where it is.
  button.setEnabled(false);
  EXPECT_EQ(button.m_bHover, 0);
  EXPECT_EQ(render(button).pixel(middle), sheet.pixel(30, 12));
  // Disabled, then the pointer comes.
  button.OnMouseMove();
  // Time for a hover timer to fire, had the move started one.
  QTest::qWait(30);
  EXPECT_EQ(button.m_bHover, 0);
  EXPECT_EQ(render(button).pixel(middle), sheet.pixel(30, 12));
}

TEST(CXButton, PressedCaptionMovesOnePixelAndDisabledCaptionIsEmbossedGrey) {
  CXButton button("MWM");
  button.m_bmpSkin = QImage();  // a flat face makes the caption easy to find
  QFont font = button.font();
  // Large bold strokes have pixels that the letter covers fully. Thin ones could be all blended
  // edges, and has_colour would not find the pure caption colour.
  font.setPixelSize(16);
  font.setBold(true);
  button.setFont(font);
  button.resize(90, 30);
  const QRgb face = qRgb(150, 150, 150);
  const QImage normal = render(button);
  const QRect box = text_box(normal, face);
  ASSERT_FALSE(box.isEmpty());
  EXPECT_TRUE(has_colour(normal, qRgb(0, 0, 0)));

  button.setDown(true);
  // Equal boxes after the shift show that the caption moved by one pixel right and down and kept
  // its size.
  EXPECT_EQ(text_box(render(button), face), box.translated(1, 1));
  button.setDown(false);

  button.setEnabled(false);
  const QImage disabled = render(button);
  // The embossed caption uses both mid grey and white, and nothing of the normal black may remain.
  EXPECT_TRUE(has_colour(disabled, qRgb(128, 128, 128)));
  EXPECT_TRUE(has_colour(disabled, qRgb(255, 255, 255)));
  EXPECT_FALSE(has_colour(disabled, qRgb(0, 0, 0)));
}

// The dialog's 75 x 21 page button at its 8-point font: the caption stays
// inside the frame's corners, at a smaller size where it must.
TEST(CXButton, ACaptionWiderThanTheFaceIsDrawnSmallerToFit) {
  for (const char* text : {"Previous Page", "&Previous Page", "Search"}) {
    CXButton button(text);
    button.m_bmpSkin = QImage();
    QFont font = button.font();
    font.setPointSize(8);
    button.setFont(font);
    button.resize(75, 21);
    const QRect box = text_box(render(button), qRgb(150, 150, 150));
    ASSERT_FALSE(box.isEmpty()) << text;
    // QRect::right() is the last column inside the box, so the caption may use columns 4 to 70 of
    // 75. These are 67 columns, the width given to FontFittingWidth below.
    EXPECT_GE(box.left(), 4) << text;
    EXPECT_LE(box.right(), 75 - 5) << text;
  }
  QFont eight;
  eight.setPointSize(8);
  // A text that already fits keeps its size; only a wider one is made smaller.
  EXPECT_EQ(FontFittingWidth(eight, "Search", 67).pointSizeF(), 8);
  EXPECT_LT(FontFittingWidth(eight, "Previous Page", 67).pointSizeF(), 8);
  EXPECT_EQ(FontFittingWidth(eight, QString(200, 'W'), 67).pointSizeF(), 6);  // no smaller than 6 points
}

TEST(CXButton, TheMnemonicIsUnderlinedNotShownAsAnAmpersand) {
  auto caption_box = [](const char* text) {
    CXButton button(text);
    button.m_bmpSkin = QImage();
    button.resize(90, 30);
    return text_box(render(button), qRgb(150, 150, 150));
  };
  // These capitals have no part below the baseline, so anything lower in the marked caption is the
  // underline.
  const QRect plain = caption_box("MWM"), marked = caption_box("&MWM");
  EXPECT_NEAR(marked.width(), plain.width(), 1);  // an "&" would add a letter
  EXPECT_GT(marked.bottom(), plain.bottom());     // the underline
}

TEST(CXButton, KeyboardFocusShowsADottedFrame) {
  QWidget window;
  auto* button = new CXButton("MWM", &window);
  button->m_bmpSkin = QImage();
  button->resize(90, 30);
  // A second button to hold the focus, so that the first can be drawn without it in an active
  // window.
  auto* other = new CXButton("x", &window);
  other->move(0, 40);
  window.show();
  window.activateWindow();
  // A widget has the keyboard focus only while its window is active, so the checks below would
  // mean nothing before this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto frame_pixels = [&] {
    const QImage image = render(*button);
    int black = 0;
    // Counts black pixels along row 3, where the top line of the focus frame runs, clear of the
    // caption. The line is dotted, so only some of the 83 columns are black; more than 10 is
    // enough to tell it from none.
    for (int x = 3; x < 86; ++x) black += image.pixel(x, 3) == qRgb(0, 0, 0);
    return black;
  };
  other->setFocus();
  EXPECT_EQ(frame_pixels(), 0);
  button->setFocus(Qt::TabFocusReason);
  EXPECT_GT(frame_pixels(), 10);
}

TEST(CXButton, TheRegionIsARoundedRectangleOnePixelBeyondTheButton) {
  CXButton button("x");
  button.resize(75, 23);
  button.show();  // a hidden widget gets its resize when shown
  const QRegion region = button.mask();
  // For a button of 75 x 23 the mask is 76 x 24, so its far corner is the pixel (75, 23), just
  // outside the button.
  EXPECT_EQ(region.boundingRect(), QRect(0, 0, 76, 24));
  for (QPoint corner : {QPoint(0, 0), QPoint(75, 0), QPoint(0, 23), QPoint(75, 23)})
    EXPECT_FALSE(region.contains(corner)) << corner.x() << "," << corner.y();
  // The neighbours of the corner pixels are inside: the rounding takes off no more than the very
  // corner.
  for (QPoint inside : {QPoint(1, 0), QPoint(0, 1), QPoint(74, 22), QPoint(37, 11)})
    EXPECT_TRUE(region.contains(inside)) << inside.x() << "," << inside.y();
  button.resize(40, 30);
  // The mask follows each new size: 40 x 30 gives 41 x 31.
  EXPECT_EQ(button.mask().boundingRect(), QRect(0, 0, 41, 31));
}

TEST(RoundRectRegion, LargerEllipsesCutMore) {
  // With no ellipse there is nothing to round, and the region is the plain rectangle.
  EXPECT_EQ(RoundRectRegion(10, 10, 0, 0), QRegion(0, 0, 10, 10));
  const QRegion round = RoundRectRegion(20, 20, 10, 10);
  EXPECT_FALSE(round.contains(QPoint(0, 1)));
  EXPECT_TRUE(round.contains(QPoint(1, 1)));
  EXPECT_TRUE(round.contains(QPoint(0, 10)));
  // The far corner mirrors the near one: in a 20 x 20 region (19, 18) answers to (0, 1), which is
  // cut, and (18, 18) to (1, 1), which is kept.
  EXPECT_FALSE(round.contains(QPoint(19, 18)));
  EXPECT_TRUE(round.contains(QPoint(18, 18)));
}

namespace {
// One plain colour for each state, so a single pixel tells which image is drawn.
const QRgb NORMAL = qRgb(200, 0, 0), PRESSED = qRgb(0, 0, 200), HOVER = qRgb(0, 200, 0);

// sendEvent hands the event straight to the widget and returns when it is handled, so the result
// can be checked on the next line. The buttons argument is what is held after the event: none for
// a release or a plain hover.
void send_mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

class caption_button : public testing::Test {
 protected:
  void SetUp() override {
    window_.resize(100, 60);
    button_ = new CxSkinButton(&window_);
    button_->setGeometry(40, 20, 20, 20);
    // These images are gone when SetUp returns, so the button has to keep copies to paint from
    // later. The disabled image is left out on purpose; one test relies on that.
    const QImage normal = solid_image(20, 20, NORMAL), pressed = solid_image(20, 20, PRESSED),
                 hover = solid_image(20, 20, HOVER);
    button_->SetSkinBitmaps(&normal, &pressed, &hover, nullptr);
    window_.show();
  }
  QRgb shown() { return render(*button_).pixel(10, 10); }

  QWidget window_;
  // Owned by window_ as its child, so it is not deleted here.
  CxSkinButton* button_ = nullptr;
};
}  // namespace

TEST_F(caption_button, PressDragOffAndBackFollowsThePointer) {
  QSignalSpy clicks(button_, &QAbstractButton::clicked);
  send_mouse(*button_, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  EXPECT_TRUE(button_->m_bButtonDown);
  EXPECT_EQ(shown(), PRESSED);
  // The button is 20 pixels wide, so x = 40 is outside it while the mouse button is still held: it
  // must look released, yet take the press up again when the pointer returns.
  send_mouse(*button_, QEvent::MouseMove, {40, 10}, Qt::LeftButton);
  EXPECT_FALSE(button_->isDown());
  EXPECT_EQ(shown(), NORMAL);
  send_mouse(*button_, QEvent::MouseMove, {5, 5}, Qt::LeftButton);
  EXPECT_EQ(shown(), PRESSED);
  send_mouse(*button_, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_FALSE(button_->m_bButtonDown);
}

TEST_F(caption_button, ReleasingOutsideSendsNoCommand) {
  QSignalSpy clicks(button_, &QAbstractButton::clicked);
  send_mouse(*button_, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  send_mouse(*button_, QEvent::MouseMove, {-15, 10}, Qt::LeftButton);
  send_mouse(*button_, QEvent::MouseButtonRelease, {-15, 10}, Qt::NoButton);
  // The press began on the button, but a click counts only if the release is on it too.
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_EQ(shown(), NORMAL);
}

TEST_F(caption_button, HoverShowsTheHoverImageUntilThePointerLeaves) {
  // No mouse button is held, so this is a hover and not a drag.
  send_mouse(*button_, QEvent::MouseMove, {10, 10}, Qt::NoButton);
  EXPECT_TRUE(button_->m_bHover);
  EXPECT_EQ(shown(), HOVER);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button_, &leave);
  EXPECT_FALSE(button_->m_bHover);
  EXPECT_EQ(shown(), NORMAL);
}

TEST_F(caption_button, DisabledShowsACopyOfNormalWhenNoDisabledImageWasGiven) {
  button_->setEnabled(false);
  EXPECT_EQ(shown(), NORMAL);
}

TEST_F(caption_button, WithoutImagesTheButtonFaceColourFillsIt) {
  const QImage none;
  // Null images replace the ones from SetUp, so no state has a picture left and painting falls
  // back to the palette.
  button_->SetSkinBitmaps(&none, &none, &none, &none);
  EXPECT_EQ(button_->ChosenImage(), nullptr);
  EXPECT_EQ(shown(), button_->palette().color(QPalette::Button).rgb());
}
