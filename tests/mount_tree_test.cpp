// The mount's folder tree without FUSE: path resolution, listings and their
// caches, handles and reads over an in-memory source; then the same tree
// over the real core on a small in-memory partition, read from several
// threads; the core lock; the command line and the mount-point checks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "adapt_disk.h"
#include "common/print.h"
#include "core/disk_refresh.h"
#include "core/wall_time.h"
#include "core/core_lock.h"
#include "core_source.h"
#include "drive_env.h"
#include "inode_table.h"
#include "mount_args.h"
#include "sektal.h"
#include "temp_dir.h"
#include "tree_model.h"
#include "volume/cache.h"
#include "volume/fstime.h"

namespace {

// ---- An in-memory source ----

struct fake_entry {
  partition_id partition;
  std::string day;
  int channel;
  // The size in the listing is separate from bytes.size(), so a test can tell which of the two an
  // answer was taken from.
  listed_recording listed;
  std::vector<uint8_t> bytes;
  // Makes the source return no stream for an entry that it still lists.
  bool fail_open = false;
  uint64_t fail_after = UINT64_MAX;  // reads past this byte fail
  int fd = -1;                       // when set, the bytes lie in this file from offset 0
};

// Stands in for the core: answers come from the entries vector, which tests fill and change
// directly. It counts listing calls and open streams, which shows whether the tree caches its
// listings and closes what it opens.
class fake_source : public tree_source {
 public:
  std::vector<partition_id> parts = {{0, 0}, {1, 2}};
  std::vector<fake_entry> entries;
  bool work_dir_readable = true;
  int listing_calls = 0;
  int open_streams = 0;

  std::vector<partition_id> partitions() override { return parts; }
  std::vector<std::string> days(partition_id p) override {
    ++listing_calls;
    std::vector<std::string> out;
    // Each day once, in the order of its first entry.
    for (const fake_entry& e : entries)
      if (same(e.partition, p) && std::find(out.begin(), out.end(), e.day) == out.end()) out.push_back(e.day);
    return out;
  }
  // Channel 0 asks for the recordings of all channels of the day, any other number for that
  // channel alone.
  std::vector<listed_recording> recordings(partition_id p, const std::string& day, int channel) override {
    ++listing_calls;
    std::vector<listed_recording> out;
    for (const fake_entry& e : entries)
      if (same(e.partition, p) && e.day == day && (channel == 0 || e.channel == channel))
        out.push_back(e.listed);
    return out;
  }
  int max_channel() const override { return 64; }
  bool work_dir(partition_id p, uint8_t record[WORK_DIR_BYTES]) override {
    // Byte i holds i plus the partition number, so records of partitions with different numbers
    // differ. The buffer is filled even when the result is false, and callers must go by the
    // result.
    for (size_t i = 0; i < WORK_DIR_BYTES; ++i) record[i] = static_cast<uint8_t>(i + p.part);
    return work_dir_readable;
  }
  // Defined after fake_stream, since make_unique needs the complete class.
  std::unique_ptr<source_stream> open(partition_id p, const std::string& relative) override;

 private:
  static bool same(partition_id a, partition_id b) { return a.disk == b.disk && a.part == b.part; }
};

// Reads from an entry it refers to but does not own. The entries vector must not grow or shrink
// while a stream is open, as that could move the entry. Constructor and destructor keep the
// source's count of open streams.
class fake_stream : public source_stream {
 public:
  fake_stream(const fake_entry& e, int* open_count) : e_(e), open_count_(open_count) { ++*open_count_; }
  ~fake_stream() override { --*open_count_; }
  uint64_t length() const override { return e_.bytes.size(); }
  ssize_t read(uint64_t offset, void* buffer, size_t n) override {
    // A request that reaches past fail_after fails as a whole, with no short read up to that byte.
    // A request ending exactly there still succeeds.
    if (offset + n > e_.fail_after) return -1;
    // The offset may not lie beyond the end, because the unsigned difference would wrap around.
    // The tree has to cut requests to length() before it calls.
    n = std::min<uint64_t>(n, e_.bytes.size() - offset);
    std::memcpy(buffer, e_.bytes.data() + offset, n);
    return static_cast<ssize_t>(n);
  }
  bool locate(uint64_t offset, size_t n, std::vector<file_piece>* pieces) override {
    // False means the bytes have to be read instead: either the entry has no descriptor or the
    // range runs past the end. Nothing is added to pieces then.
    if (e_.fd < 0 || offset + n > e_.bytes.size()) return false;
    pieces->push_back({e_.fd, offset, n});
    return true;
  }

 private:
  const fake_entry& e_;
  int* open_count_;
};

// Finds the entry by its path below the partition, built the way the tree builds it: day, channel
// folder, name. No match and fail_open both give null.
std::unique_ptr<source_stream> fake_source::open(partition_id p, const std::string& relative) {
  for (const fake_entry& e : entries) {
    if (same(e.partition, p) &&
        relative == e.day + "/" + channel_folder_name(e.channel) + "/" + e.listed.name)
      return e.fail_open ? nullptr : std::make_unique<fake_stream>(e, &open_streams);
  }
  return nullptr;
}

std::vector<uint8_t> pattern_bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  // i * 7 alone repeats every 256 bytes, which would make all sectors alike. Adding i >> 9 shifts
  // the pattern by one for each 512 bytes, so byte 512 is seed + 1 where byte 0 is seed, and a
  // read from the wrong sector is noticed.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 9));
  return v;
}

