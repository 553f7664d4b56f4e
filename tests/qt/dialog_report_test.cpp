// The examiner's side of the dialog: the clock-offset field gives the same
// manifest as the command line's --clock-offset, a bad value is refused, and
// every download ends with the report carrying the case details.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/disk_refresh.h"
#include "core/image_plan.h"
#include "core/manifest_reader.h"
#include "core/messages.h"
#include "core/rescue_map.h"
#include "core/search_request.h"
#include "core/sha256.h"
#include "dialog/case_dialog.h"
#include "dialog/folder_browser.h"
#include "dialog_fixture.h"
#include "drive_env.h"
#include "made_image.h"
#include "recording_image.h"
#include "run_command.h"
#include "skip_reason.h"

namespace fs = std::filesystem;

namespace {
using namespace control_id;

// Reads the whole file as raw bytes, so line ends stay as written and a hash over the result
// matches the file on disk. A file that cannot be opened gives an empty string, and two missing
// files would compare equal; callers therefore also look for expected text or parse the content.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces each occurrence from left to right. The search resumes behind the inserted text, so a
// replacement that contains the searched text is not expanded again. The searched text must not be
// empty, since an empty one is found at each position and the loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Recorder 12:00:00 was 11:50:30 real: the late recording ends after
// midnight on the recorder's clock and before it in real time.
const char PAIR_OFFSET[] = "2024-03-14 12:00:00=2024-03-14 11:50:30";

// Holds one image with two recordings and the dialog opened on it. A test usually calls
// open_and_select, fills in a field and clicks Download, then reads the message log and the files
// in the destination. Destinations are made inside the image's own temporary folder. Since image_
// is declared first it is destroyed last, after the dialog and the drive environment that use it.
class DialogReportTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    image_options o;
    o.size_bytes = 64ull << 20;
    o.cluster_sectors = 64;
    // Channel 1 records from 08:00:00 to 08:10:00. Channel 2 starts at 23:55:00 and runs 600
    // seconds, so it ends at 00:05:00 the next day; that is the recording whose dates show whether
    // a clock offset was applied.
    ASSERT_TRUE(image_.make("1 R dav 2024-03-14T08:00:00 600 300032\n2 A dav 2024-03-14T23:55:00 600 70000\n",
                            o, &error))
        << error;
  }
  // The hook is set through a free function and outlives the fixture. Clearing it keeps this
  // test's destination from answering Browse in a later test.
  void TearDown() override { SetFolderBrowserHook({}); }

  // The dialog on the image with every recording of the day checked and
  // dest as the destination.
  void open_and_select(const std::string& dest) {
    // The drive environment has to exist before the dialog searches, or the image would not be
    // among its disks.
    drives_ = std::make_unique<drive_env>(std::vector<std::string>{image_.path}, true);
    dialog_ = std::make_unique<CRecliftDlg>();
    dialog_->show();
    // A failed ASSERT in this helper returns from the helper, not from the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    set_search_window(*dialog_, QDateTime(QDate(2024, 3, 14), QTime(0, 0)),
                      QDateTime(QDate(2024, 3, 14), QTime(23, 59, 59)));
    click(*dialog_, SEARCH);
    // Select All ticks nothing without rows, so the search must have filled the list before the
    // click below.
    ASSERT_EQ(dialog_->m_list->model()->rowCount(), 2);
    SetFolderBrowserHook([dest](const QString&) { return QString::fromStdString(dest); });
    click(*dialog_, BROWSE);
    click(*dialog_, SELECT_ALL);
  }
  QLineEdit* offset_field() { return qobject_cast<QLineEdit*>(dialog_->Control(CLOCK_OFFSET)); }

  // Runs the command-line download over the same day and the same image as open_and_select, so
  // that both manifests describe the same recordings. The two variables are removed from the
  // child's environment, which leaves --drive as the one place it gets its disk from. Further
  // options in more go at the end, after the fixed ones.
  command_result cli_download(const std::string& dest, const std::string& offset,
                              const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {"env",
                                     "-u",
                                     "SEKTAL_DRIVES",
                                     "-u",
                                     "SEKTAL_READONLY",
                                     RECLIFT_CLI,
                                     "--read-only",
                                     "--drive",
                                     image_.path,
                                     "download",
                                     "--disk",
                                     "1",
                                     "--from",
                                     "2024-03-14 00:00:00",
                                     "--to",
                                     "2024-03-14 23:59:59",
                                     "--dest",
                                     dest,
                                     "--clock-offset",
                                     offset};
    argv.insert(argv.end(), more.begin(), more.end());
    return run_command(argv);
  }
  QLineEdit* zone_field() { return qobject_cast<QLineEdit*>(dialog_->Control(RECORDER_ZONE)); }

  made_image image_;
  message_log messages_;
  std::unique_ptr<drive_env> drives_;
  std::unique_ptr<CRecliftDlg> dialog_;
};
}  // namespace

