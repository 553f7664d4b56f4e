// The download worker over an in-memory adapter: the folder tree, the space
// check, progress counting, failures, cancelling, and the manifest's hashes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/dest_tree.h"
#include "core/download_worker.h"
#include "core/free_space.h"
#include "core/manifest.h"
#include "core/messages.h"
#include "core/sha256.h"
#include "fake_adapter.h"
#include "temp_dir.h"

namespace {
const bool utc_clock = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

constexpr uint64_t MiB = 1 << 20;

std::vector<uint8_t> pattern_bytes(uint64_t size, uint32_t seed) {
  std::vector<uint8_t> data(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return data;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A recording on partition 0, channel 1, 2011-06-23, with pattern bytes, and
// the entry a search would have made of it.
struct sample {
  fake_recording rec;
  HeldEntry held;
};

sample make_sample(uint32_t cluster, uint64_t size, int hour) {
  sample s;
  s.rec.partition = 0;
  s.rec.channel = 0;
  s.rec.start = {2011, 6, 23, hour, 0, 0};
  s.rec.end_hour = hour;
  s.rec.end_minute = 30;
  s.rec.cluster = cluster;
  s.rec.data = pattern_bytes(size, cluster);
  RecordingEntry& e = s.held.entry;
  e = RecordingEntry{};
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
  const std::string name = s.rec.name();
  std::snprintf(e.result.name, sizeof e.result.name, "%s", name.c_str());
  e.result.size = size;
  s.held.checked = 1;
  return s;
}

struct download_fixture {
  fake_adapter fake;
  temp_dir dir;
  std::vector<sample> samples;

  download_fixture() { fake.add_partition(0, {2011, 6, 23, 0, 0, 0}, {2011, 6, 23, 23, 59, 59}); }
  void add(uint32_t cluster, uint64_t size, int hour) {
    samples.push_back(make_sample(cluster, size, hour));
  }
  std::vector<const HeldEntry*> items() {
    for (sample& s : samples) fake.add(s.rec);
    std::vector<const HeldEntry*> out;
    for (const sample& s : samples) out.push_back(&s.held);
    return out;
  }
  std::string dest_of(const sample& s) const {
    return dir.path() + "/Disk00_Part00/2011-06-23/001/" + s.held.entry.result.name;
  }
};

DownloadWorker::options with(const fake_adapter& fake, bool hash = false) {
  DownloadWorker::options o;
  o.io = &fake.io();
  o.hash = hash;
  return o;
}

std::vector<copy_status> statuses(const DownloadWorker& w) {
  std::vector<copy_status> out;
  for (const copy_report& r : w.Reports()) out.push_back(r.status);
  return out;
}
}  // namespace

TEST(DestTree, FolderTreeWithAndWithoutTrailingSeparator) {
  RecordingEntry e{};
  e.start_year = 2011;
  e.start_month = 6;
  e.start_day = 23;
  std::snprintf(e.result.name, sizeof e.result.name, "08.00.00-08.30.12[R][@1a2f][0].dav");
  EXPECT_EQ(DestFolderFor("/media/Video", e), "/media/Video/Disk00_Part00/2011-06-23/001/");
  EXPECT_EQ(DestFolderFor("/media/Video/", e), "/media/Video/Disk00_Part00/2011-06-23/001/");
  EXPECT_EQ(DestFolderFor("/", e), "/Disk00_Part00/2011-06-23/001/");
  EXPECT_EQ(SourcePathFor(e), "/mnt/idea0/2011-06-23/001/08.00.00-08.30.12[R][@1a2f][0].dav");
  e.disk = 10;
  e.partition = 3;
  e.channel = 127;
  EXPECT_EQ(DestFolderFor("/d", e), "/d/Disk10_Part03/2011-06-23/128/");
  EXPECT_EQ(SourcePathFor(e).substr(0, 32), "/mnt/idek3/2011-06-23/128/08.00.");
}

TEST(DestTree, CreateDirectoryTreeMakesEveryMissingParent) {
  temp_dir dir;
  const std::string nested = dir.path() + "/a/b/c/";
  EXPECT_TRUE(CreateDirectoryTree(nested));
  EXPECT_TRUE(IsDirectory(dir.path() + "/a"));
  EXPECT_TRUE(IsDirectory(dir.path() + "/a/b"));
  EXPECT_TRUE(IsDirectory(dir.path() + "/a/b/c"));
  EXPECT_TRUE(CreateDirectoryTree(nested)) << "an existing tree succeeds";
  EXPECT_TRUE(CreateDirectoryTree("/"));

  std::ofstream(dir.file("plain")) << "x";
  EXPECT_FALSE(IsDirectory(dir.file("plain")));
  EXPECT_FALSE(CreateDirectoryTree(dir.file("plain")));
  EXPECT_FALSE(CreateDirectoryTree(dir.file("plain") + "/below/deeper"));
  EXPECT_FALSE(CreateDirectoryTree("relative/path"));
  EXPECT_FALSE(CreateDirectoryTree(""));
  EXPECT_FALSE(CreateDirectoryTree("/proc/no-such-folder/x"));
}

TEST(DestTree, RecordingNamesMustStayInTheirFolder) {
  EXPECT_TRUE(IsSafeFileName("08.00.00-08.30.12[R][@1a2f][0].dav"));
  EXPECT_FALSE(IsSafeFileName(""));
  EXPECT_FALSE(IsSafeFileName("."));
  EXPECT_FALSE(IsSafeFileName(".."));
  EXPECT_FALSE(IsSafeFileName("08.00.00-08.30.12/../../x.dav"));
}

namespace {
uint64_t g_fake_free = 0;
bool fake_space(const std::string&, uint64_t* free_bytes, uint64_t* total_bytes) {
  *free_bytes = g_fake_free;
  *total_bytes = 100 * MiB;
  return true;
}
bool failing_space(const std::string&, uint64_t*, uint64_t*) { return false; }
}  // namespace

TEST(FreeSpace, SelectionFitsUpToTheExactFreeBytes) {
  SetFreeSpaceSource(fake_space);
  g_fake_free = 10 * MiB;
  EXPECT_TRUE(SelectionFits("/anywhere", 10 * MiB));
  EXPECT_FALSE(SelectionFits("/anywhere", 10 * MiB + 1));
  g_fake_free = 10 * MiB - 1;
  EXPECT_FALSE(SelectionFits("/anywhere", 10 * MiB));
  SetFreeSpaceSource(failing_space);
  EXPECT_TRUE(SelectionFits("/anywhere", UINT64_MAX)) << "a failed query starts unchecked";
  SetFreeSpaceSource(nullptr);

  temp_dir dir;
  uint64_t free_bytes = 0, total_bytes = 0;
  EXPECT_TRUE(QueryFreeSpace(dir.path() + "/not/yet/made", &free_bytes, &total_bytes))
      << "asks the nearest existing folder";
  EXPECT_GT(total_bytes, 0u);
  EXPECT_FALSE(SelectionFits(dir.path(), UINT64_MAX));
}

TEST(DownloadWorker, CopiesEveryCheckedEntryByteForByte) {
  download_fixture f;
  f.add(0x100, MiB / 2, 8);
  f.add(0x101, 3 * MiB + 123, 9);
  f.add(0x102, MiB / 2, 10);
  f.add(0x103, 0, 11);
  f.add(0x104, MiB / 2, 12);
  f.samples[2].held.checked = 0;
  DownloadWorker w;
  ASSERT_TRUE(w.Start(f.items(), f.dir.path() + "/", with(f.fake, true)));
  w.Wait();
  EXPECT_EQ(w.Outcome(), download_outcome::complete);
  EXPECT_STREQ(OutcomeMessage(w.Outcome()), MSG_DOWNLOAD_COMPLETE);
  EXPECT_EQ(w.CopiedBytes(), 3 * MiB + 123 + MiB + 0) << "bytes copied, not whole blocks";
  EXPECT_EQ(w.SelectedBytes(), w.CopiedBytes());
  ASSERT_EQ(w.Reports().size(), 4u) << "one report per checked entry";
  for (const sample& s : f.samples) {
    if (!s.held.checked) {
      EXPECT_FALSE(std::filesystem::exists(f.dest_of(s)));
      continue;
    }
    EXPECT_EQ(read_file(f.dest_of(s)), s.rec.data) << s.held.entry.result.name;
  }
  for (const copy_report& r : w.Reports()) {
    const auto data = read_file(r.dest_path);
    Sha256 expect;
    expect.Update(data.data(), data.size());
    EXPECT_EQ(Sha256::Hex(r.sha256), Sha256::Hex(expect.Finish()));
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
    f.samples[1].rec.fail_open = true;
    DownloadWorker w;
    ASSERT_TRUE(w.Start(f.items(), f.dir.path(), with(f.fake)));
    w.Wait();
    EXPECT_EQ(w.CopiedBytes(), r.first);
    EXPECT_EQ(w.Outcome(), download_outcome::io_error);
    EXPECT_STREQ(OutcomeMessage(w.Outcome()), MSG_IO_ERROR);
    EXPECT_EQ(statuses(w), (std::vector<copy_status>{copy_status::ok, copy_status::failed}));
    EXPECT_EQ(f.fake.open_handles(), 0);
  }
}

TEST(DownloadWorker, ReadThatStopsShortFailsTheEntry) {
  download_fixture f;
  f.add(0x100, 3 * MiB, 8);
  f.samples[0].rec.fail_read_after = MiB + 512;
  f.add(0x101, MiB, 9);
  DownloadWorker w;
  ASSERT_TRUE(w.Start(f.items(), f.dir.path(), with(f.fake)));
  w.Wait();
  EXPECT_EQ(w.Outcome(), download_outcome::io_error);
  EXPECT_EQ(statuses(w), (std::vector<copy_status>{copy_status::failed, copy_status::ok}));
  EXPECT_EQ(w.Reports()[0].bytes_copied, MiB + 512);
  EXPECT_EQ(w.CopiedBytes(), 2 * MiB + 512);
}

TEST(DownloadWorker, FailedWriteOrFolderFailsOnlyThatEntry) {
  download_fixture f;
  f.add(0x100, 2 * MiB, 8);
  f.add(0x101, MiB, 9);
  // The first file's name is a link to a device that is always full.
  const std::string folder = f.dir.path() + "/Disk00_Part00/2011-06-23/001/";
  ASSERT_TRUE(CreateDirectoryTree(folder));
  ASSERT_EQ(symlink("/dev/full", f.dest_of(f.samples[0]).c_str()), 0);
  DownloadWorker w;
  ASSERT_TRUE(w.Start(f.items(), f.dir.path(), with(f.fake)));
  w.Wait();
  EXPECT_EQ(statuses(w), (std::vector<copy_status>{copy_status::failed, copy_status::ok}));
  EXPECT_NE(w.Reports()[0].reason.find("write failed"), std::string::npos) << w.Reports()[0].reason;
  EXPECT_EQ(w.Outcome(), download_outcome::io_error);
  EXPECT_EQ(read_file(f.dest_of(f.samples[1])), f.samples[1].rec.data);

  // A plain file where the date folder belongs.
  download_fixture g;
  g.add(0x100, MiB, 8);
  ASSERT_TRUE(CreateDirectoryTree(g.dir.path() + "/Disk00_Part00"));
  std::ofstream(g.dir.path() + "/Disk00_Part00/2011-06-23") << "x";
  DownloadWorker w2;
  ASSERT_TRUE(w2.Start(g.items(), g.dir.path(), with(g.fake)));
  w2.Wait();
  EXPECT_EQ(w2.Outcome(), download_outcome::io_error);
  EXPECT_EQ(w2.CopiedBytes(), 0u);
}

TEST(DownloadWorker, NameLeavingItsFolderIsRefused) {
  download_fixture f;
  f.add(0x100, MiB, 8);
  f.samples[0].rec.name_override = "08.00.00-08.30.00[R][@100][0]/../../../escape.dav";
  std::snprintf(f.samples[0].held.entry.result.name, FIND_NAME_BYTES, "%s",
                f.samples[0].rec.name_override.c_str());
  DownloadWorker w;
  ASSERT_TRUE(w.Start(f.items(), f.dir.path(), with(f.fake)));
  w.Wait();
  EXPECT_EQ(w.Outcome(), download_outcome::io_error);
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() + "/Disk00_Part00/escape.dav"));
  EXPECT_FALSE(std::filesystem::exists(f.dir.path() + "/escape.dav"));
}

