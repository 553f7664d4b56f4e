// The dialog with a language file: control texts, selector entries, list
// cells, messages and the record-type filter all follow the translation.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QTranslator>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <fstream>
#include <memory>

#include "base/ini.h"
#include "core/clock_offset.h"
#include "core/download_summary.h"
#include "core/partition_health.h"
#include "dialog_fixture.h"
#include "dialog/translate_qt.h"
#include "drive_env.h"
#include "recording_image.h"

namespace {
using namespace control_id;

// Runs the dialog and the plain text builders with language files and checks that lookups reach
// titles, buttons, selectors, cells, messages and the type filter. The small file here leaves some
// keys out on purpose, so tests can also see a text fall back to its original. SetLanguageFile
// acts on the whole process: it must come before the dialog or window texts are built, and each
// user resets it at the end. The tests on the shipped file check its keys and some finished
// sentences. The remaining ones cover Qt's own texts and the translation of a bare window.
const char* const LANGUAGE_FILE =
    "; test translation\n"
    "[language]\n"
    "Reclift V1.12.0=录像提取\n"
    "Search=搜索\n"
    "Select All=全选\n"
    "Index=序号\n"
    "Disk=硬盘\n"
    "All=全部\n"
    "Channel=通道\n"
    "Message=消息\n"
    "No record.=没有录像。\n"
    "报警录像=Alarm\n";

class TranslationTest : public testing::Test {
 protected:
  void SetUp() override {
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // next line hands over its path.
    std::ofstream(dir_.file("language.ini"), std::ios::binary) << LANGUAGE_FILE;
    SetLanguageFile(dir_.file("language.ini"));
  }
  void TearDown() override { SetLanguageFile(""); }

