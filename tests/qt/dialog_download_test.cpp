// Downloading through the dialog from an image file into a temporary
// folder: files and bytes, progress, the end messages, Cancel, closing
// during a download and the free-space check.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/free_space.h"
#include "core/messages.h"
#include "core/report_model.h"
#include "dialog/folder_browser.h"
#include "core/sha256.h"
#include "dialog_fixture.h"
#include "manifest_reader.h"
#include "drive_env.h"
#include "recording_image.h"
#include "skip_reason.h"

namespace fs = std::filesystem;

namespace {
using namespace control_id;

// The core's adapter calls, slowed down or failing where a test says so.
struct io_faults {
  // The delays are atomic because the copy reads them on its worker while the test thread may set
  // them.
  static inline std::atomic<int> read_delay_ms{0};
  static inline std::atomic<int> close_delay_ms{0};
  // A plain string without a lock: set it before the click that starts a copy and leave it alone
  // until the copy has ended. Empty means that no path fails.
  static inline std::string failing_name;  // fopen of a path ending so fails
};

file_rec* faulty_fopen(const char* path, const char* mode) {
  const std::string p = path;
  const std::string& bad = io_faults::failing_name;
  // Compares the end of the path with the name. The length test comes first because the
  // subtraction would wrap round for a shorter path. With a path of 40 characters and a name of
  // 10, the comparison starts at 30. A path that goes on after the name, as with ".part" added,
  // does not match.
  if (!bad.empty() && p.size() >= bad.size() && p.compare(p.size() - bad.size(), bad.size(), bad) == 0)
    return nullptr;
  return core_adapter_io().fopen(path, mode);
}
size_t slow_fread(void* buffer, size_t size, size_t count, file_rec* stream) {
  // The pause comes before every read, so the total delay grows with the number of reads and a
  // longer recording gives a test more time to act. A delay of zero passes straight on.
  std::this_thread::sleep_for(std::chrono::milliseconds(io_faults::read_delay_ms.load()));
  return core_adapter_io().fread(buffer, size, count, stream);
}
int slow_fclose(file_rec* stream) {
  // Holds a file open a little longer after its last byte, which leaves the dialog's timer time to
  // run before the copy ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(io_faults::close_delay_ms.load()));
  return core_adapter_io().fclose(stream);
}

const adapter_io& test_io() {
  // Starts from the core's own table and replaces only what the tests steer. It is static because
  // the dialog is given a pointer to it, which must stay valid for as long as a download can run.
  static const adapter_io io = [] {
    adapter_io v = core_adapter_io();
    v.fopen = faulty_fopen;
    v.fread = slow_fread;
    v.fclose = slow_fclose;
    v.fmap = nullptr;  // every byte through the slowed fread
    return v;
  }();
  return io;
}

std::vector<uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that does not open gives an empty vector, so a missing copy shows up as a mismatch
  // against a recording that has bytes.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Set by the test before the click on DOWNLOAD; the function below hands it out for whatever
// folder is asked about.
uint64_t free_bytes_answer = 0;
bool fake_free_space(const std::string&, free_space* space) {
  space->free_bytes = free_bytes_answer;
  space->total_bytes = free_bytes_answer;
  // Must agree with the block size the test passes to space_needed, or the limit it works out
  // would be off.
  space->block_bytes = 4096;
  return true;
}

class DownloadTest : public testing::Test {
 protected:
  // The delays, the failing name, the browser hook and the free-space source are shared by the
  // whole process. Without this reset they would carry over into the next test. It runs while the
  // fixture's dialog still exists.
  void TearDown() override {
    io_faults::read_delay_ms = 0;
    io_faults::close_delay_ms = 0;
    io_faults::failing_name.clear();
    SetFolderBrowserHook({});
    set_free_space_source(nullptr);
  }

