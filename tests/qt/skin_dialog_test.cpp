// The main dialog wearing the shipped skin.
#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "ui/skin_scroll_wnd.h"
#include "ui/skin_settings.h"

// Builds the real dialog and checks what its constructor made of the skin files: backgrounds,
// window outline, list, scroll frame and buttons. The message log is created before each dialog so
// that it receives what the constructor reports. The last test changes the shared skin settings,
// which the constructor reads, so the change has to come first and be undone after the dialog is
// gone.
TEST(DialogSkin, TheShippedSkinDressesTheDialogWithoutAMessage) {
  message_log messages;
  CRecliftDlg dialog;
  EXPECT_TRUE(messages.shown().empty());
  for (const QImage* image : {&dialog.m_skin.m_bmpUp, &dialog.m_skin.m_bmpOver, &dialog.m_skin.m_bmpDown,
                              &dialog.m_skin.m_bmpDisable})
    EXPECT_EQ(image->size(), QSize(501, 472));
  // The window is cut along the magenta outside its rounded outline.
  EXPECT_FALSE(dialog.m_rgn.isEmpty());
  EXPECT_FALSE(dialog.m_rgn.contains(QPoint(0, 0)));
  EXPECT_TRUE(dialog.m_rgn.contains(QPoint(250, 236)));
  EXPECT_EQ(dialog.mask(), dialog.m_rgn);

  EXPECT_FALSE(dialog.m_bmpHeaderSpan.isNull());
  EXPECT_EQ(dialog.m_bmpHeaderSpan.height(), 16);
  // The header points at the dialog's own bitmap, so that member has to stay in place for as long
  // as the header paints.
  EXPECT_EQ(dialog.m_list->Header()->m_hBmpSpan, &dialog.m_bmpHeaderSpan);
  // With cells of 16 pixels the sheet holds 9 columns and 3 rows.
  EXPECT_EQ(dialog.m_bmpScrollBar.size(), QSize(144, 48));
  ASSERT_NE(dialog.m_pScrollWnd, nullptr);
  EXPECT_EQ(dialog.m_pScrollWnd->m_nCellSize, 16);

  // The scroll frame takes the list's place and id in the dialog and holds
  // the list inside its clipping window.
  EXPECT_EQ(dialog.Control(control_id::LIST), dialog.m_pScrollWnd);
  EXPECT_EQ(dialog.m_list->parentWidget(), dialog.m_pScrollWnd->m_wndLimit);
  EXPECT_EQ(dialog.m_list->palette().color(QPalette::Base), QColor(0x43, 0x59, 0x7E));
  for (int id : {control_id::SEARCH, control_id::DOWNLOAD, control_id::BROWSE})
    EXPECT_NE(qobject_cast<CXButton*>(dialog.Control(id)), nullptr) << id;
  ASSERT_TRUE(dialog.m_skin.m_lblTitle);
  EXPECT_EQ(dialog.m_skin.m_lblTitle->Text(), "Reclift V1.12.0");
}

TEST(DialogSkin, CaptionButtonsMinimiseAndClose) {
  message_log messages;
  CRecliftDlg dialog;
  dialog.show();
  ASSERT_TRUE(dialog.m_skin.m_btnMinimize && dialog.m_skin.m_btnClose);
  EXPECT_EQ(dialog.Control(3007), dialog.m_skin.m_btnMinimize.data());
  EXPECT_EQ(dialog.Control(3008), dialog.m_skin.m_btnClose.data());
  EXPECT_FALSE(dialog.m_skin.m_btnClose->geometry().isEmpty());
  dialog.m_skin.m_btnMinimize->click();
  EXPECT_TRUE(dialog.isMinimized());
  // close() only hides this dialog, which lives on the stack, so it can still be asked for its
  // state.
  dialog.m_skin.m_btnClose->click();
  EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogSkin, AMissingBackgroundIsReportedAsASystemPrompt) {
  SkinSettings* settings = GetSkinSettings();
  const std::string kept = settings->backImageOver;
  settings->backImageOver = "gone.bmp";
  message_log messages;
  {
    CRecliftDlg dialog;
    ASSERT_EQ(messages.shown().size(), 1u);
    const MessageRequest& box = messages.shown()[0];
    EXPECT_EQ(box.caption, "System Prompt");
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_EQ(box.text, "Load background image " + dialog.m_strSkinDir + "/gone.bmp failed!");
    // The normal background loaded before the failure still shapes the window.
    EXPECT_FALSE(dialog.m_rgn.isEmpty());
    // Loading stops at the first failure: the image after the missing one is never read, which is
    // also why there is a single message.
    EXPECT_TRUE(dialog.m_skin.m_bmpDown.isNull());
  }
  // The settings object is shared by the whole process, so the old name goes back for the tests
  // that follow.
  settings->backImageOver = kept;
}