constexpr int64_t MOUNT_TIME = 1700000000;
const char* const A = "08.00.00-08.10.00[R][@28][0].dav";
const char* const B = "09.00.00-09.05.00[A][@41][0].dav";
const char* const C = "23.50.00-00.10.00[M][@52][0].dav";

// A tree over four recordings on two partitions. Each test builds its own tree_model, so it can
// change the source before the model asks for anything and starts with empty caches.
class Tree : public ::testing::Test {
 protected:
  fake_source source;
  void SetUp() override {
    // The listing may give a size above the stream's (whole KiB): kept as listed.
    add({0, 0}, "2024-03-14", 1, A, 1710403200, 5000, 4608);
    add({0, 0}, "2024-03-14", 2, B, 1710406800, 3000, 3000);
    add({0, 0}, "2024-03-15", 1, C, 1710546600, 2048, 2048);
    // Channel 64 is the highest that max_channel allows.
    add({1, 2}, "2024-03-15", 64, B, 1710493200, 10, 10);
  }
  void add(partition_id p, const char* day, int channel, const char* name, int64_t start,
           uint64_t listed_size, size_t bytes) {
    fake_entry e;
    e.partition = p;
    e.day = day;
    e.channel = channel;
    e.listed.name = name;
    e.listed.start = start;
    e.listed.size = listed_size;
    // The seed is the entry's position plus one, which gives each recording its own bytes.
    e.bytes = pattern_bytes(bytes, static_cast<uint8_t>(source.entries.size() + 1));
    source.entries.push_back(std::move(e));
  }
  std::vector<std::string> names(tree_model& m, const std::string& path) {
    std::vector<std::string> out;
    EXPECT_EQ(m.list(path, &out), 0) << path;
    return out;
  }
  // Folders of a day carry the local midnight as their time, so the expected value goes through
  // the same zone rules instead of being a fixed number.
  int64_t midnight(int y, int mo, int d) {
    int64_t t = 0;
    EXPECT_TRUE(wall_time_of({y, mo, d, 0, 0, 0}, &t));
    return t;
  }
};

using strings = std::vector<std::string>;

// Every folder below path, listed with its nodes: the names are those of a
// plain listing and each node is the one its path looks up (what the kernel
// is told with a listing must match what it would ask for).
void expect_listed_nodes_match_lookups(tree_model& m, const std::string& path) {
  strings names, plain;
  std::vector<tree_node> nodes;
  ASSERT_EQ(m.list_nodes(path, &names, &nodes), 0) << path;
  ASSERT_EQ(m.list(path, &plain), 0) << path;
  EXPECT_EQ(names, plain) << path;
  ASSERT_EQ(nodes.size(), names.size()) << path;
  for (size_t i = 0; i < names.size(); ++i) {
    // The root already ends in a slash; joining it like other folders would give "//idea0", which
    // lookup refuses.
    const std::string child = path == "/" ? "/" + names[i] : path + "/" + names[i];
    tree_node looked{};
    ASSERT_EQ(m.lookup(child, &looked), 0) << child;
    EXPECT_EQ(nodes[i].kind, looked.kind) << child;
    EXPECT_EQ(nodes[i].size, looked.size) << child;
    EXPECT_EQ(nodes[i].mtime, looked.mtime) << child;
    // Files end the descent, so one call on "/" covers the whole tree.
    if (!node_is_file(looked.kind)) expect_listed_nodes_match_lookups(m, child);
  }
}

TEST_F(Tree, FoldersHoldPartitionsDaysChannelsAndRecordings) {
  tree_model m(source, MOUNT_TIME);
  EXPECT_EQ(names(m, "/"), (strings{"idea0", "ideb2"}));
  // Days come first in order, then the two fixed entries that each partition has. Disk 0 gives the
  // letter a and disk 1 the letter b, followed by the partition number.
  EXPECT_EQ(names(m, "/idea0"), (strings{"2024-03-14", "2024-03-15", "DVRWorkDirectory", "recovered"}));
  // Only channels with recordings, and never folder 000.
  EXPECT_EQ(names(m, "/idea0/2024-03-14"), (strings{"001", "002"}));
  EXPECT_EQ(names(m, "/idea0/2024-03-14/001"), (strings{A}));
  EXPECT_EQ(names(m, "/ideb2/2024-03-15"), (strings{"064"}));

  tree_node n{};
  ASSERT_EQ(m.lookup(std::string("/idea0/2024-03-14/001/") + A, &n), 0);
  EXPECT_EQ(n.kind, node_kind::recording);
  // The listed size, not the 4608 bytes the stream holds: a lookup answers from the listing and
  // opens no stream.
  EXPECT_EQ(n.size, 5000u);
  EXPECT_EQ(n.mtime, 1710403200);
  ASSERT_EQ(m.lookup("/idea0/DVRWorkDirectory", &n), 0);
  EXPECT_EQ(n.kind, node_kind::work_dir);
  EXPECT_EQ(n.size, WORK_DIR_BYTES);
  ASSERT_EQ(m.lookup("/idea0/2024-03-15/001", &n), 0);
  EXPECT_EQ(n.kind, node_kind::channel);
  // A channel folder takes its day's midnight, while the root has no day and takes the time given
  // to the model.
  EXPECT_EQ(n.mtime, midnight(2024, 3, 15));
  ASSERT_EQ(m.lookup("/", &n), 0);
  EXPECT_EQ(n.mtime, MOUNT_TIME);

  std::vector<std::string> out;
  EXPECT_EQ(m.list("/idea0/DVRWorkDirectory", &out), -ENOTDIR);
}

