// The download worker over an in-memory adapter: the folder tree, the space
// check, progress counting, failures, cancelling, and the manifest's hashes;
// the destination folder kept as evidence: final names only for whole copies,
// no links followed, the lock, earlier manifests kept, a manifest that grows
// as entries finish and survives a full disk.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/dest_tree.h"
#include "core/download_worker.h"
#include "core/free_space.h"
#include "core/manifest.h"
#include "core/messages.h"
#include "core/sha256.h"
#include "fake_adapter.h"
#include "manifest_reader.h"
#include "skip_reason.h"
#include "temp_dir.h"

namespace {
// Set before any test runs, so that times turned into local time do not depend on the machine's
// own zone.
const bool utc_clock = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

// The shift fits in an int; the 64-bit type makes products such as 8 * MiB 64-bit as well.
constexpr uint64_t MiB = 1 << 20;

// A linear congruential generator with wrapping 32-bit arithmetic: the same size and seed give the
// same bytes. Data that varies along its length shows a chunk written at the wrong offset, which a
// constant fill would hide.
std::vector<uint8_t> pattern_bytes(uint64_t size, uint32_t seed) {
  std::vector<uint8_t> data(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of such a generator repeat after very few steps.
    b = static_cast<uint8_t>(x >> 16);
  }
  return data;
}

// A file that cannot be opened reads as empty, so tests that a file is absent ask for its
// existence instead.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A recording on partition 0, channel 1, 2011-06-23, with pattern bytes, and
// the entry a search would have made of it.
struct sample {
  fake_recording rec;
  held_entry held;
};

// The cluster is also the seed of the pattern, so samples with different clusters hold different
// data. The recording runs from the full hour to half past.
sample make_sample(uint32_t cluster, uint64_t size, int hour) {
  sample s;
  s.rec.partition = 0;
  s.rec.channel = 0;
  s.rec.start = {2011, 6, 23, hour, 0, 0};
  s.rec.end_hour = hour;
  s.rec.end_minute = 30;
  s.rec.cluster = cluster;
  s.rec.data = pattern_bytes(size, cluster);
  recording_entry& e = s.held.entry;
  e = recording_entry{};
  e.channel = 0;
  e.start_year = 2011;
  e.start_month = 6;
  e.start_day = 23;
  e.start_hour = hour;
  e.end_year = 2011;
  e.end_month = 6;
  e.end_day = 23;
  e.end_hour = hour;
  e.end_minute = 30;
  // The name is made from the recording once its fields are set, so the entry and the adapter's
  // recording agree on it.
  const std::string name = s.rec.name();
  std::snprintf(e.result.name, sizeof e.result.name, "%s", name.c_str());
  e.result.size = size;
  // Entries start out selected; a test clears this to leave one out.
  s.held.checked = 1;
  return s;
}

struct download_fixture {
  fake_adapter fake;
  temp_dir dir;
  std::vector<sample> samples;

  download_fixture() { fake.add_partition(0, {2011, 6, 23, 0, 0, 0}, {2011, 6, 23, 23, 59, 59}); }
  void add(uint32_t cluster, uint64_t size, int hour) { samples.push_back(make_sample(cluster, size, hour)); }
  // Registers the samples with the adapter and then collects pointers into the vector. Change
  // samples before calling this, add none afterwards, and call it once per fixture: a test with
  // several downloads keeps the result and passes it again.
  std::vector<const held_entry*> items() {
    for (sample& s : samples) fake.add(s.rec);
    std::vector<const held_entry*> out;
    for (const sample& s : samples) out.push_back(&s.held);
    return out;
  }
  // Holds only for samples as make_sample builds them: disk 0, partition 0, channel 1, that one
  // day.
  std::string dest_of(const sample& s) const {
    return dir.path() + "/Disk00_Part00/2011-06-23/001/" + s.held.entry.result.name;
  }
};

// The options keep a pointer to the adapter's io, so the fake must outlive the download.
download_worker::options with(const fake_adapter& fake, bool hash = false) {
  download_worker::options o;
  o.io = &fake.io();
  o.hash = hash;
  return o;
}

// Keeps the order of the reports, so a test can compare the whole list with one expected vector.
std::vector<copy_status> statuses(const download_worker& w) {
  std::vector<copy_status> out;
  for (const copy_report& r : w.reports()) out.push_back(r.status);
  return out;
}
}  // namespace

TEST(DestTree, FolderTreeWithAndWithoutTrailingSeparator) {
  recording_entry e{};
  e.start_year = 2011;
  e.start_month = 6;
  e.start_day = 23;
  std::snprintf(e.result.name, sizeof e.result.name, "08.00.00-08.30.12[R][@1a2f][0].dav");
  EXPECT_EQ(dest_folder_for("/media/Video", e), "/media/Video/Disk00_Part00/2011-06-23/001/");
  EXPECT_EQ(dest_folder_for("/media/Video/", e), "/media/Video/Disk00_Part00/2011-06-23/001/");
  // The root is the case where adding a separator without looking would give two slashes.
  EXPECT_EQ(dest_folder_for("/", e), "/Disk00_Part00/2011-06-23/001/");
  // The source path uses a letter for the disk and a digit for the partition: disk 0, partition 0
  // is idea0, and disk 10, partition 3 below is idek3. The channel is written one higher than
  // stored, so 127 becomes 128.
  EXPECT_EQ(source_path_for(e), "/mnt/idea0/2011-06-23/001/08.00.00-08.30.12[R][@1a2f][0].dav");
  e.disk = 10;
  e.partition = 3;
  e.channel = 127;
  EXPECT_EQ(dest_folder_for("/d", e), "/d/Disk10_Part03/2011-06-23/128/");
  // The first 32 characters reach just past "08.00.", enough to cover the device, date and
  // channel.
  EXPECT_EQ(source_path_for(e).substr(0, 32), "/mnt/idek3/2011-06-23/128/08.00.");
}