// The same download is made twice, by the command line and by the dialog, each into its own
// folder, and the two manifests must agree byte for byte.
TEST_F(DialogReportTest, OffsetFieldGivesTheCommandLinesManifest) {
  const std::string by_cli = image_.dir.file("cli");
  ASSERT_EQ(cli_download(by_cli, PAIR_OFFSET).status, 0);
  const std::string by_dialog = image_.dir.file("dialog");
  open_and_select(by_dialog);
  // The blanks around the value check that the field is trimmed: the manifest must show the pair
  // directly between its commas.
  offset_field()->setText(QString(" ") + PAIR_OFFSET + " ");
  click(*dialog_, DOWNLOAD);
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_DOWNLOAD_COMPLETE});

  const std::string manifest = slurp(by_dialog + "/reclift-manifest.csv");
  // Destinations in the manifest begin with the folder of the run, so the command line's folder is
  // rewritten to the dialog's before comparing. The slash at the end keeps the replacement to
  // whole folder names.
  EXPECT_EQ(manifest, replaced(slurp(by_cli + "/reclift-manifest.csv"), by_cli + "/", by_dialog + "/"));
  // Calling rfind with position 0 tests the start of the text only. It also rules out that two
  // empty manifests were found equal above.
  EXPECT_EQ(manifest.rfind("destination,", 0), 0u) << manifest;
  // The offset is real time minus recorder time: 11:50:30 less 12:00:00 gives -00:09:30. The
  // manifest keeps the pair as entered beside it.
  EXPECT_NE(manifest.find(",-00:09:30," + std::string(PAIR_OFFSET) + ","), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(",2024-03-14 23:55:00,2024-03-15 00:05:00,"), std::string::npos) << manifest;
  // The recorder's 23:55:00 and 00:05:00, each less 9 minutes 30 seconds, give 23:45:30 and
  // 23:55:30. The end moves back over midnight, so its date changes too. Without a zone these are
  // the last columns of the line, hence the line break in the pattern.
  EXPECT_NE(manifest.find(",2024-03-14 23:45:30,2024-03-14 23:55:30\n"), std::string::npos) << manifest;
}

// The zone field beside the offset gives the command line's UTC instants.
TEST_F(DialogReportTest, ZoneFieldGivesTheCommandLinesUtcInstants) {
  const std::string by_cli = image_.dir.file("cli");
  // The offset and the zone are given together, because the UTC instants are worked out from the
  // corrected time and not from the recorder's own.
  ASSERT_EQ(cli_download(by_cli, PAIR_OFFSET, {"--recorder-zone", "America/New_York"}).status, 0);
  const std::string by_dialog = image_.dir.file("dialog");
  open_and_select(by_dialog);
  offset_field()->setText(PAIR_OFFSET);
  zone_field()->setText(" America/New_York ");
  click(*dialog_, DOWNLOAD);
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_DOWNLOAD_COMPLETE});
  const std::string manifest = slurp(by_dialog + "/reclift-manifest.csv");
  EXPECT_EQ(manifest, replaced(slurp(by_cli + "/reclift-manifest.csv"), by_cli + "/", by_dialog + "/"));
  EXPECT_NE(manifest.find(",America/New_York,"), std::string::npos) << manifest;
  // New York is on summer time on this date, four hours behind UTC. The corrected 23:45:30 and
  // 23:55:30 become 03:45:30 and 03:55:30 on the following day.
  EXPECT_NE(manifest.find(",2024-03-15T03:45:30Z,2024-03-15T03:55:30Z"), std::string::npos) << manifest;
  const std::string json = slurp(by_dialog + "/reclift-report.json");
  // The JSON report must name the same zone as the manifest, again without the blanks typed around
  // it.
  EXPECT_NE(json.find("\"recorder_zone\": \"America/New_York\""), std::string::npos);
}