TEST_F(Tree, ListingsWithNodesAgreeWithLookups) {
  tree_model m(source, MOUNT_TIME);
  expect_listed_nodes_match_lookups(m, "/");
  strings names;
  std::vector<tree_node> nodes;
  EXPECT_EQ(m.list_nodes("/idea0/DVRWorkDirectory", &names, &nodes), -ENOTDIR);
  EXPECT_EQ(m.list_nodes("/idea9", &names, &nodes), -ENOENT);
}

TEST_F(Tree, PathsOutsideTheTreeAreNotFound) {
  tree_model m(source, MOUNT_TIME);
  const std::string rec = std::string("/idea0/2024-03-14/001/") + A;
  // Near misses of valid paths: partitions that do not exist, a day and a channel without their
  // leading zeros, the folder 000, a recording under the wrong channel, something below a file, a
  // doubled slash and a missing first slash. A name must match exactly as it is listed.
  for (const std::string& path :
       {std::string("/idec0"), std::string("/idea1"), std::string("/idea0/2024-03-16"),
        std::string("/idea0/2024-3-14"), std::string("/idea0/2024-03-14/003"),
        std::string("/idea0/2024-03-14/1"), std::string("/idea0/2024-03-14/000"),
        std::string("/idea0/2024-03-14/001/") + B, rec + "/x", std::string("/idea0//2024-03-14"),
        std::string("idea0"), std::string(""), std::string("/ideb2/DVRWorkDirectory/x")}) {
    tree_node n{};
    EXPECT_EQ(m.lookup(path, &n), -ENOENT) << path;
  }
}

TEST_F(Tree, ListingsAreAskedForOnce) {
  tree_model m(source, MOUNT_TIME);
  names(m, "/idea0");
  names(m, "/idea0/2024-03-14");
  // Taken after the first round has filled the caches; from here on the count must stand still.
  // Folder 002 was not listed before, yet costs no call, so the day's listing has already brought
  // in its channels.
  const int calls = source.listing_calls;
  for (int i = 0; i < 3; ++i) {
    names(m, "/idea0");
    names(m, "/idea0/2024-03-14");
    names(m, "/idea0/2024-03-14/002");
    tree_node n{};
    m.lookup(std::string("/idea0/2024-03-14/001/") + A, &n);
  }
  EXPECT_EQ(source.listing_calls, calls);
}

TEST_F(Tree, OpeningRefusesWritesAndFoldersAndReportsBrokenStreams) {
  // Entry 1 is recording B in channel 2. It stays in the listing, so the open below fails with EIO
  // and not with ENOENT.
  source.entries[1].fail_open = true;
  tree_model m(source, MOUNT_TIME);
  const std::string a = std::string("/idea0/2024-03-14/001/") + A;
  uint64_t h = 0;
  EXPECT_EQ(m.open(a, true, &h), -EROFS);
  // The path does not exist, but the answer is EROFS: the wish to write is refused before the path
  // is looked up.
  EXPECT_EQ(m.open("/idea0/new.dav", true, &h), -EROFS);
  EXPECT_EQ(m.open("/idea0/DVRWorkDirectory", true, &h), -EROFS);
  EXPECT_EQ(m.open("/idea0/2024-03-14", false, &h), -EISDIR);
  EXPECT_EQ(m.open("/idea0/none.dav", false, &h), -ENOENT);
  EXPECT_EQ(m.open(std::string("/idea0/2024-03-14/002/") + B, false, &h), -EIO);
  // None of the failed opens may leave a handle or a stream behind.
  EXPECT_EQ(m.open_handles(), 0u);
  EXPECT_EQ(source.open_streams, 0);
}