TEST(DestTree, CreateDirectoryTreeMakesEveryMissingParent) {
  temp_dir dir;
  const std::string nested = dir.path() + "/a/b/c/";
  EXPECT_TRUE(create_directory_tree(nested));
  EXPECT_TRUE(is_directory(dir.path() + "/a"));
  EXPECT_TRUE(is_directory(dir.path() + "/a/b"));
  EXPECT_TRUE(is_directory(dir.path() + "/a/b/c"));
  EXPECT_TRUE(create_directory_tree(nested)) << "an existing tree succeeds";
  EXPECT_TRUE(create_directory_tree("/"));

  // A plain file in the way must fail the call both as the last part of the path and as a parent
  // of it.
  std::ofstream(dir.file("plain")) << "x";
  EXPECT_FALSE(is_directory(dir.file("plain")));
  EXPECT_FALSE(create_directory_tree(dir.file("plain")));
  EXPECT_FALSE(create_directory_tree(dir.file("plain") + "/below/deeper"));
  // Only absolute paths are taken, so the result cannot depend on the current directory.
  EXPECT_FALSE(create_directory_tree("relative/path"));
  EXPECT_FALSE(create_directory_tree(""));
  // Nothing can be created under /proc, not even by root, so this failure does not depend on who
  // runs the test.
  EXPECT_FALSE(create_directory_tree("/proc/no-such-folder/x"));
}

TEST(DestTree, RecordingNamesMustStayInTheirFolder) {
  EXPECT_TRUE(is_safe_file_name("08.00.00-08.30.12[R][@1a2f][0].dav"));
  EXPECT_FALSE(is_safe_file_name(""));
  EXPECT_FALSE(is_safe_file_name("."));
  EXPECT_FALSE(is_safe_file_name(".."));
  // A separator inside the name is enough to refuse it, since it would lead out of the recording's
  // folder.
  EXPECT_FALSE(is_safe_file_name("08.00.00-08.30.12/../../x.dav"));
}

namespace {
// A global because fake_space has a fixed signature with no room for a test's own state.
uint64_t g_fake_free = 0;
bool fake_space(const std::string&, free_space* space) {
  space->free_bytes = g_fake_free;
  space->total_bytes = 100 * MiB;
  space->block_bytes = 4096;
  return true;
}
// Stands for a file system that cannot be asked.
bool failing_space(const std::string&, free_space*) { return false; }

// Unlike the fixture's items(), this registers nothing with an adapter; the space checks look only
// at the entries.
std::vector<const held_entry*> held_of(const std::vector<sample>& samples) {
  std::vector<const held_entry*> out;
  for (const sample& s : samples) out.push_back(&s.held);
  return out;
}
}  // namespace

TEST(FreeSpace, SelectionCountsWholeBlocks) {
  // A hundred one-byte recordings take a hundred blocks, not a hundred bytes.
  std::vector<sample> tiny;
  for (uint32_t i = 0; i < 100; ++i) tiny.push_back(make_sample(0x100 + i, 1, 8));
  EXPECT_GE(space_needed(held_of(tiny), 4096), 100u * 4096);
  // With one-byte blocks the same hundred recordings need far less, which shows that the block
  // size and not a fixed charge makes up the first figure.
  EXPECT_LT(space_needed(held_of(tiny), 1), 100u * 4096);
  std::vector<sample> sized;
  for (uint64_t size : {uint64_t{4096}, uint64_t{4097}, 3 * MiB})
    sized.push_back(make_sample(0x200, size, 9));
  // What an empty selection needs is subtracted below, so the sums cover only the files and their
  // folders.
  const uint64_t base = space_needed({}, 4096);
  // 1 + 2 + 768 blocks of data and the three folders, all of one channel.
  EXPECT_EQ(space_needed(held_of(sized), 4096) - base, (1 + 2 + 768 + 3) * 4096u);
  // Unchecking the 4097-byte entry takes away its two blocks; the three folders stay, because the
  // other entries still use them.
  sized[1].held.checked = 0;
  EXPECT_EQ(space_needed(held_of(sized), 4096) - base, (1 + 768 + 3) * 4096u);

  set_free_space_source(fake_space);
  // The boundary itself: exactly the needed space fits, and one byte less does not.
  g_fake_free = space_needed(held_of(tiny), 4096);
  EXPECT_TRUE(selection_fits("/anywhere", held_of(tiny)));
  g_fake_free -= 1;
  EXPECT_FALSE(selection_fits("/anywhere", held_of(tiny)));
  g_fake_free = 100 * 4096 - 1;  // more than the bytes, fewer than the blocks
  EXPECT_FALSE(selection_fits("/anywhere", held_of(tiny)));
  set_free_space_source(failing_space);
  EXPECT_TRUE(selection_fits("/anywhere", held_of(tiny))) << "a failed query starts unchecked";
  // Puts the real query back; the source outlives this test, and the lines below ask the real file
  // system.
  set_free_space_source(nullptr);

  temp_dir dir;
  free_space space;
  EXPECT_TRUE(query_free_space(dir.path() + "/not/yet/made", &space)) << "asks the nearest existing folder";
  EXPECT_GT(space.total_bytes, 0u);
  EXPECT_GE(space.block_bytes, 512u);
  sample huge = make_sample(0x300, 1, 8);
  // Far more than a real disk has free, yet half the 64-bit range still leaves room to round up to
  // blocks without wrapping.
  huge.held.entry.result.size = UINT64_MAX / 2;
  EXPECT_FALSE(selection_fits(dir.path(), {&huge.held}));
}