TEST_F(DialogReportTest, AZoneTheDatabaseDoesNotKnowIsRefusedBeforeAnythingIsCopied) {
  const std::string dest = image_.dir.file("out");
  open_and_select(dest);
  zone_field()->setText("Nowhere/Land");
  click(*dialog_, DOWNLOAD);
  // This must stop the test on failure, because the lines below take element 0 of the log, which
  // does not exist when nothing was shown.
  ASSERT_EQ(messages_.texts(), std::vector<QString>{MSG_RECORDER_ZONE_ERROR});
  EXPECT_TRUE(messages_.shown()[0].detail.contains("Nowhere/Land"));
  // The reason is worded for the window, where no command-line option exists.
  EXPECT_FALSE(messages_.shown()[0].detail.contains("--recorder-zone"));
  EXPECT_FALSE(dialog_->m_bDownloading);
  // Even the destination folder must be absent, which shows that the zone is checked before the
  // download writes its first file or folder.
  EXPECT_FALSE(fs::exists(dest));
}

TEST_F(DialogReportTest, AMalformedOffsetIsRefusedBeforeAnythingIsCopied) {
  const std::string dest = image_.dir.file("out");
  open_and_select(dest);
  // Each value breaks a different rule: fields of one digit, no sign, a single time where a pair
  // is needed, and a pair whose first date, 30 February, does not exist. The valid forms used in
  // this file are a signed time such as "-00:09:30" and two times joined by an equals sign.
  for (const char* bad :
       {"+1:2", "00:10:00", "2024-03-14 12:00:00", "2024-02-30 12:00:00=2024-03-01 12:00:00"}) {
    SCOPED_TRACE(bad);
    // The same dialog serves all four values, so the log is emptied to let element 0 be the
    // message of the current one.
    messages_.clear();
    offset_field()->setText(bad);
    click(*dialog_, DOWNLOAD);
    ASSERT_EQ(messages_.texts(), std::vector<QString>{MSG_CLOCK_OFFSET_ERROR});
    EXPECT_EQ(messages_.shown()[0].icon, MessageIcon::Error);
    EXPECT_FALSE(messages_.shown()[0].detail.isEmpty()) << "the parser's reason";
    // A refused download must not leave the dialog in its downloading state, or the next value in
    // the loop could not be tried.
    EXPECT_FALSE(dialog_->m_bDownloading);
    EXPECT_FALSE(fs::exists(dest));
  }
}

// Search refuses it too, before showing results, in the window's words.
TEST_F(DialogReportTest, AMalformedOffsetIsRefusedAtSearchInTheWindowsWords) {
  // This has already run a successful search that left two rows. The zero rows expected in the
  // loop thus show that a refused search also clears the earlier results.
  open_and_select(image_.dir.file("out"));
  for (const char* bad : {"abc", "2024-02-30 12:00:00=2024-03-01 12:00:00"}) {
    SCOPED_TRACE(bad);
    messages_.clear();
    offset_field()->setText(bad);
    click(*dialog_, SEARCH);
    ASSERT_EQ(messages_.texts(), std::vector<QString>{MSG_CLOCK_OFFSET_ERROR});
    EXPECT_TRUE(messages_.shown()[0].detail.startsWith("The ")) << messages_.shown()[0].detail.toStdString();
    EXPECT_FALSE(messages_.shown()[0].detail.contains("--clock-offset"));
    EXPECT_EQ(dialog_->m_list->model()->rowCount(), 0);
  }
  messages_.clear();
  // A well-formed offset in the same dialog brings both rows back, so a refusal leaves nothing
  // behind that blocks later searches.
  offset_field()->setText("+00:01:00");
  click(*dialog_, SEARCH);
  EXPECT_TRUE(messages_.shown().empty());
  EXPECT_EQ(dialog_->m_list->model()->rowCount(), 2);
}

