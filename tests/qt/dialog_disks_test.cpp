// The disk selector's tool tips (what backs each disk and its size) and the
// cause given beside "No record disk.".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileInfo>
#include <fstream>

#include "core/messages.h"
#include "dialog/disk_notes.h"
#include "dialog_fixture.h"
#include "drive_env.h"
#include "recording_image.h"

namespace {
using namespace control_id;

QComboBox* disks(const CRecliftDlg& dialog) { return qobject_cast<QComboBox*>(dialog.Control(DISK)); }

TEST(DiskToolTipTest, EachDiskNamesItsImageAndSize) {
  recording_image first, second(128);
  first.add(1, 0);
  second.add(1, 0);
  // The loop below calls save() again for the expected text, so the test relies on it giving the
  // same path each time for one image.
  drive_env drives{{first.save(), second.save()}};
  CRecliftDlg dialog;
  ASSERT_EQ(disks(dialog)->count(), 2);
  // Counts from zero, as the folder names do, while the visible name is one higher: the second
  // image is "Disk 2" but is copied into Disk01_PartPP.
  int n = 0;
  for (const std::string& path : {first.save(), second.save()}) {
    // The size is taken from the file itself, so the expected text follows the image. A file of
    // 1048576 bytes, for example, would read as 2048 sectors.
    const qint64 bytes = QFileInfo(QString::fromStdString(path)).size();
    const QString expected = "Disk " + QString::number(n + 1) + ": image file " +
                             QString::fromStdString(path) + ", read-write\n" + QString::number(bytes) +
                             " bytes (" + QLocale::c().formattedDataSize(bytes) + "), " +
                             QString::number(bytes / 512) + " sectors\n" +
                             QString::asprintf("Copied into the folders Disk%02d_PartPP", n);
    EXPECT_EQ(disks(dialog)->itemData(n, Qt::ToolTipRole).toString(), expected);
    ++n;
  }
  // The selector's own tip follows its entry.
  EXPECT_EQ(disks(dialog)->toolTip(), disks(dialog)->itemData(0, Qt::ToolTipRole).toString());
  // Without a change of the current entry the check above could pass with a tip that was set once
  // and never updated.
  disks(dialog)->setCurrentIndex(1);
  EXPECT_EQ(disks(dialog)->toolTip(), disks(dialog)->itemData(1, Qt::ToolTipRole).toString());
}

TEST(NoDiskCauseTest, NamesWhyNoDriveWasTaken) {
  drive_skipped refused{0, "/dev/sdb", "Permission denied", false, true};
  // This one and the next carry the same two flags, yet one is reported as unreadable and the
  // other as missing, so the flags alone do not choose the wording.
  drive_skipped broken{1, "/etc", "not a block device or image file", true, false};
  drive_skipped gone{2, "/nonexistent/a.img", "No such file or directory", true, false};
  // Expected only where a drive was refused for lack of permission, and then once, as the last
  // line.
  const QString hint =
      "Run the program with access to the device (as root, or in the group that owns it, usually \"disk\").";
  const struct {
    drive_report report;
    // The last case has two disks and chosen 2, one past the last index when counting from zero,
    // so the choice no longer exists although disks were found.
    int disk_count, chosen;
    QString cause;
  } cases[] = {
      {{}, 0, 0, "No drive was found."},
      {{{}, {gone}, {}}, 0, 0, "Missing drive: /nonexistent/a.img (No such file or directory)"},
      {{{}, {}, {"/dev/sda", "/tmp/zero.img"}},
       0,
       0,
       "Not a ZIZO disk: /dev/sda\nNot a ZIZO disk: /tmp/zero.img"},
      {{{}, {refused, broken}, {"/dev/sda"}},
       0,
       0,
       "No permission to read: /dev/sdb (Permission denied)\n"
       "Cannot be read: /etc (not a block device or image file)\nNot a ZIZO disk: /dev/sda\n" +
           hint},
      {{}, 2, 2, "The chosen disk is no longer there. Disks found now: 2"},
  };
  // Line order is part of the check: skipped drives come first in their own order, then the
  // foreign ones, then the hint.
  for (const auto& c : cases) EXPECT_EQ(no_disk_cause(c.report, c.disk_count, c.chosen), c.cause);

  drive_report many;
  // Twenty paths, from /dev/sda to /dev/sdt.
  for (int i = 0; i < 20; ++i) many.foreign.push_back("/dev/sd" + std::string(1, static_cast<char>('a' + i)));
  const QStringList lines = no_disk_cause(many, 0, 0).split('\n');
  // Twelve drives are named and the thirteenth line counts the rest: 12 + 8 = 20.
  ASSERT_EQ(lines.size(), 13);
  EXPECT_EQ(lines.back(), "More drives: 8");
}

TEST(NoDiskCauseTest, TheSearchShowsItBesideTheFixedText) {
  temp_dir dir;
  const std::string zeros = dir.file("zero.img");
  // The temporary stream closes the file at the end of this statement, so all 4096 zero bytes are
  // on disk before the drives are opened.
  std::ofstream(zeros, std::ios::binary) << std::string(4096, '\0');
  const std::string missing = dir.file("missing.img");
  // The zero file is given first, but the expected detail starts with the missing one, since
  // skipped drives are listed before foreign ones.
  drive_env drives{{zeros, missing}};
  message_log messages;
  CRecliftDlg dialog;
  click(dialog, SEARCH);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, MSG_NO_RECORD_DISK);
  EXPECT_EQ(messages.shown()[0].detail,
            QString::fromStdString("Missing drive: " + missing +
                                   " (No such file or directory)\nNot a ZIZO disk: " + zeros));
}
}  // namespace