TEST(DownloadWorker, CancelInTheMiddleOfARecordingKeepsWhatWasWritten) {
  download_fixture f;
  f.add(0x100, MiB, 8);
  f.add(0x101, 5 * MiB, 9);
  f.add(0x102, MiB, 10);
  DownloadWorker w;
  f.fake.on_read = [&w](uint32_t cluster, uint64_t pos) {
    if (cluster == 0x101 && pos >= 2 * MiB) w.Cancel();
  };
  ASSERT_TRUE(w.Start(f.items(), f.dir.path(), with(f.fake, true)));
  w.Wait();
  EXPECT_EQ(w.Outcome(), download_outcome::cancelled);
  EXPECT_EQ(OutcomeMessage(w.Outcome()), nullptr) << "cancelling shows no message";
  EXPECT_EQ(statuses(w), (std::vector<copy_status>{copy_status::ok, copy_status::cancelled,
                                                   copy_status::cancelled}));
  EXPECT_EQ(read_file(f.dest_of(f.samples[0])), f.samples[0].rec.data);
  const auto partial = read_file(f.dest_of(f.samples[1]));
  EXPECT_EQ(partial.size(), 2 * MiB);
  EXPECT_TRUE(std::equal(partial.begin(), partial.end(), f.samples[1].rec.data.begin()));
  EXPECT_FALSE(std::filesystem::exists(f.dest_of(f.samples[2])));
  EXPECT_FALSE(w.Reports()[2].file_written);
  EXPECT_EQ(w.CopiedBytes(), 3 * MiB);
  EXPECT_EQ(f.fake.open_handles(), 0);
}