TEST_F(DialogReportTest, EveryDownloadEndsWithTheReportOfTheCaseDetails) {
  const std::string dest = image_.dir.file("out");
  open_and_select(dest);
  offset_field()->setText("-00:09:30");
  // The case dialog, filled in and confirmed as the examiner would.
  QTimer::singleShot(0, [] {
    auto* details = qobject_cast<CCaseDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(details, nullptr);
    // The three values are chosen for what they do to the report: markup that HTML must escape, an
    // apostrophe, and notes with a line break that JSON must escape.
    details->m_editCase->setText("<b>2024/117</b>");
    details->m_editExaminer->setText("Ann O'Neil");
    details->m_editNotes->setPlainText("seized 2024-03-20\nbag 4");
    details->accept();
  });
  click(*dialog_, CASE_DETAILS);
  // Accepting the case dialog copies the fields into m_case, from where the download below takes
  // them for its report.
  EXPECT_EQ(dialog_->m_case.examiner, "Ann O'Neil");
  click(*dialog_, DOWNLOAD);
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  ASSERT_EQ(messages_.texts(), std::vector<QString>{MSG_DOWNLOAD_COMPLETE});
  EXPECT_TRUE(messages_.shown()[0].detail.contains("report: reclift-report.html, reclift-report.json"))
      << messages_.shown()[0].detail.toStdString();

  // The hash is computed here from the manifest file itself, so the report's manifest_sha256 has
  // to match what is really on disk at the end.
  sha256_hash hash;
  const std::string manifest = slurp(dest + "/reclift-manifest.csv");
  hash.update(manifest.data(), manifest.size());
  // Python's JSON parser reads the report, which also shows that the file is valid JSON for a
  // reader other than this program. The notes are printed with repr, so their line break appears
  // as a backslash and an n and the expected output keeps one line for each value.
  const command_result facts = run_command(
      {"python3", "-c",
       "import json,sys; r=json.load(open(sys.argv[1])); c=r['case']; o=r['clock_offset']; "
       "print(c['case']); print(c['examiner']); print(repr(c['notes'])); print(o['offset']); "
       "print(r['manifest_sha256']); print(len(r['recordings'])); print(r['recordings'][1]['real_end'])",
       dest + "/reclift-report.json"});
  ASSERT_EQ(facts.status, 0) << facts.err;
  // The final line is the end of the second recording in real time: 00:05:00 on 15 March less 9
  // minutes 30 seconds is 23:55:30 on 14 March.
  EXPECT_EQ(facts.out, "<b>2024/117</b>\nAnn O'Neil\n'seized 2024-03-20\\nbag 4'\n-00:09:30\n" +
                           sha256_hash::hex(hash.finish()) + "\n2\n2024-03-14 23:55:30\n");
  const std::string page = slurp(dest + "/reclift-report.html");
  EXPECT_NE(page.find("&lt;b&gt;2024/117&lt;/b&gt;"), std::string::npos) << "the case name shows as text";
  // No partial file may remain beside the finished report.
  EXPECT_FALSE(fs::exists(dest + "/reclift-report.html.part"));
}

TEST_F(DialogReportTest, CancellingTheCaseDialogKeepsTheFields) {
  open_and_select(image_.dir.file("out"));
  // Setting m_case directly, without an earlier visit to the case dialog, shows that the dialog's
  // fields are filled from it when it opens.
  dialog_->m_case.case_name = "kept";
  QTimer::singleShot(0, [] {
    auto* details = qobject_cast<CCaseDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->m_editCase->text(), "kept");
    details->m_editCase->setText("changed");
    // Rejecting after a change is the point of the test: the edited text must be dropped with the
    // dialog and not reach m_case.
    details->reject();
  });
  click(*dialog_, CASE_DETAILS);
  EXPECT_EQ(dialog_->m_case.case_name, "kept");
}