TEST_F(Tree, ReadsDeliverTheStreamAtAnyOffsetAndEndAtItsLength) {
  tree_model m(source, MOUNT_TIME);
  const std::vector<uint8_t>& bytes = source.entries[0].bytes;  // 4608, listed as 5000
  uint64_t h = 0;
  ASSERT_EQ(m.open(std::string("/idea0/2024-03-14/001/") + A, false, &h), 0);
  // The stream ends at 4608, so a read of 4096 at 4096 gives 512 bytes and one of 100 at 4600
  // gives 8. Offset 5000 is the end by the listed size and gives 0 like any other offset past the
  // stream.
  struct {
    uint64_t offset;
    size_t n;
    ssize_t expect;
  } cases[] = {
      {0, 4096, 4096}, {4096, 4096, 512}, {1000, 10, 10},   {4600, 100, 8},
      {4608, 4096, 0}, {5000, 10, 0},     {1 << 30, 10, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> buf(c.n);
    ASSERT_EQ(m.read(h, c.offset, buf.data(), c.n), c.expect) << c.offset;
    for (ssize_t i = 0; i < c.expect; ++i) ASSERT_EQ(buf[i], bytes[c.offset + i]) << c.offset + i;
  }
  m.release(h);
  uint8_t byte;
  // A released handle is unknown from then on, so a late read gets an error instead of another
  // file's bytes.
  EXPECT_EQ(m.read(h, 0, &byte, 1), -EBADF);
  EXPECT_EQ(source.open_streams, 0);
}

// Located bytes stop at the stream's end; the work-directory record and
// streams kept elsewhere are read instead.
TEST_F(Tree, LocatedBytesEndAtTheStreamsLength) {
  // The number is passed through and compared, and no read is made from it, so it need not be an
  // open descriptor.
  source.entries[0].fd = 42;
  tree_model m(source, MOUNT_TIME);
  uint64_t h = 0, other = 0, work = 0;
  ASSERT_EQ(m.open(std::string("/idea0/2024-03-14/001/") + A, false, &h), 0);
  ASSERT_EQ(m.open(std::string("/idea0/2024-03-14/002/") + B, false, &other), 0);
  ASSERT_EQ(m.open("/idea0/DVRWorkDirectory", false, &work), 0);
  // The result is the number of bytes located: 512 at offset 4096 of 4608, and 0 at the end.
  // ENOTSUP tells the caller to use read for this range, EBADF that the handle is unknown.
  struct {
    uint64_t handle, offset;
    size_t n;
    ssize_t expect;
  } cases[] = {
      {h, 0, 4096, 4096},        {h, 4096, 4096, 512},     {h, 4608, 4096, 0},
      {other, 0, 512, -ENOTSUP}, {work, 0, 300, -ENOTSUP}, {h + 100, 0, 512, -EBADF},
  };
  for (const auto& c : cases) {
    std::vector<file_piece> pieces;
    ASSERT_EQ(m.locate(c.handle, c.offset, c.n, &pieces), c.expect) << c.offset;
    // Neither an end nor an error may leave a piece behind that the caller could send.
    if (c.expect <= 0) {
      EXPECT_TRUE(pieces.empty());
      continue;
    }
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].fd, 42);
    EXPECT_EQ(pieces[0].offset, c.offset);
    EXPECT_EQ(pieces[0].length, static_cast<size_t>(c.expect));
  }
}

TEST_F(Tree, AFailingReadIsAnErrorNotAnEarlyEnd) {
  // The first read ends exactly at byte 2048 and succeeds; the second begins there and fails. It
  // must give EIO, because a result of 0 would look like the end of the file and a copy would be
  // cut short unnoticed.
  source.entries[0].fail_after = 2048;
  tree_model m(source, MOUNT_TIME);
  uint64_t h = 0;
  ASSERT_EQ(m.open(std::string("/idea0/2024-03-14/001/") + A, false, &h), 0);
  std::vector<uint8_t> buf(4096);
  EXPECT_EQ(m.read(h, 0, buf.data(), 2048), 2048);
  EXPECT_EQ(m.read(h, 2048, buf.data(), 4096), -EIO);
}

TEST_F(Tree, TheWorkDirectoryFileIsItsRecord) {
  tree_model m(source, MOUNT_TIME);
  uint64_t h = 0;
  ASSERT_EQ(m.open("/ideb2/DVRWorkDirectory", false, &h), 0);
  std::vector<uint8_t> buf(4096);
  // The record is 300 bytes long, so a buffer of 4096 is filled in part. This is partition 2,
  // whose record starts with 2 and ends with 301 cut to a byte, 45.
  ASSERT_EQ(m.read(h, 0, buf.data(), buf.size()), 300);
  EXPECT_EQ(buf[0], 2);
  EXPECT_EQ(buf[299], static_cast<uint8_t>(299 + 2));
  EXPECT_EQ(m.read(h, 299, buf.data(), 10), 1);
  EXPECT_EQ(m.read(h, 300, buf.data(), 10), 0);

  fake_source unreadable;
  unreadable.work_dir_readable = false;
  tree_model u(unreadable, MOUNT_TIME);
  // The record is fetched when the file is opened, so a failure shows at open and not at the first
  // read.
  EXPECT_EQ(u.open("/idea0/DVRWorkDirectory", false, &h), -EIO);
}

TEST_F(Tree, ClosingAllHandlesClosesEveryStream) {
  tree_model m(source, MOUNT_TIME);
  uint64_t h1 = 0, h2 = 0, h3 = 0;
  ASSERT_EQ(m.open(std::string("/idea0/2024-03-14/001/") + A, false, &h1), 0);
  ASSERT_EQ(m.open(std::string("/idea0/2024-03-14/001/") + A, false, &h2), 0);
  ASSERT_EQ(m.open(std::string("/idea0/2024-03-15/001/") + C, false, &h3), 0);
  // Opening one path twice gives two handles with a stream each, so releasing one leaves the other
  // readable.
  EXPECT_NE(h1, h2);
  EXPECT_EQ(source.open_streams, 3);
  m.release(h2);
  EXPECT_EQ(source.open_streams, 2);
  // Closes the two handles left open without a release for either, as at the end of a mount.
  m.close_all();
  EXPECT_EQ(source.open_streams, 0);
  EXPECT_EQ(m.open_handles(), 0u);
}

// ---- The core lock ----