  // Opens the dialog on the image, searches the recording day, and points
  // the destination at dest (through the folder browser).
  void open_and_search(const std::string& dest) {
    // Tests add their recordings before they call this, since the path for the drive is taken from
    // the image here.
    drives_ = std::make_unique<drive_env>(std::vector<std::string>{image_.save()});
    dialog_ = std::make_unique<CRecliftDlg>();
    // Set before any download can start, so that every copy in these tests goes through the table
    // above.
    dialog_->m_pDownloadIo = &test_io();
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    set_search_window(*dialog_, QDateTime(recordings_start().date(), QTime(0, 0)),
                      QDateTime(recordings_start().date(), QTime(23, 59, 59)));
    click(*dialog_, SEARCH);
    // Every recording must be listed, because the tests use a row number as the recording's number
    // in the image.
    ASSERT_EQ(static_cast<size_t>(dialog_->m_list->model()->rowCount()), image_.recordings().size());
    // Captures the folder by value, since the hook outlives this call and stays in place until it
    // is replaced or TearDown clears it.
    SetFolderBrowserHook([dest](const QString&) { return QString::fromStdString(dest); });
    click(*dialog_, BROWSE);
  }
  const char* name(int row) { return dialog_->m_results->Entry(static_cast<size_t>(row)).entry.result.name; }
  // Builds the path where a finished copy is expected: disk and partition, then day, then channel,
  // then the recording's own name. The channel folder counts from one, so a recording added with
  // channel 4 is looked for in "005".
  fs::path copied(const std::string& dest, const char* channel, int row) {
    return fs::path(dest) / "Disk00_Part00" / "2011-06-23" / channel / name(row);
  }
  bool enabled(int id) { return dialog_->Control(id)->isEnabled(); }

  // As the dialog is declared last it is destroyed first, before the drives, the log, the folder
  // and the image it works with.
  recording_image image_;
  temp_dir out_;
  message_log messages_;
  std::unique_ptr<drive_env> drives_;
  std::unique_ptr<CRecliftDlg> dialog_;
};

TEST_F(DownloadTest, CopiesTheCheckedRecordingsByteExact) {
  // Gives rows 0 and 1 on the first channel; the next call adds row 2 on the fifth.
  image_.add(2, 0, 3);
  image_.add(1, 4, 40, 30);  // 40 clusters: more than one 1 MiB block
  const std::string dest = out_.file("Video");
  open_and_search(dest);
  EXPECT_EQ(dialog_->m_strPath, QString::fromStdString(dest));
  // Row 1 stays unchecked between two checked ones, so a copy that ran through the rows without
  // looking at the marks would be noticed.
  check_rows(*dialog_, {0, 2});

  auto* progress = qobject_cast<QProgressBar*>(dialog_->Control(PROGRESS));
  std::vector<int> shown;
  // Connected before the click, so the first change of the bar is recorded too.
  QObject::connect(progress, &QProgressBar::valueChanged, [&](int v) { shown.push_back(v); });
  io_faults::close_delay_ms = 60;  // lets the timer show the last percentage
  click(*dialog_, DOWNLOAD);
  EXPECT_TRUE(dialog_->m_bDownloading);
  // The copy is still running here, as the click does not wait for it. Everything that could
  // change the list or the selection must be locked meanwhile, and only Cancel stays open.
  for (int id : {DOWNLOAD, SEARCH, SELECT_ALL, PREV_PAGE, NEXT_PAGE}) EXPECT_FALSE(enabled(id)) << id;
  EXPECT_FALSE(dialog_->m_list->isEnabled());
  EXPECT_TRUE(enabled(CANCEL));
  EXPECT_EQ(dialog_->m_list->palette().color(QPalette::Text),
            ColorFromRef(dialog_->m_listColors.text_downloading));

  ASSERT_TRUE(wait_for_download_end(*dialog_));
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_DOWNLOAD_COMPLETE});
  EXPECT_EQ(messages_.shown()[0].icon, MessageIcon::Information);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), 100);
  // The last value recorded is the reset to zero after the end, so it is left out of the order
  // check. A run of 10, 55, 100, 0 passes because 10, 55, 100 is sorted.
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end() - 1));
  EXPECT_EQ(progress->value(), 0);

  EXPECT_EQ(file_bytes(copied(dest, "001", 0)), image_.stream_of(0));
  EXPECT_EQ(file_bytes(copied(dest, "005", 2)), image_.stream_of(2));
  EXPECT_FALSE(fs::exists(copied(dest, "001", 1)));
  EXPECT_EQ(dialog_->CopiedBytes(), image_.stream_bytes(0) + image_.stream_bytes(2));

  // The same manifest as the command line's, with the SHA-256 of each file.
  const std::vector<manifest_row> rows = manifest_rows(dest + "/reclift-manifest.csv");
  ASSERT_EQ(rows.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // The second manifest row belongs to recording 2, since recording 1 was not checked.
    const size_t recording = i == 0 ? 0 : 2;
    const std::vector<uint8_t> bytes = image_.stream_of(recording);
    sha256_hash sha;
    sha.update(bytes.data(), bytes.size());
    // The hash is worked out from the image's own data, not from the copied file, so a wrong copy
    // with a matching hash of itself would still fail.
    EXPECT_EQ(rows[i].at("sha256"), sha256_hash::hex(sha.finish())) << i;
    EXPECT_EQ(rows[i].at("status"), "ok");
    EXPECT_EQ(rows[i].at("bytes"), std::to_string(bytes.size()));
  }
  // The end message says what was copied where.
  const QString summary = messages_.shown()[0].detail;
  EXPECT_TRUE(summary.startsWith(QString::fromStdString(
      "2 of 2 recordings copied, " + std::to_string(image_.stream_bytes(0) + image_.stream_bytes(2)) +
      " bytes, to " + dest)))
      << summary.toStdString();
  EXPECT_TRUE(summary.contains("manifest: reclift-manifest.csv"));

  EXPECT_TRUE(enabled(DOWNLOAD));
  EXPECT_TRUE(enabled(SEARCH));
  EXPECT_TRUE(enabled(LIST));
  EXPECT_FALSE(enabled(CANCEL));
  // The text colour must return from its downloading value, not just the enabled state.
  EXPECT_EQ(dialog_->m_list->palette().color(QPalette::Text), ColorFromRef(dialog_->m_listColors.text));
}

