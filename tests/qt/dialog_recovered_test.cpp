// The dialog's "Include recovered recordings": on a wrapped ring the
// recordings behind the head join the results, marked, and download into
// the recovered folders.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <memory>

#include "core/messages.h"
#include "dialog/folder_browser.h"
#include "dialog_fixture.h"
#include "drive_env.h"
#include "made_image.h"
#include "recording_image.h"
#include "temp_dir.h"

namespace {
using namespace control_id;
namespace fs = std::filesystem;

// Runs the dialog against a disk image whose ring has wrapped, so that recordings behind the head
// are still on the disk although no listing shows them. SetUp makes the image, points the drive
// environment at it, opens the dialog and sets the search window to the whole recording day. The
// tests then search with the check box off and on and compare the result rows, the entries behind
// them and the files a download leaves. Members are destroyed in reverse order, so the dialog goes
// first, while the drives and the image it reads still exist.
class RecoveredTest : public testing::Test {
 protected:
  void SetUp() override {
    image_options o;
    o.size_bytes = 48ull << 20;
    o.cluster_sectors = 64;
    o.wrap = true;
    std::string error;
    // Each line of the text is one recording: channel, type letter, file extension, start, length
    // in seconds and size in bytes.
    ASSERT_TRUE(
        image_.make("1 R dav 2024-02-01T10:00:00 3600 9000000\n"
                    "2 H dav 2024-02-01T10:30:00 1800 4000000\n",
                    o, &error))
        << error;
    drives_ = std::make_unique<drive_env>(std::vector<std::string>{image_.path}, true);
    dialog_ = std::make_unique<CRecliftDlg>();
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    set_search_window(*dialog_, QDateTime(QDate(2024, 2, 1), QTime(0, 0)),
                      QDateTime(QDate(2024, 2, 1), QTime(23, 59, 59)));
  }
  QCheckBox* box() { return qobject_cast<QCheckBox*>(dialog_->Control(RECOVERED)); }
  int rows() { return dialog_->m_list->model()->rowCount(); }

  temp_dir dir_;
  made_image image_;
  message_log messages_;
  std::unique_ptr<drive_env> drives_;
  std::unique_ptr<CRecliftDlg> dialog_;
};

TEST_F(RecoveredTest, TheBoxAddsTheRecoveredRecordingsMarkedAndDownloadsThemApart) {
  ASSERT_NE(box(), nullptr);
  EXPECT_EQ(box()->text(), "Include recovered recordings");
  EXPECT_FALSE(box()->isChecked());
  click(*dialog_, SEARCH);
  // The number of listed recordings is measured, not written down, because it depends on how far
  // the ring has wrapped. The second search is judged against it.
  const int listed = rows();
  ASSERT_GT(listed, 0);
  for (int r = 0; r < listed; ++r)
    EXPECT_EQ(dialog_->m_results->Entry(static_cast<size_t>(r)).entry.recovered, nullptr);

  box()->setChecked(true);
  click(*dialog_, SEARCH);
  // The three recordings of the ring that no listing shows come first.
  ASSERT_EQ(rows(), listed + 3);
  // Rows and entries share their index on the first page, so row r is Entry(r) here. The ordinary
  // listing begins at row 3, which is why that row must not be italic.
  for (int r = 0; r < 3; ++r) {
    const recording_entry& e = dialog_->m_results->Entry(static_cast<size_t>(r)).entry;
    ASSERT_NE(e.recovered, nullptr);
    EXPECT_TRUE(cell_font(dialog_->m_list, r, 2).italic());
    EXPECT_TRUE(cell_tip(dialog_->m_list, r, 0).startsWith("Recovered recording: "));
  }
  EXPECT_EQ(cell(dialog_->m_list, 2, 2), "2024-02-01 11:00:01");
  EXPECT_FALSE(cell_font(dialog_->m_list, 3, 2).italic());

  const std::string dest = dir_.file("out");
  // The lambda holds its own copy of dest, so it stays valid however long the hook remains
  // installed.
  SetFolderBrowserHook([dest](const QString&) { return QString::fromStdString(dest); });
  click(*dialog_, BROWSE);
  // Row 2 is the last recovered recording and row 3 the first listed one. One download therefore
  // has to write to both folder trees, and the summary counts a single recovered recording.
  check_rows(*dialog_, {2, 3});
  click(*dialog_, DOWNLOAD);
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_DOWNLOAD_COMPLETE});
  // The summary says how complete the recovered recording was.
  EXPECT_TRUE(messages_.shown()[0].detail.contains("\nrecovered recordings: 1 whole\n"))
      << messages_.shown()[0].detail.toStdString();
  const recording_entry& whole = dialog_->m_results->Entry(2).entry;
  // A recovered copy has the extra folder "recovered" between the partition and the date. The
  // listed one, checked below, goes straight into the date folder.
  const fs::path copy = fs::path(dest) / "Disk00_Part00/recovered/2024-02-01/001" / whole.result.name;
  ASSERT_TRUE(fs::exists(copy)) << copy;
  EXPECT_EQ(fs::file_size(copy), whole.result.size);
  const recording_entry& listed_entry = dialog_->m_results->Entry(3).entry;
  char channel[16];
  // Entries count channels from 0 and folders from 1, with three digits: channel 0 goes into
  // "001".
  std::snprintf(channel, sizeof channel, "%03d", listed_entry.channel + 1);
  EXPECT_TRUE(fs::exists(fs::path(dest) / "Disk00_Part00/2024-02-01" / channel / listed_entry.result.name));
}