TEST(DownloadWorker, StopDownloadEndsTheWorkerAndItCanStartAgain) {
  download_fixture f;
  f.add(0x100, 8 * MiB, 8);
  DownloadWorker w;
  std::atomic<bool> stopping{false};
  f.fake.on_read = [&stopping](uint32_t, uint64_t) {
    while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const auto items = f.items();
  ASSERT_TRUE(w.Start(items, f.dir.path(), with(f.fake)));
  EXPECT_TRUE(w.IsRunning());
  EXPECT_FALSE(w.Start(items, f.dir.path(), with(f.fake))) << "one download at a time";
  stopping = true;
  EXPECT_TRUE(w.StopDownload());
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(w.Outcome(), download_outcome::cancelled);
  f.fake.on_read = nullptr;
  ASSERT_TRUE(w.Start(items, f.dir.path(), with(f.fake)));
  w.Wait();
  EXPECT_EQ(w.Outcome(), download_outcome::complete);
  EXPECT_EQ(w.CopiedBytes(), 8 * MiB);
}

TEST(Sha256, KnownVectors) {
  struct row {
    std::string input;
    const char* digest;
  };
  const row rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (bool hw : {false, true}) {
    for (const row& r : rows) {
      Sha256 h(hw);
      h.Update(r.input.data(), r.input.size());
      EXPECT_EQ(Sha256::Hex(h.Finish()), r.digest) << (hw ? "hw " : "") << r.input.size();
    }
  }
}

TEST(Sha256, PiecesAndInstructionSetsAgree) {
  const auto data = pattern_bytes(300000, 7);
  for (size_t length : {size_t{0}, size_t{55}, size_t{56}, size_t{63}, size_t{64}, size_t{65},
                        size_t{1000}, data.size()}) {
    Sha256 whole(false);
    whole.Update(data.data(), length);
    const auto expect = whole.Finish();
    Sha256 pieces(true);
    for (size_t at = 0, step = 1; at < length; at += step, step = step * 3 % 97 + 1)
      pieces.Update(data.data() + at, std::min(step, length - at));
    EXPECT_EQ(pieces.Finish(), expect) << length;
  }
}

TEST(Manifest, FieldsAreQuotedWhenNeeded) {
  EXPECT_EQ(CsvField("plain"), "plain");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(CsvField(""), "");
}

TEST(Manifest, OneRowPerRecording) {
  sample a = make_sample(0x100, 3, 8);
  sample b = make_sample(0x101, 5, 23);
  b.held.entry.end_day = 24;
  b.held.entry.end_hour = 0;
  b.held.entry.end_minute = 10;
  b.held.entry.channel = 4;
  b.held.entry.partition = 1;
  copy_report ra;
  ra.item = &a.held;
  ra.dest_path = "/out,put/a.dav";
  ra.source_path = "/mnt/idea0/2011-06-23/001/a";
  ra.bytes_copied = 3;
  ra.status = copy_status::ok;
  ra.hashed = true;
  Sha256 h;
  h.Update("abc", 3);
  ra.sha256 = h.Finish();
  copy_report rb;
  rb.item = &b.held;
  rb.dest_path = "/out/b.dav";
  rb.source_path = "/mnt/idea1/2011-06-23/005/b";
  rb.status = copy_status::cancelled;
  EXPECT_EQ(ManifestText({ra, rb}),
            "destination,source,disk,partition,channel,start,end,bytes,sha256,status\n"
            "\"/out,put/a.dav\",/mnt/idea0/2011-06-23/001/a,Disk1,0,1,2011-06-23 08:00:00,"
            "2011-06-23 08:30:00,3,"
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad,ok\n"
            "/out/b.dav,/mnt/idea1/2011-06-23/005/b,Disk1,1,5,2011-06-23 23:00:00,"
            "2011-06-24 00:10:00,0,,cancelled\n");
}