TEST(DownloadWorker, CopiesEveryCheckedEntryByteForByte) {
  download_fixture f;
  f.add(0x100, MiB / 2, 8);
  f.add(0x101, 3 * MiB + 123, 9);
  f.add(0x102, MiB / 2, 10);
  // An empty recording still has to get a report and count as copied.
  f.add(0x103, 0, 11);
  f.add(0x104, MiB / 2, 12);
  // Leaves out one of the 0.5 MiB entries, so 0.5 + 3 + 0 + 0.5 MiB and 123 bytes remain, which is
  // the total expected below.
  f.samples[2].held.checked = 0;
  download_worker w;
  // The destination ends in a slash here while dest_of has none; both must come to the same files.
  ASSERT_TRUE(w.start(f.items(), f.dir.path() + "/", with(f.fake, true)));
  w.wait();
  EXPECT_EQ(w.outcome(), download_outcome::complete);
  EXPECT_STREQ(outcome_message(w.outcome()), MSG_DOWNLOAD_COMPLETE);
  EXPECT_EQ(w.copied_bytes(), 3 * MiB + 123 + MiB + 0) << "bytes copied, not whole blocks";
  EXPECT_EQ(w.selected_bytes(), w.copied_bytes());
  ASSERT_EQ(w.reports().size(), 4u) << "one report per checked entry";
  for (const sample& s : f.samples) {
    if (!s.held.checked) {
      EXPECT_FALSE(std::filesystem::exists(f.dest_of(s)));
      continue;
    }
    EXPECT_EQ(read_file(f.dest_of(s)), s.rec.data) << s.held.entry.result.name;
  }
  for (const copy_report& r : w.reports()) {
    // Hashes the file on disk, so the worker's digest is checked against what was written and not
    // only against what was read.
    const auto data = read_file(r.dest_path);
    sha256_hash expect;
    expect.update(data.data(), data.size());
    EXPECT_EQ(sha256_hash::hex(r.sha256), sha256_hash::hex(expect.finish()));
  }
  EXPECT_EQ(f.fake.open_handles(), 0);
}

TEST(DownloadWorker, AnEntryThatFailsToOpenMakesItAnIoError) {
  struct row {
    uint64_t first, second;
  };
  // 3 MiB + 1 MiB and 1.5 MiB + 0.5 MiB, the second never opening: only the
  // first's bytes count, and the end is "IO Error!".
  for (const row r : {row{3 * MiB, MiB}, row{MiB + MiB / 2, MiB / 2}}) {
    download_fixture f;
    f.add(0x100, r.first, 8);
    f.add(0x101, r.second, 9);
    // Set before items() registers the sample with the adapter.
    f.samples[1].rec.fail_open = true;
    download_worker w;
    ASSERT_TRUE(w.start(f.items(), f.dir.path(), with(f.fake)));
    w.wait();
    EXPECT_EQ(w.copied_bytes(), r.first);
    EXPECT_EQ(w.outcome(), download_outcome::io_error);
    EXPECT_STREQ(outcome_message(w.outcome()), MSG_IO_ERROR);
    EXPECT_EQ(statuses(w), (std::vector<copy_status>{copy_status::ok, copy_status::failed}));
    EXPECT_EQ(f.fake.open_handles(), 0);
  }
}

TEST(DownloadWorker, ReadThatStopsShortFailsTheEntry) {
  download_fixture f;
  f.add(0x100, 3 * MiB, 8);
  // The read stops 512 bytes into the second MiB, so the failure comes after some data has been
  // copied and off a MiB boundary.
  f.samples[0].rec.fail_read_after = MiB + 512;
  f.add(0x101, MiB, 9);
  download_worker w;
  ASSERT_TRUE(w.start(f.items(), f.dir.path(), with(f.fake)));
  w.wait();
  EXPECT_EQ(w.outcome(), download_outcome::io_error);
  EXPECT_EQ(statuses(w), (std::vector<copy_status>{copy_status::failed, copy_status::ok}));
  EXPECT_EQ(w.reports()[0].bytes_copied, MiB + 512);
  // Bytes of a failed copy stay in the total: 1 MiB + 512 from the first entry and 1 MiB from the
  // second.
  EXPECT_EQ(w.copied_bytes(), 2 * MiB + 512);
}

