// Images made by zizo-mkimage with a few bytes changed: one bad field must
// not change other recordings, and what cannot be right is said, never
// passed off as a clean result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/le.h"
#include "file/dir_item_layout.h"
#include "file/index.h"
#include "made_image.h"
#include "mount_args.h"
#include "manifest_reader.h"
#include "run_command.h"
#include "volume/partition_header_layout.h"
#include "volume/partition_table_layout.h"
#include "volume/ptable.h"

namespace {
// Writes small disk images from text lists, changes chosen fields in them and checks what the CLI,
// the manifest and the mount then report. A test first makes the image, then patches it through
// item and put_item or at byte offsets worked out from the partition header and table, and only
// then starts the tools on it, which run as separate processes. Runs through cli are read-only
// unless a test asks for writing, so one image can serve several commands. TZ is set while this
// constant is initialised, before any test starts, and child processes inherit it.
const bool utc_clock = [] {
  setenv("TZ", "UTC", 1);
  return true;
}();

// 64 sectors of 512 bytes make clusters of 32 KiB. Tests rely on these numbers: the first cluster
// written in a path and the factors applied to header fields follow from them. With crash set, the
// last recording is left open, as RestoreLeavesARecordingAloneThatADamagedItemNames checks.
image_options small_image(bool crash = false) {
  image_options o;
  o.size_bytes = 64ull << 20;
  o.cluster_sectors = 64;
  o.crash = crash;
  return o;
}

// With read_only false the tool gets --write and may change the image, so an item read before that
// call can be out of date afterwards.
command_result cli(const made_image& m, std::vector<std::string> args, bool read_only = true) {
  // -v: the core's word on what restore left alone is a diagnostic.
  std::vector<std::string> argv = {RECLIFT_CLI, "-v", read_only ? "--read-only" : "--write"};
  argv.insert(argv.end(), {"--drive", m.path});
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv);
}

command_result ls_channel(const made_image& m, const char* day, const char* channel, bool read_only = true) {
  return cli(m, {"ls", std::string("/mnt/idea0/") + day + "/" + channel + "/*"}, read_only);
}
}  // namespace

// The last item of the recording left open names the first cluster of the
// closed recording before it: restore must close only the open one.
TEST(DamagedImage, RestoreLeavesARecordingAloneThatADamagedItemNames) {
  made_image m;
  std::string error;
  ASSERT_TRUE(
      m.make("1 R dav 2024-03-14T08:00:00 600 300032\n"
             "1 R dav 2024-03-14T08:20:00 600 700000\n",
             small_image(true), &error))
      << error;
  const uint32_t closed_first = m.report.pieces.at(0).first_cluster;
  const uint32_t open_first = m.report.pieces.at(1).first_cluster;
  ASSERT_TRUE(m.report.pieces[1].left_open);
  const command_result clean = ls_channel(m, "2024-03-14", "001");
  ASSERT_EQ(clean.status, 0) << clean.err;

  // The open recording's last item carries DOWN_OPEN in place of a next cluster. Only its
  // first_cluster_no is changed, so it now claims to belong to the closed recording.
  const uint32_t open_last = m.last_cluster(0, open_first);
  ASSERT_GT(open_last, open_first);
  dir_item_t last = m.item(0, open_last);
  ASSERT_EQ(last.down_cluster_no, dir_item_layout::DOWN_OPEN);
  last.first_cluster_no = closed_first;
  m.put_item(0, open_last, last);

  const command_result damaged = cli(m, {"-v", "ls", "/mnt/idea0/2024-03-14/001/*"});
  ASSERT_EQ(damaged.status, 0) << damaged.err;
  // If there were no newline, npos + 1 would be 0 and first_line empty, and the comparison would
  // pass on nothing; the search for 08.00.00-08.10.00 below rules that out.
  const std::string first_line = clean.out.substr(0, clean.out.find('\n') + 1);
  EXPECT_EQ(damaged.out.substr(0, first_line.size()), first_line) << damaged.out;
  EXPECT_NE(first_line.find("08.00.00-08.10.00"), std::string::npos) << first_line;

  // Writing: the closed recording's items stay as they were on the disk.
  const dir_item_t before = m.item(0, closed_first);
  const command_result written = ls_channel(m, "2024-03-14", "001", false);
  ASSERT_EQ(written.status, 0) << written.err;
  const dir_item_t after = m.item(0, closed_first);
  EXPECT_EQ(after.end_time, before.end_time);
  EXPECT_EQ(after.end_length, before.end_length);
  EXPECT_EQ(after.item_num, before.item_num);
  EXPECT_NE(damaged.err.find("restore: cluster " + std::to_string(open_last) + " left alone"),
            std::string::npos)
      << damaged.err;
}