TEST_F(DownloadTest, DestinationWithTrailingSlashGetsNoDoubleSlash) {
  image_.add(1, 0);
  const std::string dest = out_.path() + "/";
  open_and_search(dest);
  check_rows(*dialog_, {0});
  click(*dialog_, DOWNLOAD);
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_DOWNLOAD_COMPLETE});
  // Looked up through the path without the slash, which must lead to the same file.
  EXPECT_EQ(file_bytes(copied(out_.path(), "001", 0)), image_.stream_of(0));
}

TEST_F(DownloadTest, BrowseAsksWithItsTitleAndCancelKeepsThePath) {
  image_.add(1, 0);
  open_and_search(out_.path());
  QString title;
  // Replaces the hook that open_and_search left in place. An empty string stands for a cancelled
  // folder choice, and the path chosen earlier must survive it.
  SetFolderBrowserHook([&](const QString& t) {
    title = t;
    return QString();
  });
  click(*dialog_, BROWSE);
  EXPECT_EQ(title, "Select a folder");
  EXPECT_EQ(dialog_->m_strPath, QString::fromStdString(out_.path()));
}

TEST_F(DownloadTest, ARecordingThatDoesNotOpenEndsInIoError) {
  image_.add(2, 0);
  open_and_search(out_.path());
  // Can only be set now, because the name comes from the search results.
  io_faults::failing_name = name(1);
  click(*dialog_, SELECT_ALL);
  click(*dialog_, DOWNLOAD);
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_IO_ERROR});
  EXPECT_EQ(messages_.shown()[0].icon, MessageIcon::Error);
  // The failure of one recording must leave the copy of the other complete.
  EXPECT_EQ(file_bytes(copied(out_.path(), "001", 0)), image_.stream_of(0));
  EXPECT_FALSE(fs::exists(copied(out_.path(), "001", 1)));
  // The summary names the recording that failed and why.
  EXPECT_TRUE(messages_.shown()[0].detail.contains(
      QString::fromStdString(std::string("failed: ") + name(1) + ": recording does not open")))
      << messages_.shown()[0].detail.toStdString();
}

