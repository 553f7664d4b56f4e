// The real message boxes: wide enough for their caption, with the detail
// below the fixed text.
#include <gtest/gtest.h>

#include <QApplication>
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