TEST(DownloadWorker, FailedWriteOrFolderFailsOnlyThatEntry) {
  download_fixture f;
  f.add(0x100, 2 * MiB, 8);
  f.add(0x101, MiB, 9);
  // Files may not grow past 1.5 MiB: the first copy's write fails.
  struct rlimit previous {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit returns
  // an error that the worker can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = previous;
  // 1.5 MiB lies between the two sizes, so the 2 MiB copy fails and the 1 MiB copy fits. Only the
  // soft limit is lowered, so raising it again needs no privilege.
  limited.rlim_cur = MiB + MiB / 2;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  download_worker w;
  ASSERT_TRUE(w.start(f.items(), f.dir.path(), with(f.fake)));
  w.wait();
  // The limit applies to the whole process, so it is put back before the checks. It goes back
  // before the signal handler, so the low limit never meets the default action.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(statuses(w), (std::vector<copy_status>{copy_status::failed, copy_status::ok}));
  EXPECT_NE(w.reports()[0].reason.find("write failed"), std::string::npos) << w.reports()[0].reason;
  EXPECT_EQ(w.outcome(), download_outcome::io_error);
  EXPECT_FALSE(std::filesystem::exists(f.dest_of(f.samples[0])));
  EXPECT_FALSE(std::filesystem::exists(f.dest_of(f.samples[0]) + ".part"))
      << "a copy the destination could not take is removed";
  EXPECT_EQ(read_file(f.dest_of(f.samples[1])), f.samples[1].rec.data);

  // A plain file where the date folder belongs.
  download_fixture g;
  g.add(0x100, MiB, 8);
  ASSERT_TRUE(create_directory_tree(g.dir.path() + "/Disk00_Part00"));
  // The channel folder cannot be made below a plain file, so the entry fails before a byte is
  // copied.
  std::ofstream(g.dir.path() + "/Disk00_Part00/2011-06-23") << "x";
  download_worker w2;
  ASSERT_TRUE(w2.start(g.items(), g.dir.path(), with(g.fake)));
  w2.wait();
  EXPECT_EQ(w2.outcome(), download_outcome::io_error);
  EXPECT_EQ(w2.copied_bytes(), 0u);
}

TEST(DownloadWorker, ASuspectRecordingIsCopiedButNeverCountsAsComplete) {
  // Suspect by the listing (the entry) or by the stream once opened.
  for (bool from_listing : {true, false}) {
    SCOPED_TRACE(from_listing);
    download_fixture f;
    f.add(0x100, MiB, 8);
    f.add(0x101, MiB / 2, 9);
    // The note reaches the worker by two ways, and both must give the same status and reason in
    // the manifest.
    if (from_listing)
      std::snprintf(f.samples[0].held.entry.suspect, SUSPECT_NOTE_BYTES, "%s", "end length 65535");
    else
      f.samples[0].rec.suspect = "end length 65535";
    download_worker w;
    ASSERT_TRUE(w.start(f.items(), f.dir.path(), with(f.fake, true)));
    w.wait();
    EXPECT_EQ(w.outcome(), download_outcome::io_error);
    EXPECT_STREQ(outcome_message(w.outcome()), MSG_IO_ERROR);
    EXPECT_EQ(statuses(w), (std::vector<copy_status>{copy_status::suspect, copy_status::ok}));
    // The copy stands under its final name, unlike a cut one: suspect data is kept whole and only
    // the status tells it apart.
    EXPECT_EQ(read_file(f.dest_of(f.samples[0])), f.samples[0].rec.data) << "readable data stays readable";
    const auto rows = manifest_rows(f.dir.file("reclift-manifest.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("status"), "suspect");
    EXPECT_EQ(rows[0].at("reason"), "end length 65535");
    EXPECT_EQ(rows[1].at("status"), "ok");
  }
}

TEST(DownloadWorker, NameLeavingItsFolderIsRefused) {
  download_fixture f;
  f.add(0x100, MiB, 8);
  // The adapter's recording and the entry carry the same name, so the refusal cannot be put down
  // to a recording that was not found.
  f.samples[0].rec.name_override = "08.00.00-08.30.00[R][@100][0]/../../../escape.dav";
  std::snprintf(f.samples[0].held.entry.result.name, find_result_layout::NAME_BYTES, "%s",
                f.samples[0].rec.name_override.c_str());
  download_worker w;
  ASSERT_TRUE(w.start(f.items(), f.dir.path(), with(f.fake)));
  w.wait();
  EXPECT_EQ(w.outcome(), download_outcome::io_error);
  // Two places the name could lead to: here if the part before the first slash counts as a folder,
  // and in the destination itself if the three steps up start from 001.
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() + "/Disk00_Part00/escape.dav"));
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() + "/escape.dav"));
}

