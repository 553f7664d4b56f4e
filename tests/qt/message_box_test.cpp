// The real message boxes: wide enough for their caption, with the detail
// below the fixed text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "dialog/message_box.h"

namespace {
TEST(MessageBoxTest, TheBoxIsWiderThanItsCaptionAndShowsTheDetail) {
  for (const QString& caption :
       {QString("Message"), QString("A caption much longer than the text of the box")}) {
    int width = 0, caption_width = 0;
    QString informative;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      width = box->width();
      caption_width = box->fontMetrics().horizontalAdvance(box->windowTitle());
      informative = box->informativeText();
      box->accept();
    });
    ShowMessageText(nullptr, caption, "No.", MessageIcon::Information, MessageButtons::Ok, "why");
    // Room for the caption beside a window manager's title-bar buttons.
    EXPECT_GE(width, caption_width + 80) << caption.toStdString();
    EXPECT_EQ(informative, "why");
  }
}
}  // namespace

namespace {
// What a shown box looks like once laid out: its labels, their painted
// text widths and the window flags.
struct box_look {
  QRect box, icon, text, detail;
  int text_lines = 0, text_width = 0, detail_width = 0;
  Qt::WindowFlags flags;
};

box_look look_of_box(const QString& caption, const QString& text, const QString& detail, MessageIcon icon) {
  box_look look;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QApplication::processEvents();
    look.box = box->rect();
    look.flags = box->windowFlags();
    for (QLabel* label : box->findChildren<QLabel*>()) {
      const QRect at(label->mapTo(box, QPoint(0, 0)), label->size());
      // The icon as painted: its pixmap at the label's left.
      if (label->objectName() == "qt_msgboxex_icon_label")
        look.icon = QRect(at.topLeft(), label->pixmap().deviceIndependentSize().toSize());
      if (label->objectName() != "qt_msgbox_label" && label->objectName() != "qt_msgbox_informativelabel")
        continue;
      // The text as the label paints it: wrapped into its contents' width.
      const QRect room = label->contentsRect();
      const QRect painted = label->fontMetrics().boundingRect(
          room, Qt::TextWordWrap | int(label->alignment()), label->text());
      if (label->objectName() == "qt_msgbox_label") {
        look.text = at;
        look.text_width = painted.width();
        look.text_lines = painted.height() / label->fontMetrics().lineSpacing();
        EXPECT_LE(painted.height(), room.height()) << text.toStdString() << ": cut at the bottom";
      } else {
        look.detail = at;
        look.detail_width = painted.width();
        EXPECT_LE(painted.height(), room.height()) << detail.toStdString() << ": cut at the bottom";
      }
    }
    box->accept();
  });
  ShowMessageText(nullptr, caption, text, icon, MessageButtons::Ok, detail);
  return look;
}

// The text wraps beside the icon and shows whole, inside the box, with the
// icon close to it; no box has minimise or maximise buttons.
TEST(MessageBoxTest, TextsWrapBesideTheIconAndShowWhole) {
  const struct {
    QString text, detail;
  } cases[] = {
      {"Downloading now, Exit?", ""},
      {"Clock offset error!",
       "The clock offset takes +HH:MM:SS or -HH:MM:SS, or the recorder's time and the real time joined by an "
       "equals sign"},
      {"Download Completely!",
       "2 of 2 recordings copied, 1048576 bytes, to "
       "/home/examiner/cases/2024-0042/evidence-disk-3/\nmanifest: "
       "reclift-manifest.csv\nreport: reclift-report.html, reclift-report.json"},
      {"录像下载完成！", "2 段录像中已复制 2 段，1048576 字节，复制到 /home/examiner/cases/2024-0042/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const box_look look = look_of_box("Message", c.text, c.detail, MessageIcon::Question);
    ASSERT_FALSE(look.text.isEmpty());
    EXPECT_TRUE(look.box.contains(look.text)) << "the text inside the box";
    EXPECT_LE(look.text_width, look.text.width()) << "painted whole";
    if (!c.detail.isEmpty()) {
      EXPECT_TRUE(look.box.contains(look.detail));
      EXPECT_LE(look.detail_width, look.detail.width());
    }
    // Beside the icon, not 120 pixels away from it.
    ASSERT_FALSE(look.icon.isEmpty());
    EXPECT_LE(look.text.left() - look.icon.right(), 40);
    EXPECT_FALSE(look.flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(look.flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(look.flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(look.flags & Qt::CustomizeWindowHint) << "the buttons as given, not the window manager's";
    EXPECT_EQ(look.flags & Qt::WindowType_Mask, Qt::Dialog);
  }
}
}  // namespace