// A source whose first partition holds recordings that no listing shows.
class recovering_source : public fake_source {
 public:
  // What a scan of partition 0 of disk 0 finds; scans of other partitions find nothing but are
  // counted as well.
  std::vector<recovered_listing> found;
  fake_entry bytes;
  int scans = 0;
  std::vector<recovered_listing> recovered(partition_id p) override {
    ++scans;
    return p.disk == 0 && p.part == 0 ? found : std::vector<recovered_listing>{};
  }
  std::unique_ptr<source_stream> open_recovered(partition_id, const recovered_listing& r) override {
    // Compares the name with that of the first find alone. Other names get no stream, which the
    // test uses for a recovered recording that cannot be opened.
    return r.name == found[0].name ? std::make_unique<fake_stream>(bytes, &open_streams) : nullptr;
  }
};

TEST(RecoveredTree, RecoveredRecordingsHaveTheirOwnFolders) {
  recovering_source source;
  source.entries.push_back({});
  source.entries[0].partition = {0, 0};
  source.entries[0].day = "2024-03-14";
  source.entries[0].channel = 1;
  source.entries[0].listed = {A, 1710403200, 10};
  const char* whole = "07.00.00-07.30.00[R][@12f][0][whole].dav";
  const char* lost = "07.10.00-07.40.00[R][@1bc][0][head-lost].dav";
  // The same name lies under two days and channels, so the tree must keep the finds apart by
  // folder and not by name.
  source.found = {{"2024-03-13", 2, whole, 1710313200, 3000},
                  {"2024-03-13", 2, lost, 1710313800, 512},
                  {"2024-03-14", 5, whole, 1710399600, 512}};
  source.bytes.bytes = pattern_bytes(3000, 9);
  tree_model m(source, MOUNT_TIME);
  std::vector<std::string> out;
  // Every partition shows the folder; the scan waits until it is opened.
  ASSERT_EQ(m.list("/idea0", &out), 0);
  EXPECT_EQ(out, (strings{"2024-03-14", "DVRWorkDirectory", "recovered"}));
  ASSERT_EQ(m.list("/ideb2", &out), 0);
  EXPECT_EQ(out, (strings{"DVRWorkDirectory", "recovered"}));
  tree_node n{};
  ASSERT_EQ(m.lookup("/ideb2/recovered", &n), 0);
  EXPECT_EQ(n.kind, node_kind::recovered);
  // Listing a partition and looking up its recovered folder may not start a scan, since a scan
  // goes through the partition and would slow down every look at the parent folder.
  EXPECT_EQ(source.scans, 0);
  ASSERT_EQ(m.list("/ideb2/recovered", &out), 0);
  EXPECT_EQ(out, strings{});  // nothing recovered there
  EXPECT_EQ(m.lookup("/ideb2/recovered/2024-03-13", &n), -ENOENT);
  // The lookup after the listing reuses its result. An empty result is remembered too; otherwise a
  // partition without finds would be scanned on each access.
  EXPECT_EQ(source.scans, 1);
  ASSERT_EQ(m.list("/idea0/recovered", &out), 0);
  EXPECT_EQ(out, (strings{"2024-03-13", "2024-03-14"}));
  ASSERT_EQ(m.list("/idea0/recovered/2024-03-13", &out), 0);
  EXPECT_EQ(out, (strings{"002"}));
  ASSERT_EQ(m.list("/idea0/recovered/2024-03-13/002", &out), 0);
  EXPECT_EQ(out, (strings{whole, lost}));

  EXPECT_EQ(source.scans, 2);  // once a partition
  const std::string path = std::string("/idea0/recovered/2024-03-13/002/") + whole;
  ASSERT_EQ(m.lookup(path, &n), 0);
  EXPECT_EQ(n.kind, node_kind::recovered_recording);
  EXPECT_TRUE(node_is_file(n.kind));
  EXPECT_EQ(n.size, 3000u);
  EXPECT_EQ(n.mtime, 1710313200);
  uint64_t h = 0;
  EXPECT_EQ(m.open(path, true, &h), -EROFS);
  ASSERT_EQ(m.open(path, false, &h), 0);
  std::vector<uint8_t> buf(1000);
  // The last 1000 of 3000 bytes, compared from offset 2000 on, so a read that ignored the offset
  // would fail.
  ASSERT_EQ(m.read(h, 2000, buf.data(), buf.size()), 1000);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), source.bytes.bytes.begin() + 2000));
  m.release(h);
  EXPECT_EQ(m.open(std::string("/idea0/recovered/2024-03-13/002/") + lost, false, &h), -EIO);

  expect_listed_nodes_match_lookups(m, "/");

  // Channel 005 exists, but under the other day; the rest are an unknown day, an unknown name, a
  // name under an empty folder and a path that goes too deep.
  for (const char* missing : {"/idea0/recovered/2024-03-12", "/idea0/recovered/2024-03-13/005",
                              "/idea0/recovered/2024-03-14/005/nothing.dav", "/ideb2/recovered/x",
                              "/idea0/recovered/2024-03-13/002/x/y"})
    EXPECT_EQ(m.lookup(missing, &n), -ENOENT) << missing;
}