TEST(DownloadWorker, CancelInTheMiddleOfARecordingKeepsWhatWasWritten) {
  download_fixture f;
  f.add(0x100, MiB, 8);
  f.add(0x101, 5 * MiB, 9);
  f.add(0x102, MiB, 10);
  download_worker w;
  // Called from inside the worker's reads, which puts the cancel at a known position in the second
  // recording instead of leaving it to timing.
  f.fake.on_read = [&w](uint32_t cluster, uint64_t pos) {
    if (cluster == 0x101 && pos >= 2 * MiB) w.cancel();
  };
  ASSERT_TRUE(w.start(f.items(), f.dir.path(), with(f.fake, true)));
  w.wait();
  EXPECT_EQ(w.outcome(), download_outcome::cancelled);
  EXPECT_EQ(outcome_message(w.outcome()), nullptr) << "cancelling shows no message";
  EXPECT_EQ(statuses(w),
            (std::vector<copy_status>{copy_status::ok, copy_status::cancelled, copy_status::cancelled}));
  EXPECT_EQ(read_file(f.dest_of(f.samples[0])), f.samples[0].rec.data);
  EXPECT_FALSE(std::filesystem::exists(f.dest_of(f.samples[1]))) << "no final name for a cut copy";
  // dest_path is where a whole copy would go; written_path is where the bytes are, here still the
  // temporary name.
  EXPECT_EQ(w.reports()[1].written_path, f.dest_of(f.samples[1]) + ".part");
  const auto partial = read_file(w.reports()[1].written_path);
  // Exactly 2 MiB: what was read before the cancel is kept, and the read during which it came adds
  // nothing.
  EXPECT_EQ(partial.size(), 2 * MiB);
  EXPECT_TRUE(std::equal(partial.begin(), partial.end(), f.samples[1].rec.data.begin()));
  EXPECT_FALSE(std::filesystem::exists(f.dest_of(f.samples[2])));
  // An entry that was never begun has no written path, but it still gets a report and a manifest
  // row.
  EXPECT_TRUE(w.reports()[2].written_path.empty());
  const auto rows = manifest_rows(f.dir.file("reclift-manifest.csv"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].at("destination"), f.dest_of(f.samples[1]) + ".part");
  EXPECT_EQ(rows[1].at("status"), "cancelled");
  EXPECT_EQ(rows[1].at("bytes"), std::to_string(2 * MiB));
  // 1 MiB from the first recording and 2 MiB from the cut one; the third adds none.
  EXPECT_EQ(w.copied_bytes(), 3 * MiB);
  EXPECT_EQ(f.fake.open_handles(), 0);
}

TEST(DownloadWorker, StopDownloadEndsTheWorkerAndItCanStartAgain) {
  download_fixture f;
  f.add(0x100, 8 * MiB, 8);
  download_worker w;
  // Atomic because the test sets it while the worker's thread reads it.
  std::atomic<bool> stopping{false};
  // Holds the first read until the flag is set, so the checks below find the worker running
  // however small the recording or fast the machine.
  f.fake.on_read = [&stopping](uint32_t, uint64_t) {
    while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // Kept for both starts, because a second items() call would register the recording again.
  const auto items = f.items();
  ASSERT_TRUE(w.start(items, f.dir.path(), with(f.fake)));
  EXPECT_TRUE(w.is_running());
  EXPECT_FALSE(w.start(items, f.dir.path(), with(f.fake))) << "one download at a time";
  // Must come before stop_download: a worker held in the hook cannot notice the cancel, and the
  // stop would run into its limit.
  stopping = true;
  // A limit well above the dialog's, so that a loaded machine's scheduling
  // does not count as a worker that will not stop.
  EXPECT_TRUE(w.stop_download(std::chrono::seconds(10)));
  EXPECT_FALSE(w.is_running());
  EXPECT_EQ(w.outcome(), download_outcome::cancelled);
  // Changed only after the worker has ended, so no thread is using the hook.
  f.fake.on_read = nullptr;
  ASSERT_TRUE(w.start(items, f.dir.path(), with(f.fake)));
  w.wait();
  EXPECT_EQ(w.outcome(), download_outcome::complete);
  // Exactly one recording's size: the second run starts counting from zero and does not add to the
  // cancelled one.
  EXPECT_EQ(w.copied_bytes(), 8 * MiB);
}

namespace {
// lstat looks at the name itself, so a link counts as existing even when its target is missing;
// std::filesystem::exists would follow it.
bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}
std::string slurp(const std::string& path) {
  const auto bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}
std::string hex_sha256(const std::vector<uint8_t>& data) {
  sha256_hash h;
  h.update(data.data(), data.size());
  return sha256_hash::hex(h.finish());
}
}  // namespace