TEST_F(DownloadTest, CancelStopsInsideARecordingWithoutAMessage) {
  image_.add(1, 0);
  // 96 clusters of 32 KiB make the 3 MiB, which spreads the copy over enough slowed reads to be
  // cut in the middle.
  image_.add(1, 0, 96, 10);  // 3 MiB
  open_and_search(out_.path());
  click(*dialog_, SELECT_ALL);
  io_faults::read_delay_ms = 40;
  click(*dialog_, DOWNLOAD);
  const uint64_t first = image_.stream_bytes(0);
  // Once more bytes are copied than the first recording holds, the copy must be inside the second
  // one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->CopiedBytes() > first; }, 20000));
  click(*dialog_, CANCEL);
  // Checked straight after the click: Cancel has to stop the worker before it returns.
  EXPECT_FALSE(dialog_->WorkerRunning());
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  EXPECT_TRUE(messages_.shown().empty());
  EXPECT_EQ(file_bytes(copied(out_.path(), "001", 0)), image_.stream_of(0));
  EXPECT_FALSE(fs::exists(copied(out_.path(), "001", 1))) << "a cut copy has no final name";
  // What was copied stays under the .part name. Its size must lie strictly between nothing and the
  // whole recording, which shows that the cut fell inside the file.
  const uint64_t partial = fs::file_size(copied(out_.path(), "001", 1).string() + ".part");
  EXPECT_GT(partial, 0u);
  EXPECT_LT(partial, image_.stream_bytes(1));
  EXPECT_TRUE(enabled(DOWNLOAD));
  EXPECT_TRUE(enabled(SEARCH));
  EXPECT_FALSE(enabled(CANCEL));
  EXPECT_TRUE(dialog_->m_strDownloadSummary.startsWith("1 of 2 recordings copied"));
  // The byte count in the summary must be the size of the partial file as found on disk.
  EXPECT_TRUE(dialog_->m_strDownloadSummary.contains(
      QString::fromStdString(std::string("cancelled: ") + name(1) + "; " + std::to_string(partial) +
                             " bytes kept as " + name(1) + ".part")))
      << dialog_->m_strDownloadSummary.toStdString();
}

TEST_F(DownloadTest, ClosingDuringADownloadAndAnsweringNoGoesOn) {
  image_.add(1, 0, 64);
  open_and_search(out_.path());
  check_rows(*dialog_, {0});
  io_faults::read_delay_ms = 30;
  click(*dialog_, DOWNLOAD);
  // The answer is queued before close(), which asks its question before it returns.
  messages_.answer_next(MessageAnswer::No);
  dialog_->close();
  ASSERT_EQ(messages_.texts(), std::vector<QString>{MSG_EXIT_WHILE_DOWNLOADING});
  EXPECT_EQ(messages_.shown()[0].icon, MessageIcon::Question);
  EXPECT_EQ(messages_.shown()[0].buttons, MessageButtons::YesNo);
  EXPECT_TRUE(dialog_->isVisible());
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  // The end is reported after the question, so it is the last message and not the only one.
  EXPECT_EQ(messages_.texts().back(), MSG_DOWNLOAD_COMPLETE);
  EXPECT_EQ(file_bytes(copied(out_.path(), "001", 0)), image_.stream_of(0));
}

TEST_F(DownloadTest, ClosingDuringADownloadAndAnsweringYesStopsAndCloses) {
  image_.add(1, 0, 96);
  open_and_search(out_.path());
  check_rows(*dialog_, {0});
  io_faults::read_delay_ms = 40;
  click(*dialog_, DOWNLOAD);
  messages_.answer_next(MessageAnswer::Yes);
  dialog_->close();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog_->WorkerRunning());
  // Gives a late timer tick the chance to report an end; the next check requires that only the
  // question was ever shown.
  QTest::qWait(50);
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_EXIT_WHILE_DOWNLOADING});
  EXPECT_FALSE(fs::exists(copied(out_.path(), "001", 0)));
}

