// Damage seen before Download: suspect recordings marked in their rows, the
// disk's tooltip and the status line naming suspect or unmountable
// partitions, the cause instead of "No record.", and a summary that counts
// what the download did.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "common/le.h"
#include "core/messages.h"
#include "dialog_fixture.h"
#include "drive_env.h"
#include "made_image.h"
#include "manifest_reader.h"
#include "recording_image.h"
#include "volume/partition_header_layout.h"

namespace {
using namespace control_id;

// Two recordings on a small image whose partition header is then changed.
class DamageTest : public testing::Test {
 protected:
  // Damage goes in before the drive list and the dialog exist, so the first reading of the disk
  // already meets the changed header. The method returns void because the ASSERT_ macros can only
  // be used in such a function.
  void make(void (*damage)(const made_image& m)) {
    image_options o;
    // 64 MiB is 131072 sectors of 512 bytes. With 64 sectors to a cluster that leaves room for at
    // most 2048 clusters, which is the bound the tests push the header's count against.
    o.size_bytes = 64ull << 20;
    o.cluster_sectors = 64;
    std::string error;
    ASSERT_TRUE(
        image_.make("1 R dav 2024-03-14T08:00:00 600 300032\n"
                    "1 A dav 2024-03-14T09:00:00 60 5000\n",
                    o, &error))
        << error;
    damage(image_);
    drives_ = std::make_unique<drive_env>(std::vector<std::string>{image_.path}, true);
    dialog_ = std::make_unique<CRecliftDlg>();
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    set_search_window(*dialog_, QDateTime(QDate(2024, 3, 14), QTime(0, 0)),
                      QDateTime(QDate(2024, 3, 14), QTime(23, 59, 59)));
  }
  // Changes one 32-bit word of partition 0's header in place. The field is a byte offset from the
  // start of the header sector. The callback is a plain function pointer, so a lambda passed here
  // must not capture anything.
  static void header_word(const made_image& m, int field, uint32_t (*change)(uint32_t)) {
    const uint64_t at = m.partition_offset(0) + partition_header::HEADER_SECTOR * 512 +
                        static_cast<uint64_t>(field);
    std::vector<uint8_t> b = m.read(at, 4);
    // The old value is read in full before put_u32 overwrites the same four bytes.
    put_u32(b.data(), 0, change(get_u32(b.data(), 0)));
    m.write(at, b);
  }
  QString disk_tip() const { return qobject_cast<QComboBox*>(dialog_->Control(DISK))->toolTip(); }
  QString status() const { return qobject_cast<QLabel*>(dialog_->Control(STATUS))->text(); }