// An image made by reclift-cli image whose map says a stretch of the
// channel 1 recording was never saved: with the map chosen in the Case
// dialog the search shows the same rows and the download copies that
// recording as a partial copy naming the hole.
TEST_F(DialogReportTest, AMapChosenInTheCaseDialogGivesPartialCopies) {
  // The image command is given no name for its map; the test finds it beside the image, with
  // ".map" added to the image's name.
  const std::string image = image_.dir.file("out.img"), map_file = image + ".map";
  const command_result made = run_command({"env", "-u", "SEKTAL_DRIVES", "-u", "SEKTAL_READONLY", RECLIFT_CLI,
                                           "--drive", image_.path, "image", "--disk", "1", "--to", image});
  ASSERT_EQ(made.status, 0) << made.err;
  // From here on the drive is the copy, not the image it was made from, because the map describes
  // the copy. The disks must be refreshed afterwards so that every_recording looks at the new
  // drive.
  drives_ = std::make_unique<drive_env>(std::vector<std::string>{image}, true);
  refresh_disks();
  uint64_t stream_start = 0;
  // Channels are counted from 0 here, so this is channel 1. The position of its first run is where
  // its stream begins on the disk.
  for (const recording_entry& e : every_recording(0))
    if (e.channel == 0) stream_start = recording_byte_runs(e).at(0).pos;
  // Zero is the starting value and means that no recording of channel 1 was found; the hole would
  // then be placed at the wrong spot.
  ASSERT_GT(stream_start, 0u);
  rescue_map map;
  std::string error;
  ASSERT_TRUE(read_rescue_map(map_file, &map, &error)) << error;
  // The hole covers 4096 bytes starting 65536 bytes into the stream. The recording has 300032
  // bytes, so the hole lies inside it, with saved data on both sides.
  map.set(stream_start + 65536, 4096, rescue_status::untried);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the dialog reads the map.
  std::ofstream(map_file, std::ios::trunc) << map.text("test", 0, 4);

  dialog_ = std::make_unique<CRecliftDlg>();
  dialog_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
  set_search_window(*dialog_, QDateTime(QDate(2024, 3, 14), QTime(0, 0)),
                    QDateTime(QDate(2024, 3, 14), QTime(23, 59, 59)));
  click(*dialog_, SEARCH);
  ASSERT_EQ(dialog_->m_list->model()->rowCount(), 2);
  QTimer::singleShot(0, [map_file] {
    auto* details = qobject_cast<CCaseDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(details, nullptr);
    // The map button can be used at this point because the search above has found a disk to which
    // a map can belong.
    EXPECT_TRUE(details->m_btnMap->isEnabled());
    details->m_editMap->setText(QString::fromStdString(map_file));
    details->accept();
  });
  click(*dialog_, CASE_DETAILS);
  // An empty log means that the map was read and accepted; one that cannot be read gives
  // MSG_MAP_ERROR, as the next test shows.
  EXPECT_TRUE(messages_.shown().empty());
  click(*dialog_, SEARCH);
  ASSERT_EQ(dialog_->m_list->model()->rowCount(), 2);
  const std::string dest = image_.dir.file("dest");
  SetFolderBrowserHook([dest](const QString&) { return QString::fromStdString(dest); });
  click(*dialog_, BROWSE);
  click(*dialog_, SELECT_ALL);
  click(*dialog_, DOWNLOAD);
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  const std::string manifest = slurp(dest + "/reclift-manifest.csv");
  EXPECT_NE(manifest.find("partial"), std::string::npos) << manifest;
  // The manifest counts the hole from the start of the recording, not of the disk, and includes
  // the last byte: 65536 + 4096 - 1 is 69631.
  EXPECT_NE(manifest.find("65536-69631"), std::string::npos) << manifest;
}

TEST_F(DialogReportTest, AMapThatCannotBeReadIsSaidAndNotKept) {
  // The search and the selection are made first, so the dialog has a disk when the map is entered.
  open_and_select(image_.dir.file("out"));
  std::ofstream(image_.dir.file("bad.map")) << "not a map\n";
  QTimer::singleShot(0, [this] {
    auto* details = qobject_cast<CCaseDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(details, nullptr);
    details->m_editMap->setText(QString::fromStdString(image_.dir.file("bad.map")));
    details->accept();
  });
  click(*dialog_, CASE_DETAILS);
  // The case dialog itself closes normally. The error is raised while the click is still being
  // handled, so the log can be read right after it.
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_MAP_ERROR});
  // A refused map must leave no entry behind, or a later download would work with a map that holds
  // nothing usable.
  EXPECT_TRUE(dialog_->m_driveMaps.empty());
}