// The question stays open while the copy ends underneath it: the end is
// reported once, after the answer, and a Yes then simply closes.
class ExitQuestionTest : public DownloadTest {
 protected:
  // The order of the boxes when the operator answers only after the end.
  std::vector<QString> close_and_answer_late(MessageAnswer answer) {
    image_.add(1, 0, 8);
    open_and_search(out_.path());
    check_rows(*dialog_, {0});
    // Slows the copy so that it is still running when close() asks.
    io_faults::read_delay_ms = 30;
    std::vector<QString> order;
    // Takes the place of the message log for this call, because the answer has to be held back
    // until the worker has ended.
    SetMessageHook([&](const MessageRequest& r) {
      order.push_back(r.text);
      // Only the question waits; other boxes are noted and answered at once.
      if (r.buttons != MessageButtons::YesNo) return MessageAnswer::Ok;
      // The wait keeps handling events, so the dialog's timer goes on ticking while the question
      // is open. EXPECT is used because ASSERT cannot return from a lambda that gives back a
      // value.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->WorkerRunning(); }, 20000));
      QTest::qWait(20);  // timer ticks while the question is open
      return answer;
    });
    click(*dialog_, DOWNLOAD);
    dialog_->close();
    // The hook refers to the local list, so it is removed before that list goes out of scope.
    SetMessageHook({});
    EXPECT_TRUE(fs::exists(copied(out_.path(), "001", 0)));
    return order;
  }
};

TEST_F(ExitQuestionTest, NoAfterTheEndReportsTheEndOnce) {
  // The end message must follow the question and appear once, even though the copy ended while the
  // question was still open.
  EXPECT_EQ(close_and_answer_late(MessageAnswer::No),
            (std::vector<QString>{MSG_EXIT_WHILE_DOWNLOADING, MSG_DOWNLOAD_COMPLETE}));
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_FALSE(dialog_->m_bDownloading);
}

TEST_F(ExitQuestionTest, YesAfterTheEndCloses) {
  EXPECT_EQ(close_and_answer_late(MessageAnswer::Yes), std::vector<QString>{MSG_EXIT_WHILE_DOWNLOADING});
  EXPECT_FALSE(dialog_->isVisible());
}

TEST_F(DownloadTest, ADestinationThatRefusesFilesIsNotWritableRatherThanFull) {
  image_.add(1, 0);
  // Files cannot be created in /proc even by root, so the test does not depend on who runs it.
  open_and_search("/proc");
  check_rows(*dialog_, {0});
  click(*dialog_, DOWNLOAD);
  ASSERT_EQ(messages_.texts(), std::vector<QString>{MSG_IO_ERROR});
  EXPECT_TRUE(messages_.shown()[0].detail.startsWith("not a writable folder: /proc"))
      << messages_.shown()[0].detail.toStdString();
  EXPECT_FALSE(dialog_->m_bDownloading);
}

TEST_F(DownloadTest, NothingCheckedDownloadsNothing) {
  image_.add(1, 0);
  open_and_search(out_.path());
  EXPECT_FALSE(enabled(DOWNLOAD));
  // The button is disabled, so the handler is called directly to show that it also refuses an
  // empty selection by itself.
  dialog_->OnDownload();
  EXPECT_FALSE(dialog_->m_bDownloading);
  EXPECT_FALSE(fs::exists(fs::path(out_.path()) / "Disk00_Part00"));
}