namespace {
// The header's and the table entry's words of partition 0.
uint64_t header_word_offset(const made_image& m, int field) {
  // Byte position in the image file: the partition's start, plus the header's sector times 512,
  // plus the field's offset within the header.
  return m.partition_offset(0) + partition_header::HEADER_SECTOR * 512 + static_cast<uint64_t>(field);
}
uint64_t entry_size_offset() {
  return PARTITION_TABLE_SECTOR * 512 + partition_table::entry_offset(0) + partition_entry::SIZE;
}
uint32_t u32_at(const made_image& m, uint64_t at) { return get_u32(m.read(at, 4).data(), 0); }
void put32(const made_image& m, uint64_t at, uint32_t v) {
  std::vector<uint8_t> b(4);
  put_u32(b.data(), 0, v);
  m.write(at, b);
}
void put64(const made_image& m, uint64_t at, uint64_t v) {
  std::vector<uint8_t> b(8);
  put_u64(b.data(), 0, v);
  m.write(at, b);
}
// Takes a plain function pointer, so the lambdas passed in cannot capture. The item changed is the
// first recording's first one, whose count and end length speak for the whole recording.
void change_first_item(const made_image& m, void (*change)(dir_item_t&)) {
  const uint32_t first = m.report.pieces.at(0).first_cluster;
  dir_item_t item = m.item(0, first);
  change(item);
  m.put_item(0, first, item);
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

// Headers and items that cannot describe what is on the disk: the data that
// reads stays readable, every view says "suspect" with the reason, and a
// download never ends as complete.
TEST(DamagedImage, MetadataThatCannotBeRightIsSuspectEverywhere) {
  struct row {
    const char* what;
    void (*damage)(const made_image& m);
    bool whole_partition;  // every recording suspect, and the partition too
    const char* reason;    // part of the reason
  };
  // In the rows that raise the table entry's size, a header field grows by the same factor, so the
  // two still agree and the partition mounts: four times the clusters, or clusters of 64 * 8 = 512
  // sectors. Raising the cluster count alone by 50 stops it from mounting, as the last test shows.
  // Item damage touches the first recording only.
  const row rows[] = {
      {"64-sector clusters made 1",
       [](const made_image& m) { put32(m, header_word_offset(m, partition_header::SEC_PRE_CLUS), 1); }, true,
       "clusters of 1 sectors"},
      {"entry and cluster count four times the disk",
       [](const made_image& m) {
         put64(m, entry_size_offset(), get_u64(m.read(entry_size_offset(), 8).data(), 0) * 4);
         const uint64_t total = header_word_offset(m, partition_header::TOTAL_CLUS);
         put32(m, total, u32_at(m, total) * 4);
       },
       true, "past the disk's"},
      {"entry and cluster size eight times the disk",
       [](const made_image& m) {
         put64(m, entry_size_offset(), get_u64(m.read(entry_size_offset(), 8).data(), 0) * 8);
         put32(m, header_word_offset(m, partition_header::SEC_PRE_CLUS), 512);
       },
       true, "past the disk's"},
      {"item count 0",
       [](const made_image& m) { change_first_item(m, [](dir_item_t& d) { d.item_num = 0; }); }, false,
       "counts no further cluster"},
      {"end length 0xFFFF",
       [](const made_image& m) { change_first_item(m, [](dir_item_t& d) { d.end_length = 0xFFFF; }); }, false,
       "claims 65535 data sectors"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    made_image m;
    std::string error;
    ASSERT_TRUE(
        m.make("1 R dav 2024-03-14T08:00:00 600 300032\n"
               "1 R dav 2024-03-14T08:20:00 600 700000\n",
               small_image(), &error))
        << error;
    r.damage(m);
    // Damage to the header or the table makes both recordings suspect; damage to an item only the
    // first.
    const int suspects = r.whole_partition ? 2 : 1;

    const command_result ls = cli(m, {"ls", "--json", "/mnt/idea0/2024-03-14/001/*"});
    EXPECT_EQ(ls.status, 0) << ls.err;
    EXPECT_EQ(count_of(ls.out, "\"state\": \"suspect\""), suspects) << ls.out;
    EXPECT_EQ(count_of(ls.out, "\"state\": \"ok\""), 2 - suspects) << ls.out;
    EXPECT_NE(ls.out.find(r.reason), std::string::npos) << ls.out;
    EXPECT_EQ(count_of(ls.err, ": suspect: "), suspects) << ls.err;

    const command_result search = cli(m, {"search", "--disk", "1", "--from", "2024-03-14 00:00:00", "--to",
                                          "2024-03-14 23:59:59", "--json"});
    EXPECT_EQ(count_of(search.out, "\"state\": \"suspect\""), suspects) << search.out;
    EXPECT_EQ(count_of(search.err, ": suspect: "), suspects) << search.err;

    const command_result status = cli(m, {"status"});
    const command_result disks = cli(m, {"disks", "--verbose"});
    // A single bad item is the recording's matter: status and disks speak of partitions and must
    // stay silent about it.
    if (r.whole_partition) {
      EXPECT_NE(status.out.find("partition 0.0 suspect: "), std::string::npos) << status.out;
      EXPECT_NE(disks.out.find("partition 0 suspect: "), std::string::npos) << disks.out;
      EXPECT_NE(disks.out.find(r.reason), std::string::npos) << disks.out;
    } else {
      EXPECT_EQ(status.out.find("suspect"), std::string::npos) << status.out;
      EXPECT_EQ(disks.out.find("suspect"), std::string::npos) << disks.out;
    }

    const std::string dest = m.dir.file("out");
    const command_result download = cli(m, {"download", "--disk", "1", "--from", "2024-03-14 00:00:00",
                                            "--to", "2024-03-14 23:59:59", "--dest", dest});
    EXPECT_EQ(download.status, 1) << download.err;
    EXPECT_NE(download.err.find("IO Error!"), std::string::npos) << download.err;
    EXPECT_EQ(download.err.find("Download Completely!"), std::string::npos) << download.err;
    // This rows hides the table of cases; r still refers to the case being run.
    const auto rows = manifest_rows(dest + "/reclift-manifest.csv");
    ASSERT_EQ(rows.size(), 2u);
    int flagged = 0;
    for (const manifest_row& row : rows) {
      // A row that is not ok must carry this case's reason, and the number of such rows must equal
      // suspects, so a good recording flagged by mistake fails as well as a missed one.
      if (row.at("status") == "ok") continue;
      ++flagged;
      // Copied whole and flagged, or cut short by the damage and flagged in the reason.
      EXPECT_TRUE(row.at("status") == "suspect" || row.at("reason").find("; suspect: ") != std::string::npos)
          << row.at("status") << " " << row.at("reason");
      EXPECT_NE(row.at("reason").find(r.reason), std::string::npos) << row.at("reason");
    }
    EXPECT_EQ(flagged, suspects);
  }
}

TEST(DamagedImage, ACleanImageHasNothingSuspect) {
  made_image m;
  std::string error;
  ASSERT_TRUE(m.make("1 R dav 2024-03-14T08:00:00 600 300032\n2 A dav 2024-03-14T09:00:00 60 5000\n",
                     small_image(), &error))
      << error;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ls", "--json", "/mnt/idea0/2024-03-14/000/*"},
        std::vector<std::string>{"status"}, std::vector<std::string>{"disks", "--verbose"}}) {
    const command_result r = cli(m, args);
    EXPECT_EQ(r.status, 0) << args[0] << r.err;
    EXPECT_EQ(r.out.find("suspect"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("suspect"), std::string::npos) << r.err;
  }
  // The 28 in the path is the first cluster in hexadecimal, 40, and depends on small_image. 300032
  // bytes are exactly 293 KiB, so the size read equals the size asked for with no filler at the
  // end.
  const command_result cat = cli(m, {"cat", "/mnt/idea0/2024-03-14/001/08.00.00-08.10.00[R][@28][0].dav"});
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out.size(), 300032u);
}

// A first item whose start time is no date hides its own recording (it fits
// no day) and nothing else; the listing says so and status counts it.
TEST(DamagedImage, AnImpossibleStartTimeHidesOnlyItsOwnRecording) {
  struct row {
    const char* what;
    uint32_t (*damage)(uint32_t start);
  };
  // The month takes four bits from bit 22 up: the mask clears the 3 of March and 15 goes in,
  // leaving the other bits as they were. With all bits set the month is 15 as well.
  const row rows[] = {
      {"all bits set", [](uint32_t) { return 0xFFFFFFFFu; }},
      {"month 15", [](uint32_t s) { return (s & ~(0xFu << 22)) | (15u << 22); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    made_image m;
    std::string error;
    ASSERT_TRUE(
        m.make("1 R dav 2024-03-14T08:00:00 600 300032\n"
               "2 R dav 2024-03-14T08:20:00 600 700000\n"
               "3 R dav 2024-03-14T09:20:00 600 100000\n",
               small_image(), &error))
        << error;
    const command_result clean = ls_channel(m, "2024-03-14", "000");
    // The middle one of three recordings, each on its own channel, so a neighbour lost on either
    // side would show.
    const uint32_t hidden = m.report.pieces.at(1).first_cluster;
    dir_item_t item = m.item(0, hidden);
    item.start_time = r.damage(item.start_time);
    m.put_item(0, hidden, item);

    const command_result all = cli(m, {"-v", "ls", "/mnt/idea0/2024-03-14/000/*"});
    std::string expected = clean.out;
    // Cuts the second line, newline included, out of the clean listing: second is where it starts,
    // and the length runs to one past its newline. What remains is what the damaged image must
    // list.
    const size_t second = expected.find('\n') + 1;
    expected.erase(second, expected.find('\n', second) + 1 - second);
    EXPECT_EQ(all.out, expected);
    EXPECT_NE(all.err.find("cluster " + std::to_string(hidden) + ": start time "), std::string::npos)
        << all.err;
    EXPECT_EQ(ls_channel(m, "2024-03-14", "002").out, "");
    EXPECT_NE(ls_channel(m, "2024-03-14", "003").out.find("09.20.00-09.30.00"), std::string::npos);
    EXPECT_EQ(cli(m, {"ls", "/mnt/idea0/*"}).out, "2024-03-14\n");

    const command_result search = cli(
        m, {"search", "--disk", "1", "--from", "2024-03-14 00:00:00", "--to", "2024-03-14 23:59:59"});
    EXPECT_EQ(count_of(search.out, "\n"), 2) << search.out;
    const command_result status = cli(m, {"status"});
    EXPECT_NE(status.out.find("partition 0.0: 1 recording(s) whose start time is no date"), std::string::npos)
        << status.out;
  }
}

namespace {
// Index byte of a cluster in the image file.
uint64_t index_byte_offset(const made_image& m, uint32_t clus) {
  // The index has one byte per cluster and starts at a sector counted from the partition's start.
  // The value is widened to 64 bits before the multiplication, as a 32-bit product would wrap from
  // sector 8388608 on.
  return m.partition_offset(0) +
         uint64_t{u32_at(m, header_word_offset(m, partition_header::INDEX_OFF))} * 512 + clus;
}

// The older part of a recording split at the wrap and its continuation at
// the first cluster after the reserved ones, made one chain as a recorder
// that goes on recording over the ring's end lays it. Returns the
// continuation's first cluster.
uint32_t join_over_the_end(const made_image& m, const written_piece& older, const written_piece& newer) {
  // head and tail are separate copies and head is written last, so the older part needs at least
  // two clusters; with one, head's write would undo the new link in tail. new_first is read before
  // the loop rewrites that item, as its end fields are needed afterwards.
  const uint32_t last_old = m.last_cluster(0, older.first_cluster);
  dir_item_t tail = m.item(0, last_old);
  dir_item_t head = m.item(0, older.first_cluster);
  const dir_item_t new_first = m.item(0, newer.first_cluster);
  tail.down_cluster_no = newer.first_cluster;
  m.put_item(0, last_old, tail);
  uint32_t clus = newer.first_cluster;
  uint32_t up = last_old;
  for (;;) {
    dir_item_t it = m.item(0, clus);
    const uint32_t down = it.down_cluster_no;
    it.item_type = dir_item_layout::TYPE_NEXT;
    it.first_cluster_no = older.first_cluster;
    // Numbers go on from the older part. The newer part's first item holds a count there and not a
    // position, so it is taken as 0. With a tail numbered 5, the newer clusters become 6, 7, 8 and
    // so on.
    it.item_num = static_cast<uint16_t>(tail.item_num + 1 + (clus == newer.first_cluster ? 0 : it.item_num));
    it.up_cluster_no = up;
    m.put_item(0, clus, it);
    if (down == 0) {
      // In a first item item_num is the number of further clusters, which equals the number of the
      // last one.
      head.item_num = it.item_num;
      break;
    }
    up = clus;
    clus = down;
  }
  // The head's end fields describe the end of the whole recording, which now lies in the newer
  // part.
  head.end_length = new_first.end_length;
  head.end_time = new_first.end_time;
  m.put_item(0, older.first_cluster, head);
  uint8_t next_state = 0;
  // The cluster no longer starts a recording, so its index byte is rebuilt as that of a following
  // cluster, with the same channel.
  make_index_item(&next_state, dir_item_channel(&new_first), index_byte::STATE_NEXT);
  m.write(index_byte_offset(m, newer.first_cluster), {next_state});
  return newer.first_cluster;
}
}  // namespace

// The file at path below idea0/ read through reclift-mount, or "(no mount)"
// where FUSE cannot be used here.
std::string read_through_mount(const made_image& m, const std::string& path) {
#ifdef RECLIFT_MOUNT
  if (!fuse_device_problem("/dev/fuse").empty() ||
      run_command({"sh", "-c", "command -v fusermount3"}).status != 0)
    return "(no mount)";
  const std::string mnt = m.dir.file("mnt");
  ::mkdir(mnt.c_str(), 0755);
  // The child replaces itself with the mount tool; -f keeps that in the foreground, so pid is the
  // mount itself and can be signalled and waited for. If exec fails, _exit leaves without running
  // the test program's exit handlers.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    ::execl(RECLIFT_MOUNT, RECLIFT_MOUNT, "--drive", m.path.c_str(), "--read-only", mnt.c_str(), "-f",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Unmounts on every return from here on. The order matters: unmount first, then the signal, then
  // waitpid, which would otherwise block for as long as the mount ran.
  struct unmount_at_end {
    std::string mnt;
    pid_t pid;
    ~unmount_at_end() {
      run_command({"fusermount3", "-u", mnt});
      ::kill(pid, SIGTERM);  // in case the mount never came up
      ::waitpid(pid, nullptr, 0);
    }
  } unmount{mnt, pid};
  struct stat st {};
  // Waits for idea0 to appear, sleeping at most 400 * 50 ms = 20 s. If it never does, open fails
  // and the empty string returned makes the caller's comparison fail.
  for (int i = 0; i < 400 && ::stat((mnt + "/idea0").c_str(), &st) != 0; ++i) ::usleep(50000);
  // Plain reads: a read error ends the bytes, it throws nothing.
  std::string bytes;
  const int fd = ::open((mnt + "/idea0/" + path).c_str(), O_RDONLY);
  char block[65536];
  for (ssize_t n; fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0;)
    bytes.append(block, static_cast<size_t>(n));
  // Closed before the guard's destructor runs, as an open file keeps the mount busy.
  if (fd >= 0) ::close(fd);
  return bytes;
#else
  (void)m;
  (void)path;
  return "(no mount)";
#endif
}

// A recording of the older cycle that runs over the ring's last cluster onto
// the first data cluster after the reserved ones is delivered whole, to the
// last byte of its listed size, by cat and by the download.
TEST(DamagedImage, ARecordingOverTheRingsEndIsDeliveredWhole) {
  made_image m;
  std::string error;
  image_options o = small_image();
  o.wrap = true;
  ASSERT_TRUE(
      m.make("1 R dav 2024-03-14T08:00:00 600 5000000\n"
             "1 R dav 2024-03-14T08:10:00 600 7000000\n",
             o, &error))
      << error;
  const uint32_t rev = m.report.partitions.at(0).rev_clus;
  const written_piece* older = nullptr;
  const written_piece* newer = nullptr;
  // Looks for a recording written in two pieces: same list line, the second piece's bytes going on
  // where the first's stop, and the second starting at the first cluster after the reserved ones.
  for (size_t i = 1; i < m.report.pieces.size(); ++i) {
    const written_piece& a = m.report.pieces[i - 1];
    const written_piece& b = m.report.pieces[i];
    if (a.line == b.line && b.offset == a.offset + a.bytes && b.first_cluster == rev) {
      older = &a;
      newer = &b;
    }
  }
  ASSERT_TRUE(older && newer) << "the image has no recording cut at the wrap";
  const uint32_t k = small_image().cluster_sectors;
  // A partly filled last cluster would leave a gap between the parts that the expected bytes below
  // do not have.
  ASSERT_EQ(m.item(0, m.last_cluster(0, older->first_cluster)).end_length, k)
      << "the older part ends on a cluster boundary";
  join_over_the_end(m, *older, *newer);

  // What the joined chain holds: the older part, the newer part's header
  // region (zeros), the newer part; the listing counts it all.
  const recording_plan* plan = nullptr;
  for (const recording_plan& p : m.list)
    if (p.line == older->line) plan = &p;
  ASSERT_NE(plan, nullptr);
  // The string starts as zeros, so the 0x40000 bytes (256 KiB) of the newer part's header region
  // need no writing; the two copies fill in around them.
  std::string expected(older->bytes + 0x40000 + newer->bytes, '\0');
  recording_bytes(*plan, older->offset, reinterpret_cast<uint8_t*>(expected.data()), older->bytes);
  recording_bytes(*plan, newer->offset, reinterpret_cast<uint8_t*>(expected.data()) + older->bytes + 0x40000,
                  newer->bytes);

  char tag[24];
  std::snprintf(tag, sizeof tag, "[@%x]", older->first_cluster);
  const std::string day = older->path.substr(std::string("/mnt/idea0/").size(), 10);
  const command_result ls = ls_channel(m, day.c_str(), "001");
  std::string name, size;
  // A line is the name, a tab, the size, and further text after the last tab. Each line must end
  // in a newline: without one, end is npos and end + 1 starts again from 0.
  for (size_t at = 0; at < ls.out.size();) {
    const size_t end = ls.out.find('\n', at);
    const std::string line = ls.out.substr(at, end - at);
    if (line.find(tag) != std::string::npos) {
      name = line.substr(0, line.find('\t'));
      size = line.substr(line.find('\t') + 1, line.rfind('\t') - line.find('\t') - 1);
    }
    at = end + 1;
  }
  ASSERT_FALSE(name.empty()) << ls.out;
  const uint64_t listed = std::stoull(size);
  ASSERT_GE(listed, expected.size());
  ASSERT_LT(listed, expected.size() + 1024);
  expected.resize(listed, '\xFF');  // the writer pads the last KiB

  const command_result cat = cli(m, {"cat", "/mnt/idea0/" + day + "/001/" + name});
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out.size(), expected.size());
  // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of binary data.
  EXPECT_TRUE(cat.out == expected) << "the bytes over the end differ";

  const std::string dest = m.dir.file("out");
  const command_result download = cli(
      m, {"download", "--disk", "1", "--from", day + " 00:00:00", "--to", day + " 23:59:59", "--dest", dest});
  EXPECT_EQ(download.status, 0) << download.err;
  bool found = false;
  for (const manifest_row& row : manifest_rows(dest + "/reclift-manifest.csv")) {
    if (row.at("destination").find(tag) == std::string::npos) continue;
    found = true;
    EXPECT_EQ(row.at("status"), "ok");
    std::ifstream in(row.at("destination"), std::ios::binary);
    const std::string copy{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(copy == expected);
  }
  // Without this, a manifest that lacks the recording would pass, as the loop would skip every
  // row.
  EXPECT_TRUE(found);

  const std::string mounted = read_through_mount(m, day + "/001/" + name);
  if (mounted != "(no mount)") {
    EXPECT_TRUE(mounted == expected) << "the mount gives " << mounted.size() << " bytes";
  }
}

// A partition that does not mount hides all its recordings: search and
// download name it instead of "No record.", and disks --verbose says so.
TEST(DamagedImage, APartitionThatDoesNotMountIsNamedInsteadOfNoRecord) {
  made_image m;
  std::string error;
  ASSERT_TRUE(m.make("1 R dav 2024-03-14T08:00:00 600 300032\n", small_image(), &error)) << error;
  const uint64_t total = header_word_offset(m, partition_header::TOTAL_CLUS);
  // Only the header's count grows; the table entry keeps its size, so the two contradict each
  // other.
  put32(m, total, u32_at(m, total) * 50);
  const std::string line =
      "reclift-cli: Disk1 partition 0 could not be mounted: none of its recordings can be listed\n";
  for (const char* verb : {"search", "download"}) {
    std::vector<std::string> args = {
        verb, "--disk", "1", "--from", "2024-03-14 00:00:00", "--to", "2024-03-14 23:59:59"};
    if (std::string(verb) == "download") args.insert(args.end(), {"--dest", m.dir.file("out")});
    // Built here and not through cli, so neither -v nor --read-only is passed.
    const command_result r = run_command([&] {
      std::vector<std::string> argv = {RECLIFT_CLI, "--drive", m.path};
      argv.insert(argv.end(), args.begin(), args.end());
      return argv;
    }());
    EXPECT_EQ(r.status, 1) << verb;
    EXPECT_NE(r.err.find(line), std::string::npos) << verb << ": " << r.err;
    EXPECT_EQ(r.err.find("No record."), std::string::npos) << verb << ": " << r.err;
  }
  const command_result disks = run_command({RECLIFT_CLI, "--drive", m.path, "disks", "--verbose"});
  EXPECT_NE(disks.out.find("\tpartition 0 not mounted: none of its recordings can be listed"),
            std::string::npos)
      << disks.out;
}