namespace {
// An image whose channel 1 holds an MPEG-TS test pattern made by ffmpeg and
// channel 2 random bytes; false with *error when it cannot be made.
bool make_pattern_and_noise(made_image& image, std::string* error) {
  const std::string pattern = image.dir.file("pattern.ts");
  // Ten seconds of 320 by 240 pixels at ten frames a second. The preview test relies on this size
  // when it expects a frame of half the width and height.
  if (run_command({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=10",
                   "-t", "10", "-c:v", "mpeg4", "-f", "mpegts", pattern})
          .status != 0) {
    *error = "ffmpeg made no test pattern";
    return false;
  }
  std::string noise(200000, '\0');
  uint32_t x = 21;
  // A linear congruential generator with a fixed start value, so each run gets the same bytes. The
  // unsigned arithmetic wraps at 32 bits, and the top eight bits are taken because the low bits of
  // such a generator repeat quickly. The first step from 21 gives 1698996010, whose top byte is
  // 101.
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  std::ofstream(image.dir.file("random.bin"), std::ios::binary) << noise;
  image_options o;
  o.size_bytes = 64ull << 20;
  o.cluster_sectors = 64;
  // The optional last field of a recording names the file that supplies its bytes. The size in
  // front of it is taken from the pattern file, since the encoder decides how long that becomes;
  // the noise has the fixed 200000 bytes made above.
  return image.make("1 R dav 2024-03-14T08:00:00 10 " + std::to_string(fs::file_size(pattern)) + " " +
                        pattern + "\n2 A dav 2024-03-14T09:00:00 20 200000 " + image.dir.file("random.bin") +
                        "\n",
                    o, error);
}
}  // namespace

// The demo's payload (an ffmpeg test pattern as MPEG-TS) on channel 1 and
// random bytes on channel 2: hovering the first row gives its first frame
// as tooltip, the second row none.
TEST(DialogPreviewTest, ARowOfAPlayableRecordingShowsItsFirstFrame) {
#ifndef RECLIFT_HAVE_FFMPEG
  GTEST_SKIP() << needs_package("libavformat-dev", "built without FFmpeg");
#endif
  // The library and the program are separate needs: the dialog decodes with the library it was
  // built with, while the test pattern is made by running the ffmpeg program.
  if (run_command({"ffmpeg", "-version"}).status != 0)
    GTEST_SKIP() << needs_package("ffmpeg", "ffmpeg is not installed");
  made_image image;
  std::string error;
  ASSERT_TRUE(make_pattern_and_noise(image, &error)) << error;
  message_log messages;
  drive_env drives({image.path}, true);
  CRecliftDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  set_search_window(dialog, QDateTime(QDate(2024, 3, 14), QTime(0, 0)),
                    QDateTime(QDate(2024, 3, 14), QTime(23, 59)));
  click(dialog, SEARCH);
  ASSERT_EQ(dialog.m_list->model()->rowCount(), 2);

  // The tooltip request as the pointer resting on each row sends it.
  auto hover = [&](int row) {
    const QPoint at = dialog.m_list->visualRect(dialog.m_list->model()->index(row, 0)).center();
    QHelpEvent event(QEvent::ToolTip, at, dialog.m_list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(dialog.m_list->viewport(), &event);
    return cell_tip(dialog.m_list, row, 2);
  };
  // This must come before the first hover, since the hover is what has the frame decoded.
  EXPECT_TRUE(cell_tip(dialog.m_list, 0, 0).isEmpty()) << "made only when asked for";
  const QString tip = hover(0);
  const QString prefix = "<img src=\"data:image/png;base64,";
  ASSERT_TRUE(tip.startsWith(prefix)) << tip.left(80).toStdString();
  QImage frame;
  // The picture is embedded in the tip as base64 text. Cutting off the prefix and the last two
  // characters, which close the tag, leaves just the encoded PNG.
  ASSERT_TRUE(
      frame.loadFromData(QByteArray::fromBase64(tip.mid(prefix.size()).chopped(2).toLatin1()), "PNG"));
  // The 320 by 240 pattern is shown at half size, with its proportions kept.
  EXPECT_EQ(frame.width(), 160);
  EXPECT_EQ(frame.height(), 120);
  // The two start at the opposite ends of the grey scale, so the first pixel sets both. A frame of
  // one colour ends with a difference of 0 and fails the check below, which catches a picture that
  // decodes but is blank.
  int darkest = 255, brightest = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      const int v = qGray(frame.pixel(x, y));
      darkest = std::min(darkest, v);
      brightest = std::max(brightest, v);
    }
  EXPECT_GT(brightest - darkest, 100) << "the test pattern runs from dark to bright";
  EXPECT_TRUE(hover(1).isEmpty()) << "random bytes are not playable: no tooltip";
  // Failing to make a preview for the second row is not an error for the user: no message may
  // appear.
  EXPECT_TRUE(messages.shown().empty());
}