  // Members are destroyed from the last to the first, so the dialog goes while the drives, the
  // message log, the image and the output folder still exist. Keep dialog_ last.
  temp_dir out_;
  made_image image_;
  message_log messages_;
  std::unique_ptr<drive_env> drives_;
  std::unique_ptr<CRecliftDlg> dialog_;
};

TEST_F(DamageTest, ASuspectDiskIsMarkedBeforeDownloadAndTheSummaryCountsWhatWasCopied) {
  make([](const made_image& m) {
    // A cluster count the partition's size cannot have: suspect, still readable.
    header_word(m, partition_header::TOTAL_CLUS, [](uint32_t v) { return v - 11; });
  });
  // Read before the first click: the warning must come from opening the disk, not from a search.
  EXPECT_TRUE(disk_tip().contains("Disk1 partition 0 is suspect: ")) << disk_tip().toStdString();
  click(*dialog_, SEARCH);
  // A suspect partition does not interrupt the search with a message; it shows only in the tips,
  // the icons and the status line.
  EXPECT_TRUE(messages_.shown().empty());
  ASSERT_EQ(dialog_->m_list->model()->rowCount(), 2);
  for (int row = 0; row < 2; ++row) {
    const QModelIndex index = dialog_->m_list->model()->index(row, 0);
    // A missing decoration also converts to a null QIcon, so this fails both for no icon and for
    // an empty one.
    EXPECT_FALSE(index.data(Qt::DecorationRole).value<QIcon>().isNull()) << row;
    for (int column : {0, 3})
      EXPECT_TRUE(cell_tip(dialog_->m_list, row, column).startsWith("Suspect: "))
          << cell_tip(dialog_->m_list, row, column).toStdString();
  }
  EXPECT_TRUE(status().contains("Disk1: suspect partition")) << status().toStdString();

  // The path is set directly instead of through the folder browser, so the member and the edit
  // field are both given the same text.
  dialog_->m_strPath = QString::fromStdString(out_.path());
  qobject_cast<QLineEdit*>(dialog_->Control(PATH))->setText(dialog_->m_strPath);
  click(*dialog_, SELECT_ALL);
  ASSERT_GT(dialog_->m_results->CheckedBytes(), 0u);
  ASSERT_TRUE(dialog_->Control(DOWNLOAD)->isEnabled());
  click(*dialog_, DOWNLOAD);
  // The click returns while the copy is still under way. On failure the number of messages shown
  // hints at whether a box stopped the start.
  ASSERT_TRUE(dialog_->m_bDownloading) << messages_.shown().size();
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  // Both files arrive whole, yet a suspect copy still ends in the error message. Exactly one
  // message is required, which also makes the index 0 below valid.
  ASSERT_EQ(messages_.texts(), std::vector<QString>{MSG_IO_ERROR});
  // The summary agrees with the folder and the manifest: both copies are
  // whole, and suspect.
  const auto rows = manifest_rows(out_.path() + "/reclift-manifest.csv");
  ASSERT_EQ(rows.size(), 2u);
  for (const manifest_row& row : rows) EXPECT_EQ(row.at("status"), "suspect");
  const QStringList lines = messages_.shown()[0].detail.split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[0].startsWith("2 of 2 recordings copied")) << lines[0].toStdString();
  EXPECT_EQ(lines[1], "copied 0, copied but suspect 2, partial 0, failed 0, cancelled 0");
  // The text counts disks from one and the folder from zero, so Disk1 goes into Disk00.
  EXPECT_EQ(lines[2], "folders: Disk1 partition 0 into Disk00_Part00");
}

TEST_F(DamageTest, APartitionThatDoesNotMountIsTheCauseInsteadOfNoRecord) {
  make([](const made_image& m) {
    // Fifty times the true count is far beyond the partition, which turns the result from suspect
    // into not mountable.
    header_word(m, partition_header::TOTAL_CLUS, [](uint32_t v) { return v * 50; });
  });
  const QString line = "Disk1 partition 0 could not be mounted: none of its recordings can be listed";
  EXPECT_TRUE(disk_tip().contains(line)) << disk_tip().toStdString();
  EXPECT_TRUE(status().contains("Disk1: a partition could not be mounted")) << status().toStdString();
  click(*dialog_, SEARCH);
  ASSERT_EQ(messages_.texts(), std::vector<QString>{MSG_PARTITION_NOT_MOUNTED});
  // The same line that is only a part of the tool tip must be the whole detail of the message.
  EXPECT_EQ(messages_.shown()[0].detail, line);
  EXPECT_EQ(messages_.shown()[0].icon, MessageIcon::Warning);
}

TEST_F(DamageTest, ASoundDiskSaysNothingOfItsPartitions) {
  // The control case: nothing is changed, so a mark found here would be a false alarm.
  make([](const made_image&) {});
  // The comparison is case-sensitive, so a folder pattern such as Disk00_PartPP in the tip does
  // not count as a match.
  EXPECT_FALSE(disk_tip().contains("partition")) << disk_tip().toStdString();
  EXPECT_FALSE(status().contains("partition")) << status().toStdString();
  click(*dialog_, SEARCH);
  EXPECT_TRUE(messages_.shown().empty());
  for (int row = 0; row < 2; ++row) {
    EXPECT_TRUE(dialog_->m_list->model()->index(row, 0).data(Qt::DecorationRole).isNull());
    EXPECT_TRUE(cell_tip(dialog_->m_list, row, 0).isEmpty());
  }
}
}  // namespace