TEST_F(DownloadTest, SelectionMustFitTheFreeSpace) {
  image_.add(1, 0);
  open_and_search(out_.path());
  check_rows(*dialog_, {0});
  set_free_space_source(fake_free_space);
  std::vector<const held_entry*> checked{&dialog_->m_results->Entry(0)};
  // One byte less than needed must be refused. The second half of the test gives exactly the
  // needed amount, which must be enough, so the two runs fix the limit from both sides.
  free_bytes_answer = space_needed(checked, 4096) - 1;
  click(*dialog_, DOWNLOAD);
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_NO_SPACE});
  EXPECT_EQ(messages_.shown()[0].icon, MessageIcon::Error);
  EXPECT_FALSE(dialog_->m_bDownloading);
  // The check comes before anything is written, so a refused download leaves no folder behind.
  EXPECT_FALSE(fs::exists(fs::path(out_.path()) / "Disk00_Part00"));

  messages_.clear();
  free_bytes_answer = space_needed(checked, 4096);
  click(*dialog_, DOWNLOAD);
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_DOWNLOAD_COMPLETE});
}

// A real small file system as destination (needs root to mount a tmpfs).
TEST_F(DownloadTest, FullTmpfsIsReportedBeforeCopying) {
  if (geteuid() != 0) GTEST_SKIP() << needs_machine("mounting a tmpfs needs root");
  const std::string small = out_.file("small");
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << needs_machine("tmpfs cannot be mounted here");
  // Unmounts however the test body is left, including through a failed ASSERT. As a local it goes
  // before the fixture's members, so the mount is gone by the time the temporary folder is
  // destroyed.
  struct unmount_at_end {
    std::string path;
    ~unmount_at_end() { umount(path.c_str()); }
  } unmount{small};
  // Twice the 256 KiB that the mount offers.
  image_.add(1, 0, 16);  // 512 KiB
  open_and_search(small);
  check_rows(*dialog_, {0});
  click(*dialog_, DOWNLOAD);
  EXPECT_EQ(messages_.texts(), std::vector<QString>{MSG_NO_SPACE});
  EXPECT_FALSE(dialog_->m_bDownloading);
  EXPECT_TRUE(fs::is_empty(small));
}
}  // namespace

namespace {
// The real exit question, answered by a poll of the open box: it changes
// when the download ends under it, with Cancel disabled and the report
// already written.
TEST_F(ExitQuestionTest, TheOpenQuestionSaysTheDownloadHasEndedAndTheReportDoesNotWait) {
  image_.add(1, 0, 8);
  open_and_search(out_.path());
  check_rows(*dialog_, {0});
  io_faults::read_delay_ms = 30;
  // Removes the log's hook so that a real message box opens, which the poll below can find and
  // click.
  SetMessageHook({});
  QString asked_first, asked_after, detail_after;
  bool report_written = false, cancel_enabled = true;
  std::vector<QString> later;
  QTimer poll;
  poll.setInterval(10);
  // Runs inside the event loop of the open box, since close() does not return until the question
  // is answered.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // Leaves the box open with its first text, so a later tick can see the text change once the
    // copy has ended.
    if (box->text() == MSG_EXIT_WHILE_DOWNLOADING) {
      asked_first = box->text();
      return;
    }
    if (box->text() == MSG_EXIT_AFTER_DOWNLOAD) {
      asked_after = box->text();
      detail_after = box->informativeText();
      // Read before No is clicked. Checked any later, the file would not prove that the report was
      // written while the question was still open.
      report_written = fs::exists(fs::path(out_.path()) / REPORT_HTML_NAME);
      cancel_enabled = dialog_->Control(CANCEL)->isEnabled();
      box->button(QMessageBox::No)->click();
      return;
    }
    // Any other box is noted and accepted, so that the test cannot hang on it.
    later.push_back(box->text());
    box->accept();
  });
  poll.start();
  click(*dialog_, DOWNLOAD);
  dialog_->close();  // returns once the question is answered
  poll.stop();
  EXPECT_EQ(asked_first, MSG_EXIT_WHILE_DOWNLOADING);
  EXPECT_EQ(asked_after, MSG_EXIT_AFTER_DOWNLOAD);
  EXPECT_TRUE(detail_after.startsWith("1 of 1 recordings copied")) << detail_after.toStdString();
  EXPECT_TRUE(report_written) << "the report was written while the question was open";
  EXPECT_FALSE(cancel_enabled);
  // The poll is stopped by now, so the end message must have been shown, once, before close()
  // returned.
  EXPECT_EQ(later, std::vector<QString>{MSG_DOWNLOAD_COMPLETE});
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_FALSE(dialog_->m_bDownloading);
}