// "MP4 copies" in the case dialog makes the same playable copies as the command line's
// --playable: the same manifest, and the recording FFmpeg does not
// recognise named in "IO Error!".
TEST(DialogPlayableTest, TheMp4OptionGivesTheCommandLinesPlayableManifest) {
#ifndef RECLIFT_HAVE_FFMPEG
  GTEST_SKIP() << needs_package("libavformat-dev", "built without FFmpeg");
#endif
  if (run_command({"ffmpeg", "-version"}).status != 0)
    GTEST_SKIP() << needs_package("ffmpeg", "ffmpeg is not installed");
  made_image image;
  std::string error;
  ASSERT_TRUE(make_pattern_and_noise(image, &error)) << error;
  const std::string by_cli = image.dir.file("cli"), by_dialog = image.dir.file("dialog");
  // Exit status 1 is the expected result here. The random bytes cannot be turned into an MP4, and
  // the command reports that although the other recording succeeds.
  ASSERT_EQ(run_command({"env", "-u", "SEKTAL_DRIVES", "-u", "SEKTAL_READONLY", RECLIFT_CLI, "--read-only",
                         "--drive", image.path, "download", "--disk", "1", "--from", "2024-03-14 00:00:00",
                         "--to", "2024-03-14 23:59:59", "--dest", by_cli, "--playable"})
                .status,
            1)
      << "the random bytes get no MP4";

  message_log messages;
  drive_env drives({image.path}, true);
  CRecliftDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  set_search_window(dialog, QDateTime(QDate(2024, 3, 14), QTime(0, 0)),
                    QDateTime(QDate(2024, 3, 14), QTime(23, 59, 59)));
  click(dialog, SEARCH);
  ASSERT_EQ(dialog.m_list->model()->rowCount(), 2);
  SetFolderBrowserHook([by_dialog](const QString&) { return QString::fromStdString(by_dialog); });
  click(dialog, BROWSE);
  // There is no fixture to clear the hook after this test, so it is cleared as soon as Browse has
  // used it.
  SetFolderBrowserHook({});
  click(dialog, SELECT_ALL);
  // Ticked in the case dialog, as the examiner would.
  QTimer::singleShot(0, [] {
    auto* details = qobject_cast<CCaseDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(details, nullptr);
    // The box can be ticked only in a build with FFmpeg, which the skip at the top of the test
    // ensures.
    ASSERT_TRUE(details->m_chkPlayable->isEnabled());
    EXPECT_FALSE(details->m_chkPlayable->isChecked()) << "off until asked for";
    details->m_chkPlayable->setChecked(true);
    details->accept();
  });
  click(dialog, CASE_DETAILS);
  // Accepting the case dialog hands the choice to the main dialog, which must hold it before
  // Download is clicked.
  EXPECT_TRUE(dialog.m_bPlayable);
  click(dialog, DOWNLOAD);
  ASSERT_TRUE(wait_for_download_end(dialog));

  // The manifests include the outcome of the playable copies, so being equal means that both ways
  // agree on the failed one as well.
  EXPECT_EQ(slurp(by_dialog + "/reclift-manifest.csv"),
            replaced(slurp(by_cli + "/reclift-manifest.csv"), by_cli + "/", by_dialog + "/"));
  // One recording without a playable copy is enough to end the download with the error message
  // instead of the one for completion.
  ASSERT_EQ(messages.texts(), std::vector<QString>{MSG_IO_ERROR});
  manifest_contents m;
  ASSERT_TRUE(parse_manifest(slurp(by_dialog + "/reclift-manifest.csv"), &m, &error)) << error;
  ASSERT_EQ(m.rows.size(), 2u);
  // Row 0 is the pattern on channel 1 and row 1 the noise on channel 2.
  EXPECT_EQ(m.rows[0].at("playable_status"), "ok");
  // The file name is taken from the manifest, so the test does not depend on how copies are named;
  // the message must use the same name.
  const std::string noise = fs::path(m.rows[1].at("destination")).filename().string();
  EXPECT_TRUE(messages.shown()[0].detail.contains(
      QString::fromStdString("not made: Playable copy of " + noise + ": not playable")))
      << messages.shown()[0].detail.toStdString();
}