TEST(DownloadFolder, FinalNamesAndManifestRowsOnlyForFinishedCopies) {
  download_fixture f;
  f.add(0x100, 2 * MiB, 8);
  f.add(0x101, 2 * MiB, 9);
  f.add(0x102, 100, 10);
  const std::string manifest = f.dir.file("reclift-manifest.csv");
  // What a kill at each moment would leave, looked at from inside the reads:
  // a final name only for a whole copy, a row only for a finished one.
  size_t looks = 0;
  // Runs inside the reads, while other entries may be finished, under way or not begun. Final
  // names are counted before the manifest is read.
  f.fake.on_read = [&](uint32_t, uint64_t) {
    ++looks;
    size_t finals = 0;
    for (const sample& s : f.samples) {
      // No final name yet is a normal state here; only names that exist must hold the whole
      // recording.
      if (!exists(f.dest_of(s))) continue;
      ++finals;
      EXPECT_EQ(read_file(f.dest_of(s)), s.rec.data);
      EXPECT_FALSE(exists(f.dest_of(s) + ".part"));
    }
    const auto rows = manifest_rows(manifest);
    // Rows may trail the final names but not outnumber them, because a copy gets its name first
    // and its row afterwards.
    EXPECT_LE(rows.size(), finals);
    for (const manifest_row& row : rows) {
      EXPECT_EQ(row.at("status"), "ok");
      EXPECT_TRUE(exists(row.at("destination")));
    }
  };
  download_worker w;
  ASSERT_TRUE(w.start(f.items(), f.dir.path(), with(f.fake, true)));
  w.wait();
  // Shows that the checks in the hook really ran; were it never called, they would all pass
  // unseen. Two reads for each 2 MiB recording and one for the short one make five.
  EXPECT_GE(looks, 5u);
  ASSERT_EQ(w.outcome(), download_outcome::complete);
  const auto rows = manifest_rows(manifest);
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i].at("destination"), f.dest_of(f.samples[i]));
    EXPECT_EQ(rows[i].at("sha256"), hex_sha256(f.samples[i].rec.data));
    EXPECT_EQ(read_file(f.dest_of(f.samples[i])), f.samples[i].rec.data);
    EXPECT_FALSE(exists(f.dest_of(f.samples[i]) + ".part"));
  }
  // The lock and the manifest's temporary file belong to a running download and must not be left
  // behind.
  EXPECT_FALSE(exists(f.dir.file("reclift-download.lock")));
  EXPECT_FALSE(exists(manifest + ".part"));
  // Empty because the folder held no manifest before this run.
  EXPECT_TRUE(w.kept_manifest().empty());
}

TEST(DownloadFolder, NothingBelowTheDestinationFollowsALink) {
  temp_dir outside;
  const std::string target = outside.file("precious");
  const std::string folder_rel = "/Disk00_Part00/2011-06-23/001/";
  struct row {
    const char* what;
    std::string link;  // below the destination; "*" is the recording's name
    bool copied;       // the recording is still copied whole
  };
  const row rows[] = {
      {"link at the final name", folder_rel + "*", true},
      {"link at the temporary name", folder_rel + "*.part", true},
      {"link as the channel folder", "/Disk00_Part00/2011-06-23/001", false},
      {"link as the disk folder", "/Disk00_Part00", false},
      {"link at the manifest's name", "/reclift-manifest.csv", true},
  };
  for (const row& r : rows) {
    // Written anew for each row, so damage done by one case cannot carry over into the next.
    std::ofstream(target) << "evidence";
    // From the second round on the folder exists already; create_directory then returns false and
    // does not throw.
    std::filesystem::create_directory(outside.file("folder"));
    download_fixture f;
    f.add(0x100, MiB + 7, 8);
    std::string link = f.dir.path() + r.link;
    const std::string name = f.samples[0].held.entry.result.name;
    if (const size_t star = link.find('*'); star != std::string::npos) link.replace(star, 1, name);
    // Only the folders above the link are made, so the worker meets the link itself at the tested
    // depth.
    std::filesystem::create_directories(std::filesystem::path(link).parent_path());
    // The rows for the channel and disk folders have neither "*" nor ".csv". Their links must
    // point to a folder, since one to a plain file would fail for a different reason.
    const bool to_folder = r.link.find('*') == std::string::npos && r.link.find(".csv") == std::string::npos;
    ASSERT_EQ(symlink(to_folder ? outside.file("folder").c_str() : target.c_str(), link.c_str()), 0);
    download_worker w;
    ASSERT_TRUE(w.start(f.items(), f.dir.path(), with(f.fake))) << r.what;
    w.wait();
    EXPECT_EQ(slurp(target), "evidence") << r.what;
    // A file in here would mean that the worker wrote through a linked folder.
    EXPECT_TRUE(std::filesystem::is_empty(outside.file("folder"))) << r.what;
    if (r.copied) {
      EXPECT_EQ(w.outcome(), download_outcome::complete) << r.what;
      EXPECT_EQ(read_file(f.dest_of(f.samples[0])), f.samples[0].rec.data) << r.what;
      // The content alone could also be read through a link; this shows that the name is now a
      // file of its own.
      EXPECT_FALSE(std::filesystem::is_symlink(f.dest_of(f.samples[0]))) << r.what;
    } else {
      EXPECT_EQ(w.outcome(), download_outcome::io_error) << r.what;
      EXPECT_NE(w.reports()[0].reason.find("symbolic link"), std::string::npos) << w.reports()[0].reason;
    }
  }

  // A link at the lock file's name refuses the download.
  download_fixture f;
  f.add(0x100, 10, 8);
  // Here start itself fails, before any entry is tried, so the cause is in start_error and not in
  // a report.
  ASSERT_EQ(symlink(target.c_str(), f.dir.file("reclift-download.lock").c_str()), 0);
  download_worker w;
  EXPECT_FALSE(w.start(f.items(), f.dir.path(), with(f.fake)));
  EXPECT_NE(w.start_error().find("reclift-download.lock"), std::string::npos) << w.start_error();
  EXPECT_EQ(slurp(target), "evidence");
}