// During a download the bar counts files and bytes, then speed and time
// left; a Cancel says in the status line what it stopped.
TEST_F(DownloadTest, ProgressCountsFilesAndBytesAndCancelSaysWhatItStopped) {
  image_.add(1, 0);
  image_.add(1, 0, 96, 10);  // 3 MiB
  image_.add(1, 0, 1, 20);
  open_and_search(out_.path());
  click(*dialog_, SELECT_ALL);
  io_faults::read_delay_ms = 250;  // about a second for the 3 MiB
  auto* progress = qobject_cast<QProgressBar*>(dialog_->Control(PROGRESS));
  click(*dialog_, DOWNLOAD);
  // The first recording is finished, so the copy is now inside the long second one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress->format().startsWith("1 of 3 files, "); }, 20000))
      << progress->format().toStdString();
  // Speed and time left are not required from the start, so the test waits for them to appear.
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress->format().contains("/s, "); }, 20000))
      << progress->format().toStdString();
  EXPECT_TRUE(progress->format().contains(" left")) << progress->format().toStdString();
  click(*dialog_, CANCEL);
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  EXPECT_TRUE(messages_.shown().empty());
  const QString status = qobject_cast<QLabel*>(dialog_->Control(STATUS))->text();
  // The three counts cover the three recordings: the first whole, the long one cut, the last never
  // begun.
  EXPECT_TRUE(status.contains("Cancelled: 1 files whole, 1 left as .part, 1 not started"))
      << status.toStdString();
  EXPECT_FALSE(progress->format().contains("files")) << "the selection again";
}
}  // namespace

namespace {
// A download ends the walk for the total first: the download and its report
// restart the core, which a paused walk would not survive.
TEST_F(DownloadTest, ADownloadFinishesTheWalkForTheTotalFirst) {
  image_.add(150, 0);
  // Repeats the steps of open_and_search without showing the window and without comparing the row
  // count, as the walk is expected to be unfinished after this search.
  drives_ = std::make_unique<drive_env>(std::vector<std::string>{image_.save()});
  dialog_ = std::make_unique<CRecliftDlg>();
  dialog_->m_pDownloadIo = &test_io();
  set_search_window(*dialog_, QDateTime(recordings_start().date(), QTime(0, 0)),
                    QDateTime(recordings_start().date(), QTime(23, 59, 59)));
  click(*dialog_, SEARCH);
  const std::string dest = out_.path();
  SetFolderBrowserHook([dest](const QString&) { return QString::fromStdString(dest); });
  click(*dialog_, BROWSE);
  // The precondition of the whole test: had the walk already ended, the checks after the click
  // would prove nothing.
  ASSERT_FALSE(dialog_->m_results->WalkOver());
  check_rows(*dialog_, {0});
  click(*dialog_, DOWNLOAD);
  ASSERT_TRUE(dialog_->m_bDownloading);
  // Read right after the click, so the walk was finished as part of starting the download and not
  // by a later tick.
  EXPECT_TRUE(dialog_->m_results->WalkOver());
  EXPECT_EQ(dialog_->m_results->Size(), 150u);
  ASSERT_TRUE(wait_for_download_end(*dialog_));
  // Lets leftover timer ticks run. A walk that went on after its end could add rows again, so the
  // size must still be 150 and the one check mark must remain.
  QTest::qWait(50);
  EXPECT_EQ(dialog_->m_results->Size(), 150u);
  EXPECT_EQ(dialog_->m_results->CheckedCount(), 1u);
}
}  // namespace