// A time section whose start is no date hides its recordings from the search:
// the dialog says so instead of a plain "No record.", and the box brings
// them back.
TEST(DamagedSectionDialog, TheSearchNamesTheDamageAndTheBoxAddsTheHiddenRecordings) {
  made_image image;
  image_options o;
  o.size_bytes = 256ull << 20;
  std::string error;
  ASSERT_TRUE(
      image.make("1 R dav 2024-03-14T08:00:00 600 5000000\n"
                 "2 R dav 2024-03-14T08:05:00 600 3000000\n",
                 o, &error))
      << error;
  // The eight bytes cover two 32-bit times at byte 17424, that is 34 * 512 + 16. The first of them
  // is the 0xffffffff that the message below quotes.
  image.write(34 * 512 + 16, std::vector<uint8_t>(8, 0xFF));  // time section 1's start and end
  message_log messages;
  drive_env drives(std::vector<std::string>{image.path}, true);
  CRecliftDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  set_search_window(dialog, QDateTime(QDate(2024, 3, 14), QTime(0, 0)),
                    QDateTime(QDate(2024, 3, 14), QTime(23, 59, 59)));

  click(dialog, SEARCH);
  ASSERT_EQ(messages.shown().size(), 1u);
  const MessageRequest& shown = messages.shown()[0];
  EXPECT_EQ(shown.text, MSG_NO_RECORD);
  EXPECT_EQ(shown.icon, MessageIcon::Warning);
  EXPECT_EQ(
      shown.detail.toStdString(),
      "Disk1 partition 0: damaged: time section 1 (clusters 20 to 53) starts at 0xffffffff, which is no "
      "date; the search cannot reach its recordings\n"
      "Tick \"Include recovered recordings\" to add them.");

  // Without the clear, the warning of the first search would still be in the log and the check for
  // an empty log would fail.
  messages.clear();
  qobject_cast<QCheckBox*>(dialog.Control(RECOVERED))->setChecked(true);
  click(dialog, SEARCH);
  EXPECT_TRUE(messages.shown().empty());
  ASSERT_EQ(dialog.m_list->model()->rowCount(), 2);
  for (size_t i = 0; i < dialog.m_results->Size(); ++i)
    EXPECT_NE(dialog.m_results->Entry(i).entry.recovered, nullptr);
}

}  // namespace