  temp_dir dir_;
  message_log messages_;
};

TEST_F(TranslationTest, ControlsSelectorsAndHeadingsAreTranslated) {
  recording_image image;
  image.add(1, 0);
  drive_env drives{{image.save()}};
  CRecliftDlg dialog;
  // The key in the test's file contains the version, so a new version number needs a new key there
  // or the title stays untranslated.
  EXPECT_EQ(dialog.windowTitle(), "录像提取");
  // A translation without the mnemonic's letter gets it in brackets.
  EXPECT_EQ(button(dialog, SEARCH)->text(), "搜索(&S)");
  EXPECT_EQ(button(dialog, SELECT_ALL)->text(), "全选(&A)");
  EXPECT_EQ(button(dialog, DOWNLOAD)->text(), "&Download");  // no key: as written
  EXPECT_EQ(dialog.m_list->model()->headerData(0, Qt::Horizontal).toString(), "序号");
  // "Disk" has a translation but "Disk Name" has none and stays as it is: a key has to match the
  // whole text, not its beginning.
  EXPECT_EQ(dialog.m_list->model()->headerData(1, Qt::Horizontal).toString(), "Disk Name");
  auto* channel = qobject_cast<QComboBox*>(dialog.Control(CHANNEL));
  EXPECT_EQ(channel->itemText(0), "全部");
  // Only the word is looked up; the number is added afterwards, so one key serves all 128
  // channels.
  EXPECT_EQ(channel->itemText(128), "通道 128");
  auto* type = qobject_cast<QComboBox*>(dialog.Control(TYPE));
  EXPECT_EQ(type->itemText(3), "Alarm");
  EXPECT_EQ(type->itemText(1), "普通录像");
  // "%s %d" in the disk selector, "%s%d" in the list.
  EXPECT_EQ(qobject_cast<QComboBox*>(dialog.Control(DISK))->itemText(0), "硬盘 1");
  // One minute either side of the recording's start, so the search finds this single recording.
  set_search_window(dialog, recordings_start().addSecs(-60), recordings_start().addSecs(60));
  click(dialog, SEARCH);
  ASSERT_EQ(dialog.m_list->model()->rowCount(), 1);
  EXPECT_EQ(cell(dialog.m_list, 0, 1), "硬盘1");
}

TEST_F(TranslationTest, MessagesUseTheTranslatedTextAndCaption) {
  recording_image image;
  image.add(1, 0);
  drive_env drives{{image.save()}};
  CRecliftDlg dialog;
  // The window starts three days after the recording, so the search finds nothing and has to say
  // so.
  set_search_window(dialog, recordings_start().addDays(3), recordings_start().addDays(4));
  click(dialog, SEARCH);
  // Exactly one message is expected; the assertion also protects the access to element 0 below.
  ASSERT_EQ(messages_.shown().size(), 1u);
  EXPECT_EQ(messages_.shown()[0].caption, "消息");
  EXPECT_EQ(messages_.shown()[0].text, "没有录像。");
}

TEST_F(TranslationTest, TypeFilterComparesWithTheTranslatedEntryTexts) {
  recording_image image;
  image.add(1, 0);
  image.add(1, 0, 1, 5, /*record_type=*/1);  // an alarm recording
  drive_env drives{{image.save()}};
  CRecliftDlg dialog;
  // The hour holds both recordings, at 10:00 and 10:05, so only the type filter can tell them
  // apart.
  set_search_window(dialog, recordings_start(), recordings_start().addSecs(3600));
  auto* type = qobject_cast<QComboBox*>(dialog.Control(TYPE));
  type->setCurrentIndex(3);  // "Alarm", the translation of the alarm entry
  click(dialog, SEARCH);
  ASSERT_EQ(dialog.m_list->model()->rowCount(), 1);
  // The start time proves which recording passed: 10:05 is the alarm one. A filter that compared
  // the box's "Alarm" with the untranslated type text would have found none.
  EXPECT_EQ(cell(dialog.m_list, 0, 2), "2011-06-23 10:05:00");
  // Index 0 stands for all types, so the next search brings back both recordings.
  type->setCurrentIndex(0);
  click(dialog, SEARCH);
  EXPECT_EQ(dialog.m_list->model()->rowCount(), 2);
}

TEST(ShippedLanguageFileTest, TranslatesEveryKeyOfTheProgram) {
  // The list is kept by hand: a text added to the program is checked only once its key is added
  // here. Keys must match the program's texts character for character, placeholders such as %1
  // included. Literals that follow each other without a comma form one long key.
  const char* const keys[] = {
      "Reclift V%1",
      "Search",
      "Download",
      "Cancel",
      "Previous Page",
      "Next Page",
      "Select All",
      "...",
      "Disk Name:",
      "Start Time:",
      "End Time:",
      "File Path:",
      "Index",
      "Disk Name",
      "Start Time",
      "End Time",
      "Channel",
      "File Size",
      "All",
      "Disk",
      "全部录像",
      "普通录像",
      "卡号录像",
      "报警录像",
      "动检录像",
      "Message",
      "No record disk.",
      "Channel Error!",
      "Start time later than end Time,error!",
      "No record.",
      "Storage device is no space!",
      "Download Completely!",
      "IO Error!",
      "Downloading now, Exit?",
      "Select a folder",
      "System Prompt",
      "Load background image [FilePath] failed!",
      "Include recovered recordings",
      "Recovered recording",
      "MP4 copies",
      "Also write each recording whose stream FFmpeg recognises as an MP4 file beside it (remuxed, not "
      "re-encoded)",
      "Clock offset",
      "Clock offset error!",
      "Zone",
      "Time zone error!",
      "The time zone the recorder's clock was set to: a name such as Europe/Berlin, or an offset such as "
      "+08:00. "
      "With it the manifest and the report give each recording's start and end in UTC",
      "Case...",
      "Case details",
      "Case:",
      "Examiner:",
      "Notes:",
      "Recorder clock offset: +HH:MM:SS or -HH:MM:SS to add to the recorder's times, or the recorder's "
      "time and the real time at that moment joined by an equals sign (YYYY-MM-DD HH:MM:SS each)",
      "(gone)",
      "bytes",
      "sectors",
      "No permission to read:",
      "Missing drive:",
      "Cannot be read:",
      "Not a ZIZO disk:",
      "No drive was found.",
      "More drives:",
      "Run the program with access to the device (as root, or in the group that owns it, usually \"disk\").",
      "The chosen disk is no longer there. Disks found now:",
      "Recordings: at least %1, page %2",
      "Recordings: %1, page %2 of %3",
      "Read-only",
      "Writes to the disks allowed (--write)",
      "1 recording selected",
      "%1 recordings selected on 1 page",
      "%1 recordings selected on %2 pages",
      "%1 of %2 free",
      "%1, only %2 free: too little",
      "%1, free space unknown",
      "No record: a partition of the disk could not be mounted.",
      "Not a writable folder.",
      "The download has ended. Exit?",
      "Tick \"Include recovered recordings\" to add them.",
      "Suspect",
      "%1: partitions not mounted and suspect",
      "%1: a partition could not be mounted",
      "%1: suspect partition",
      "Copied into the folders %1",
      "%1 of %2 files, %3 of %4",
      "%1/s, %2 left",
      "Cancelled: %1 files whole, %2 left as .part, %3 not started",
      "report: %1, %2",
      "report not written: %1",
      "Map:",
      "Map...",
      "The map cannot be used."};
  const auto text = ini_load_file(RECLIFT_LANGUAGE_FILE);
  ASSERT_TRUE(text.has_value());
  for (const char* key : keys) {
    const auto value = ini_find_value(*text, "language", key);
    // Stops at the first missing key and names it, since the next line reads the value.
    ASSERT_TRUE(value.has_value()) << key;
    // A key with nothing after the equals sign counts as untranslated.
    EXPECT_FALSE(value->empty()) << key;
  }
}

// The texts the program's plain parts build for the window come through
// the language file too: the download summary, the partition problems and
// the clock offset's reason.
TEST(ShippedLanguageFileTest, TheCoresTextsForTheWindowAreTranslated) {
  SetLanguageFile(RECLIFT_LANGUAGE_FILE);
  // The core functions take the lookup as an argument and so need no knowledge of the window's
  // translation; the test passes the same lookup the dialog's side offers.
  auto translate = [](const std::string& key) { return Translate(key); };
  // A worker that was never started, so the summary has to be complete with all its counts at
  // zero.
  download_worker idle;
  const std::vector<std::string> summary = download_summary_lines(idle, "/cases/out", translate);
  ASSERT_GE(summary.size(), 3u);
  EXPECT_EQ(summary[0], "0 段录像中已复制 0 段，0 字节，复制到 /cases/out");
  EXPECT_EQ(summary[1], "已复制 0，已复制但可疑 0，不完整 0，失败 0，已取消 0");
  EXPECT_EQ(summary[2], "清单：reclift-manifest.csv");
  // Disks count from 0 in the code but from 1 in the text, so index 1 reads as disk 2, while the
  // partition number is shown unchanged. The flag chooses the sentence: true says the partition
  // could not be mounted, false that it is suspect, with the given reason at the end.
  EXPECT_EQ(partition_problem_text(1, {0, true, ""}, translate), "硬盘2 分区 0 无法挂载：无法列出其中的录像");
  EXPECT_EQ(partition_problem_text(0, {1, false, "why"}, translate), "硬盘1 分区 1 可疑：why");
  clock_offset offset;
  std::string error;
  // This text fits neither accepted form, so the error describes both of them.
  EXPECT_FALSE(parse_clock_offset("abc", &offset, &error, translate));
  EXPECT_EQ(error, "时钟偏差应为 +HH:MM:SS 或 -HH:MM:SS，或者用等号连接的录像机时间与真实时间");
  // The equals sign selects the form with two times, but 30 February does not exist. The error
  // then speaks of the two times only, not of the general form.
  EXPECT_FALSE(parse_clock_offset("2024-02-30 12:00:00=2024-03-01 12:00:00", &offset, &error, translate));
  EXPECT_EQ(error, "时钟偏差中的录像机时间与真实时间均应为 YYYY-MM-DD HH:MM:SS");
  SetLanguageFile("");
}

TEST(ToolkitTranslationsTest, FollowTheLanguageTheLanguageFileNames) {
  // Qt's own text for the button, read before any translator is loaded, as the value to compare
  // with before and after.
  const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
  temp_dir dir;
  std::ofstream(dir.file("zh.ini")) << "[locale]\nname=zh_CN\n[language]\nSearch=x\n";
  std::ofstream(dir.file("none.ini")) << "[language]\nSearch=x\n";
  std::ofstream(dir.file("unknown.ini")) << "[locale]\nname=xx_YY\n";
  {
    // The returned translator is in effect only while it lives. The inner block ends its life, and
    // the check after it expects the original text back.
    const auto translator = LoadToolkitTranslations(dir.file("zh.ini"));
    ASSERT_NE(translator, nullptr);
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes);
  }
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes);
  // Null is the answer in three cases: a file that names no language, one whose language Qt has no
  // translation for, and a file that does not exist.
  EXPECT_EQ(LoadToolkitTranslations(dir.file("none.ini")), nullptr);
  EXPECT_EQ(LoadToolkitTranslations(dir.file("unknown.ini")), nullptr);
  EXPECT_EQ(LoadToolkitTranslations(dir.file("missing.ini")), nullptr);
  // The shipped Chinese file names its language, and Qt translates it.
  EXPECT_NE(LoadToolkitTranslations(RECLIFT_LANGUAGE_FILE), nullptr);
}

TEST(TranslateWindowTextsTest, LeavesEditableFieldsAlone) {
  temp_dir dir;
  std::ofstream(dir.file("language.ini")) << "[language]\nCaption=Titel\nyes=ja\nfield=Feld\n";
  SetLanguageFile(dir.file("language.ini"));
  QWidget window;
  window.setWindowTitle("Caption");
  // The window is the parent of all three widgets and deletes them, so they are created with new
  // and never freed here.
  auto* b = new QPushButton("yes", &window);
  auto* editable = new QLineEdit("field", &window);
  auto* shown = new QLineEdit("field", &window);
  // The two line edits hold the same text and differ only in this flag, so it alone decides which
  // one is translated. What stands in an editable field may be the user's input and has to stay as
  // typed.
  shown->setReadOnly(true);
  TranslateWindowTexts(&window);
  EXPECT_EQ(window.windowTitle(), "Titel");
  EXPECT_EQ(b->text(), "ja");
  EXPECT_EQ(editable->text(), "field");
  EXPECT_EQ(shown->text(), "Feld");
  SetLanguageFile("");
}
}  // namespace