TEST(DownloadFolder, ASecondDownloadIntoTheSameFolderIsRefused) {
  download_fixture f;
  f.add(0x100, 2 * MiB, 8);
  std::atomic<bool> go{false};
  // Keeps the first download inside a read, and so holding the folder, until the second has been
  // refused.
  f.fake.on_read = [&go](uint32_t, uint64_t) {
    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const auto items = f.items();
  download_worker first;
  ASSERT_TRUE(first.start(items, f.dir.path(), with(f.fake)));
  download_worker second;
  // The trailing slash spells the same folder differently; the lock must still be found.
  EXPECT_FALSE(second.start(items, f.dir.path() + "/", with(f.fake)));
  EXPECT_EQ(second.start_error(), "another download is writing this folder");
  go = true;
  first.wait();
  EXPECT_EQ(first.outcome(), download_outcome::complete);
  f.fake.on_read = nullptr;
  ASSERT_TRUE(second.start(items, f.dir.path(), with(f.fake))) << "free again once it ended";
  second.wait();
  EXPECT_EQ(second.outcome(), download_outcome::complete);
}

TEST(DownloadFolder, EarlierManifestsAreKeptUnderNumberedNames) {
  download_fixture f;
  f.add(0x100, 10, 8);
  // Both runs share this list; calling items() in the loop would register the recording twice.
  const auto items = f.items();
  std::ofstream(f.dir.file("reclift-manifest.csv")) << "an earlier manifest\n";
  // With number 1 taken, the earlier manifest moves to number 2, and the first run's own manifest
  // moves to number 3 when the second run starts.
  std::ofstream(f.dir.file("reclift-manifest.1.csv")) << "older still\n";
  std::vector<std::string> kept;
  for (int run = 0; run < 2; ++run) {
    download_worker w;
    ASSERT_TRUE(w.start(items, f.dir.path(), with(f.fake)));
    w.wait();
    EXPECT_EQ(w.outcome(), download_outcome::complete);
    kept.push_back(w.kept_manifest());
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"reclift-manifest.2.csv", "reclift-manifest.3.csv"}));
  EXPECT_EQ(slurp(f.dir.file("reclift-manifest.1.csv")), "older still\n");
  EXPECT_EQ(slurp(f.dir.file("reclift-manifest.2.csv")), "an earlier manifest\n");
  // Equal because both runs copy the same entry to the same place; this would break if the
  // manifest held anything that changes from run to run.
  EXPECT_EQ(slurp(f.dir.file("reclift-manifest.3.csv")), slurp(f.dir.file("reclift-manifest.csv")));
  EXPECT_EQ(manifest_rows(f.dir.file("reclift-manifest.csv")).size(), 1u);
}

// A real full file system (mounting a tmpfs needs root).
TEST(DownloadFolder, AFullDiskLeavesAnAccurateManifest) {
  if (geteuid() != 0) GTEST_SKIP() << needs_machine("mounting a tmpfs needs root");
  temp_dir dir;
  const std::string small = dir.file("small");
  std::filesystem::create_directory(small);
  // 2200k holds two copies of 1024k and leaves 152k for folders and the manifest, so a third copy
  // cannot fit.
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=2200k") != 0)
    GTEST_SKIP() << needs_machine("no tmpfs here");
  // Unmounts on whichever path the test leaves by. Locals go in reverse order: the worker,
  // declared later, is gone before the unmount, and the temporary folder is removed after it.
  struct unmount_at_end {
    std::string path;
    ~unmount_at_end() { umount(path.c_str()); }
  } unmount{small};
  download_fixture f;
  for (uint32_t i = 0; i < 3; ++i) f.add(0x100 + i, MiB, 8 + static_cast<int>(i));
  download_worker w;
  ASSERT_TRUE(w.start(f.items(), small, with(f.fake, true)));
  w.wait();
  EXPECT_EQ(w.outcome(), download_outcome::io_error);
  // Running out of space for a copy must not cost the manifest, which still gets a row for the
  // failed entry.
  EXPECT_EQ(w.manifest_error(), "");
  // Two of the three fit (files are written several at once: which two is
  // not fixed); the third has failed and left nothing.
  const auto rows = manifest_rows(small + "/reclift-manifest.csv");
  ASSERT_EQ(rows.size(), 3u);
  int failed = 0;
  // The rows follow the order of the samples and not the order of finishing, so row i can be
  // compared with sample i.
  for (size_t i = 0; i < 3; ++i) {
    const std::string copy = small + "/Disk00_Part00/2011-06-23/001/" + f.samples[i].held.entry.result.name;
    if (rows[i].at("status") == "failed") {
      ++failed;
      // The system's own text for a full device must reach the reason column.
      EXPECT_NE(rows[i].at("reason").find("No space left"), std::string::npos) << rows[i].at("reason");
      EXPECT_FALSE(exists(copy));
      EXPECT_FALSE(exists(copy + ".part"));
      continue;
    }
    EXPECT_EQ(rows[i].at("status"), "ok");
    EXPECT_EQ(rows[i].at("sha256"), hex_sha256(read_file(copy)));
    EXPECT_EQ(read_file(copy), f.samples[i].rec.data);
  }
  EXPECT_EQ(failed, 1);
}