TEST(CoreLock, HooksNestInOneThreadAndExcludeOthers) {
  install_core_lock_hooks();
  fs_lock();
  fs_lock();  // the core nests: qv_fopen, then its block pool
  // Starts as true, so the check below passes only if the thread ran and was refused the lock.
  bool other_got_it = true;
  // The attempt needs a thread of its own: the thread that holds the lock may take it again, so
  // trying here would succeed and prove nothing.
  std::thread([&] { other_got_it = core_mutex().try_lock(); }).join();
  EXPECT_FALSE(other_got_it);
  // Each lock needs its own unlock; the mutex is free for others after the second.
  fs_unlock();
  fs_unlock();
  std::thread([&] {
    // A mutex must be released by the thread that holds it, so the unlock happens in here and not
    // after the join.
    other_got_it = core_mutex().try_lock();
    if (other_got_it) core_mutex().unlock();
  }).join();
  EXPECT_TRUE(other_got_it);
}

// ---- The tree over the real core ----

uint32_t at(unsigned h, unsigned m) { return pack_time(12, 3, 14, h, m, 0); }

TEST(CoreTree, ShowsTheAdapterListingsAndReadsTheirBytesFromManyThreads) {
  adapt_disk disk;
  std::vector<adapt_recording> recs(4);
  for (uint32_t i = 0; i < recs.size(); ++i) {
    // Recording i takes clusters i, i + 4 and i + 8 of the test area, so neighbouring clusters
    // belong to different channels. A read that ran on into the next cluster would deliver another
    // channel's bytes.
    recs[i].first_cluster = disk.cluster(i);
    recs[i].clusters = 3;
    recs[i].stride = 4;  // four channels interleaved
    recs[i].channel = i;
    recs[i].start_time = at(8 + i, 0);
    recs[i].head_length = 4;
    // Different end lengths give the four streams different lengths, so a mix-up shows in the size
    // as well as in the bytes.
    recs[i].end_length = static_cast<uint16_t>(20 + i);
    disk.add(recs[i]);
  }
  install_core_lock_hooks();
  {
    core_guard guard(core_mutex());  // every core call runs under the lock
    disk.mount();
  }
  core_source source;
  tree_model m(source, MOUNT_TIME);

  std::vector<std::string> out;
  ASSERT_EQ(m.list("/", &out), 0);
  EXPECT_EQ(out, (strings{"idea0"}));
  ASSERT_EQ(m.list("/idea0", &out), 0);
  EXPECT_EQ(out, (strings{"2012-03-14", "DVRWorkDirectory", "recovered"}));
  ASSERT_EQ(m.list("/idea0/2012-03-14", &out), 0);
  // Channels count from 0 in the recordings and from 1 in the folder names.
  EXPECT_EQ(out, (strings{"001", "002", "003", "004"}));
  std::vector<std::string> paths;
  for (const char* ch : {"001", "002", "003", "004"}) {
    ASSERT_EQ(m.list(std::string("/idea0/2012-03-14/") + ch, &out), 0);
    ASSERT_EQ(out.size(), 1u);
    paths.push_back(std::string("/idea0/2012-03-14/") + ch + "/" + out[0]);
  }

  // Eight threads read the recordings over and over, each in its own order
  // and steps (small buffered reads and large direct ones), so the core is
  // entered from all of them at once.
  std::vector<std::vector<uint8_t>> wants;
  // Worked out from the disk before any thread starts; the threads share these vectors and do not
  // change them.
  for (const adapt_recording& r : recs) wants.push_back(disk.stream_of(r));
  constexpr int THREADS = 8, ROUNDS = 25;
  std::vector<std::thread> threads;
  // One string for each thread, so no lock is needed to write them. The main thread reads them
  // after the joins.
  std::vector<std::string> failures(THREADS);
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      // Even threads read 1000 to 1600 bytes at a time, which do not line up with sectors; odd
      // threads read 64 KiB at a time.
      const size_t step = t % 2 == 0 ? 1000 + 100 * t : 65536;
      for (int round = 0; round < ROUNDS && failures[t].empty(); ++round) {
        // Each thread begins at another recording and moves on by one each round. With eight
        // threads and four recordings, threads t and t + 4 start on the same one, each with its
        // own handle.
        const size_t k = static_cast<size_t>(t + round) % paths.size();
        const std::vector<uint8_t>& want = wants[k];
        uint64_t h = 0;
        if (m.open(paths[k], false, &h) != 0) {
          failures[t] = "open " + paths[k];
          return;
        }
        std::vector<uint8_t> got(want.size());
        for (uint64_t off = 0; off < want.size(); off += step) {
          const size_t n = std::min<uint64_t>(step, want.size() - off);
          if (m.read(h, off, got.data() + off, n) != static_cast<ssize_t>(n)) {
            failures[t] = "read " + paths[k];
            break;
          }
        }
        uint8_t byte;
        // One more byte at the end must give 0. An error there would show that the length is wrong
        // or the end is treated as a failure.
        if (failures[t].empty() && m.read(h, want.size(), &byte, 1) != 0) failures[t] = "no end " + paths[k];
        if (failures[t].empty() && got != want) failures[t] = "bytes of " + paths[k];
        // Reached after a failed read too, so the check for open handles at the end holds whatever
        // the threads found.
        m.release(h);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (const std::string& f : failures) EXPECT_EQ(f, "");

  tree_node n{};
  ASSERT_EQ(m.lookup(paths[0], &n), 0);
  int64_t start = 0;
  ASSERT_TRUE(wall_time_of({2012, 3, 14, 8, 0, 0}, &start));
  EXPECT_EQ(n.mtime, start);
  EXPECT_EQ(m.open_handles(), 0u);
}

// On an image file the recordings' bytes are read straight from the file,
// except where a sector was changed in memory (a repair at mount on a
// read-only drive): those reads go through the core and see the change.
TEST(CoreTree, ReadsStraightFromTheImageExceptSectorsChangedInMemory) {
  adapt_disk disk;
  adapt_recording rec;
  rec.first_cluster = disk.cluster(0);
  rec.clusters = 3;
  rec.stride = 2;
  rec.start_time = at(8, 0);
  rec.head_length = 4;
  disk.add(rec);
  // The second recording fills the clusters between those of the first: 1, 3 and 5 against 0, 2
  // and 4.
  adapt_recording other = rec;
  other.first_cluster = disk.cluster(1);
  other.channel = 1;
  disk.add(other);
  temp_dir dir;
  const std::string image = dir.file("disk.img");
  disk.save(image);
  drive_env drives({image}, true);
  // Drops the core's messages while the drive is mounted; the sink is reset right after, so that
  // it covers nothing else.
  fs_set_print_sink([](const char*, void*) {}, nullptr);
  const disk_refresh_result refresh = refresh_disks();
  fs_set_print_sink(nullptr, nullptr);
  ASSERT_EQ(refresh.mounted, 1);
  install_core_lock_hooks();
  core_source source;
  tree_model m(source, MOUNT_TIME);
  std::vector<std::string> names;
  ASSERT_EQ(m.list("/idea0/2012-03-14/001", &names), 0);
  ASSERT_EQ(names.size(), 1u);
  uint64_t h = 0;
  ASSERT_EQ(m.open("/idea0/2012-03-14/001/" + names[0], false, &h), 0);
  // Not const, because the changed sector is copied into it further down.
  std::vector<uint8_t> want = disk.stream_of(rec);

  std::vector<file_piece> pieces;
  ASSERT_EQ(m.locate(h, 0, want.size(), &pieces), static_cast<ssize_t>(want.size()));
  EXPECT_EQ(pieces.size(), 3u) << "one piece per cluster: the other channel lies between them";
  std::vector<uint8_t> got;
  // Reads the pieces from the file itself, past the tree and the core. Joined in order they must
  // give the stream, which checks offsets, lengths and sequence together.
  for (const file_piece& p : pieces) {
    std::vector<uint8_t> bytes(p.length);
    ASSERT_EQ(pread(p.fd, bytes.data(), p.length, static_cast<off_t>(p.offset)),
              static_cast<ssize_t>(p.length));
    got.insert(got.end(), bytes.begin(), bytes.end());
  }
  EXPECT_TRUE(got == want);

  // Sector 10 of the second cluster changes in memory only.
  const pdp_t& p = disk.header();
  // The recording's second cluster is its first plus the stride. Clusters are 64 sectors long and
  // counted from the start of the data area, and the sum is a sector number on the disk.
  const uint64_t changed = p.start_sector + p.data_off + uint64_t{rec.first_cluster + rec.stride} * 64 + 10;
  std::vector<uint8_t> sector(512, 0x5A);
  ASSERT_EQ(ide_write64(0, 1, changed, sector.data()), 0);
  // The first cluster gives 64 - 4 = 60 sectors to the stream, since its head of 4 is left out.
  // Sector 10 of the second cluster is therefore stream sector 70, at byte 35840.
  const size_t at_changed = (64 - 4 + 10) * 512;  // stream offset of that sector
  std::copy(sector.begin(), sector.end(), want.begin() + static_cast<long>(at_changed));
  // One changed sector makes the whole range unavailable, with no pieces up to the change as a
  // partial answer. The caller then reads the range, or asks for a shorter one as in the next
  // line, which stops just before the change.
  EXPECT_EQ(m.locate(h, 0, want.size(), &pieces), -ENOTSUP);
  EXPECT_EQ(m.locate(h, 0, at_changed, &pieces), static_cast<ssize_t>(at_changed));
  std::vector<uint8_t> read(want.size());
  // The same range through the core has the new sector in place, which the file does not.
  ASSERT_EQ(m.read(h, 0, read.data(), read.size()), static_cast<ssize_t>(read.size()));
  EXPECT_TRUE(read == want);
  m.release(h);
}

// ---- Command line and checks ----

TEST(InodeTable, APathKeepsItsNumberAndEveryNumberItsPath) {
  inode_table t;
  std::string path;
  ASSERT_TRUE(t.path_of(inode_table::ROOT, &path));
  EXPECT_EQ(path, "/");
  EXPECT_EQ(t.number_of("/"), inode_table::ROOT);
  // Numbers are given out when a path is first asked for, and asking again returns the same one.
  // The kernel keeps the numbers, so a path that changed its number would look like another file.
  const uint64_t a = t.number_of("/idea0"), b = t.number_of("/idea0/2024-03-14");
  EXPECT_NE(a, b);
  EXPECT_NE(a, inode_table::ROOT);
  EXPECT_EQ(t.number_of("/idea0"), a);
  ASSERT_TRUE(t.path_of(b, &path));
  EXPECT_EQ(path, "/idea0/2024-03-14");
  // 0, the number after the last one given out, and the largest possible value. None may be taken
  // for a path.
  for (uint64_t unknown : {uint64_t{0}, b + 1, UINT64_MAX})
    EXPECT_FALSE(t.path_of(unknown, &path)) << unknown;

  const struct {
    const char* parent;
    const char* name;
    const char* child;
  } joins[] = {{"/", "idea0", "/idea0"}, {"/idea0", "2024-03-14", "/idea0/2024-03-14"}};
  for (const auto& j : joins) {
    EXPECT_EQ(child_path(j.parent, j.name), j.child);
    EXPECT_EQ(parent_path(j.child), j.parent);
  }
  // The root is its own parent, so going up from it ends there instead of giving an empty path.
  EXPECT_EQ(parent_path("/"), "/");
}

TEST(MountArgs, ParsesTheCommandLine) {
  mount_args a;
  std::string error;
  ASSERT_TRUE(parse_mount_args(
      {"--drive", "x.img", "--read-only", "--drive", "/dev/sdb", "mnt", "-f", "-o", "allow_other"}, &a,
      &error));
  EXPECT_EQ(a.drives, (strings{"x.img", "/dev/sdb"}));
  EXPECT_FALSE(a.write) << "read-only is the default, and --read-only keeps it";
  EXPECT_TRUE(a.foreground);
  EXPECT_EQ(a.mount_point, "mnt");
  EXPECT_EQ(a.fuse_options, (strings{"allow_other"}));
  // Parses into the same struct as before. The mount point is accepted again, though two in one
  // command line are refused, so each call starts from the defaults.
  ASSERT_TRUE(parse_mount_args({"--write", "-v", "--log", "m.log", "mnt"}, &a, &error));
  EXPECT_TRUE(a.write);
  EXPECT_TRUE(a.verbose);
  EXPECT_EQ(a.log, "m.log");
  EXPECT_EQ(a.retries, -1) << "the library's default";
  ASSERT_TRUE(parse_mount_args({"--retries", "0", "mnt"}, &a, &error));
  EXPECT_EQ(a.retries, 0);

  // An option at the end of the line and an empty value count both as a missing value. A retry
  // count of -1 is refused although it stands for the default inside mount_args, as the range on
  // the command line starts at 0.
  struct {
    strings args;
    const char* error;
  } bad[] = {
      {{}, "no mount point given (see --help)"},
      {{"--drive"}, "--drive needs a value"},
      {{"mnt", "-o"}, "-o needs a value"},
      {{"--drive", "", "mnt"}, "--drive needs a value"},
      {{"mnt", "--log"}, "--log needs a value"},
      {{"mnt", "other"}, "more than one mount point given"},
      {{"mnt", "-d"}, "unknown option '-d' (see --help)"},
      {{"--retries", "two", "mnt"}, "--retries needs a number of reads from 0 to 999"},
      {{"--retries", "-1", "mnt"}, "--retries needs a number of reads from 0 to 999"},
      {{"mnt", "--retries"}, "--retries needs a value"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(parse_mount_args(c.args, &a, &error));
    EXPECT_EQ(error, c.error);
  }
}

// Each map is stored as a pair of drive and map file. Here it goes to b.img, the nearest drive
// before it, and a.img stays without one; with no drive before it the option has nothing to belong
// to.
TEST(MountArgs, AMapBelongsToTheDriveBeforeIt) {
  mount_args a;
  std::string error;
  ASSERT_TRUE(
      parse_mount_args({"--drive", "a.img", "--drive", "b.img", "--map", "b.map", "mnt"}, &a, &error));
  ASSERT_EQ(a.maps.size(), 1u);
  EXPECT_EQ(a.maps[0].first, "b.img");
  EXPECT_EQ(a.maps[0].second, "b.map");
  EXPECT_FALSE(parse_mount_args({"--map", "a.map", "--drive", "a.img", "mnt"}, &a, &error));
  EXPECT_EQ(error, "--map belongs to the --drive before it");
  EXPECT_FALSE(parse_mount_args({"--drive", "a.img", "mnt", "--map"}, &a, &error));
  EXPECT_EQ(error, "--map needs a value");
}

TEST(MountArgs, NamesWhatIsWrongWithTheMountPointAndDevice) {
  temp_dir dir;
  const std::string empty = dir.file("empty"), full = dir.file("full"), file = dir.file("file");
  ::mkdir(empty.c_str(), 0755);
  ::mkdir(full.c_str(), 0755);
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the folder is checked.
  std::ofstream(full + "/x") << "x";
  std::ofstream(file) << "x";
  EXPECT_EQ(mount_point_problem(empty), "");
  EXPECT_EQ(mount_point_problem(full), "mount point " + full + " is not empty");
  EXPECT_EQ(mount_point_problem(file), "mount point " + file + " is not a folder");
  // rfind with position 0 tries the start of the string alone, so a result of 0 means the message
  // begins with this text; what follows it is left open.
  EXPECT_EQ(
      mount_point_problem(dir.file("none")).rfind("mount point " + dir.file("none") + " does not exist", 0),
      0u);
  // A path in the temporary folder takes the place of the device, so the check can be tested
  // whether or not the machine has the module loaded.
  EXPECT_EQ(fuse_device_problem(dir.file("fuse")),
            dir.file("fuse") + " is missing (is the fuse kernel module loaded?)");
}

}  // namespace