TEST(Sha256, KnownVectors) {
  struct row {
    std::string input;
    const char* digest;
  };
  // The lengths matter as much as the text: none, less than a block, 56 bytes, where the padding
  // needs a second block, 112 bytes, and a million bytes over many blocks.
  const row rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
       "rstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The flag picks between the two implementations, and both must give the published digests.
  for (bool hw : {false, true}) {
    for (const row& r : rows) {
      sha256_hash h(hw);
      h.update(r.input.data(), r.input.size());
      EXPECT_EQ(sha256_hash::hex(h.finish()), r.digest) << (hw ? "hw " : "") << r.input.size();
    }
  }
}

TEST(Sha256, PiecesAndInstructionSetsAgree) {
  const auto data = pattern_bytes(300000, 7);
  // The padding takes one byte and an 8-byte length, so 55 is the longest input that ends within
  // one 64-byte block and 56 spills into a second. 63, 64 and 65 lie around the block size itself.
  for (size_t length :
       {size_t{0}, size_t{55}, size_t{56}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}, data.size()}) {
    sha256_hash whole(false);
    whole.update(data.data(), length);
    const auto expect = whole.finish();
    sha256_hash pieces(true);
    // The piece sizes run 1, 4, 13, 40, 24, 73 and so on, so pieces end at changing places within
    // a block. A step is at least 1 and at most 97, so the loop moves on each time.
    for (size_t at = 0, step = 1; at < length; at += step, step = step * 3 % 97 + 1)
      pieces.update(data.data() + at, std::min(step, length - at));
    EXPECT_EQ(pieces.finish(), expect) << length;
  }
}

TEST(Manifest, FieldsAreQuotedWhenNeeded) {
  EXPECT_EQ(csv_field("plain"), "plain");
  EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
  // Quotes inside a field are doubled and the whole field is wrapped in quotes.
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csv_field("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(csv_field(""), "");
}

TEST(Manifest, OneRowPerRecording) {
  sample a = make_sample(0x100, 3, 8);
  sample b = make_sample(0x101, 5, 23);
  // make_sample ends a recording on its starting day, so the end is moved by hand to 00:10 of the
  // next day to test a recording over midnight.
  b.held.entry.end_day = 24;
  b.held.entry.end_hour = 0;
  b.held.entry.end_minute = 10;
  b.held.entry.channel = 4;
  b.held.entry.partition = 1;
  copy_report ra;
  // Reports point to their entries, so changes made to b further down still show in the text.
  ra.item = &a.held;
  ra.dest_path = "/out,put/a.dav";
  ra.source_path = "/mnt/idea0/2011-06-23/001/a";
  ra.bytes_copied = 3;
  ra.status = copy_status::ok;
  ra.hashed = true;
  sha256_hash h;
  h.update("abc", 3);
  ra.sha256 = h.finish();
  b.held.entry.disk = 1;
  copy_report rb;
  rb.item = &b.held;
  rb.dest_path = "/out/b.dav";
  rb.source_path = "/mnt/idea1/2011-06-23/005/b";
  // Where written_path is set, the destination column shows it; the first report has none and
  // falls back to dest_path.
  rb.written_path = "/out/b.dav.part";
  rb.status = copy_status::failed;
  rb.reason = "read stopped after 0 of 5 bytes";
  // Shares the first report's entry, size and hash, so its row differs only in path, status,
  // reason and holes.
  copy_report rc = ra;
  rc.dest_path = rc.written_path = "/out/c[partial].dav";
  rc.status = copy_status::partial;
  rc.reason = "1536 bytes could not be read";
  // Offset and length here, first and last byte in the manifest: 1048576 + 512 - 1 = 1049087, and
  // 2097152 + 1024 - 1 = 2098175. The lengths add up to the 1536 in unreadable_bytes.
  rc.holes = {{1048576, 512}, {2097152, 1024}};
  // The disk column counts from 1 as the disk list does; the folder column
  // names the folder the copy went to, which counts from 0.
  EXPECT_EQ(manifest_text({ra, rb, rc}),
            "destination,source,disk,folder,partition,channel,start,end,bytes,sha256,status,reason,listing,"
            "clusters,unreadable_bytes,holes\n"
            "\"/out,put/a.dav\",/mnt/idea0/2011-06-23/001/a,Disk1,Disk00_Part00,0,1,"
            "2011-06-23 08:00:00,2011-06-23 08:30:00,3,"
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad,ok,,listed,,0,\n"
            "/out/b.dav.part,/mnt/idea1/2011-06-23/005/b,Disk2,Disk01_Part01,1,5,"
            "2011-06-23 23:00:00,2011-06-24 00:10:00,0,,failed,read stopped after 0 of 5 bytes,listed,,0,\n"
            "/out/c[partial].dav,/mnt/idea0/2011-06-23/001/a,Disk1,Disk00_Part00,0,1,"
            "2011-06-23 08:00:00,2011-06-23 08:30:00,3,"
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad,partial,"
            "1536 bytes could not be read,listed,,1536,1048576-1049087 2097152-2098175\n");
}
