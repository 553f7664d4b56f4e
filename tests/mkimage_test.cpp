// Images made by zizo-mkimage, listed and read back through the reading
// paths byte for byte: plain, wrapped, with a collision, after a crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <map>

#include <sys/stat.h>

#include "drive_env.h"
#include "image_maker.h"
#include "image_readback.h"
#include "made_image.h"
#include "print_capture.h"
#include "qv.h"
#include "temp_dir.h"
#include "volume/mount.h"
#include "volume/partition_header_layout.h"
#include "volume/pdp.h"

namespace {

// Has to return void because ASSERT_TRUE leaves by a plain return. A failure therefore ends this
// helper but not the calling test, so a test that indexes the pieces checks their count first.
void make(made_image& m, const std::string& text, const image_options& opt) {
  std::string error;
  ASSERT_TRUE(m.make(text, opt, &error)) << error;
}

// Looks a plan up by the line number in the list text, where comment lines count too. The
// reference points into m.list and holds only while m lives and its list is unchanged.
const recording_plan& plan_of(const made_image& m, int line) {
  for (const recording_plan& s : m.list) {
    if (s.line == line) return s;
  }
  // There is no plan to refer to here; googletest reports the exception as a failure of the
  // running test.
  throw std::runtime_error("no line");
}

// Mounts the image as the application does and reads every listed file.
struct mounted {
  // Members are built in the order of their declaration, so the capture in quiet is already
  // running when the body mounts the image. A test can then search quiet for what the mount
  // printed.
  explicit mounted(const std::string& path) : drives({path}) {
    int n = 0;
    const uint32_t zero = 0;
    set_fs_adapt(1);
    qv_file_sys_init(&n, &zero);
  }
  drive_env drives;
  print_capture quiet;
};

// Sectors are 512 bytes, so the default 64 sectors give clusters of 32,768 bytes and 64 MiB holds
// at most 2,048 of them. Several tests below rely on this cluster size.
image_options small(uint32_t k = 64) {
  image_options o;
  o.size_bytes = 64ull << 20;
  o.cluster_sectors = k;
  return o;
}

const char PLAIN[] =
    "# channel 1 and 2 overlap; a picture on the next day\n"
    "1 R dav 2024-03-14T08:00:00 600 3000000\n"
    "2 M dav 2024-03-14T08:05:00 300 1000000   # motion\n"
    "3 A jpg 2024-03-15T10:00:00 10 50000\n"
    "2 R dav 2024-03-14T23:50:00 1200 200000\n";

TEST(mkimage, PlainImageListsAndReadsBackEveryRecording) {
  made_image m;
  make(m, PLAIN, small());
  // One piece for each recording: none was split, so path_of below can hold a single path per
  // line.
  ASSERT_EQ(m.report.pieces.size(), 4u);
  mounted disk(m.path);
  std::vector<listed_file> files = list_partition(0, 0);
  std::map<std::string, const written_piece*> by_name;
  // The map keeps pointers into the report's vector, which must not grow or move while they are in
  // use.
  for (const written_piece& p : m.report.pieces) {
    by_name[p.path.substr(p.path.rfind('/'))] = &p;
    EXPECT_FALSE(p.left_open);
  }
  ASSERT_EQ(files.size(), 4u);
  for (const listed_file& f : files) {
    SCOPED_TRACE(f.path);
    // Files are paired with pieces by the last part of the path, slash included, so the order of
    // the listing doesn't matter.
    auto it = by_name.find(f.path.substr(f.path.rfind('/')));
    ASSERT_NE(it, by_name.end());
    std::vector<uint8_t> bytes = read_recording(f.path);
    EXPECT_EQ(bytes.size(), f.size);
    EXPECT_TRUE(matches_piece(bytes, plan_of(m, it->second->line), *it->second));
  }
  // Names carry the times the recorder's clock gave them.
  std::map<int, std::string> path_of;
  for (const written_piece& p : m.report.pieces) path_of[p.line] = p.path;
  // The search stops at "[@" because the first cluster follows there in hex, and that depends on
  // how the clusters were handed out.
  EXPECT_NE(path_of[2].find("/mnt/idea0/2024-03-14/001/08.00.00-08.10.00[R][@"), std::string::npos);
  EXPECT_NE(path_of[3].find("/mnt/idea0/2024-03-14/002/08.05.00-08.10.00[M][@"), std::string::npos);
  EXPECT_NE(path_of[4].find("/mnt/idea0/2024-03-15/003/10.00.00-10.00.10[A][@"), std::string::npos);
  EXPECT_NE(path_of[4].find("].jpg"), std::string::npos);
  // 23:50:00 plus 1200 seconds ends at 00:10:00 the next day, yet the file stays under the day it
  // started.
  EXPECT_NE(path_of[5].find("/mnt/idea0/2024-03-14/002/23.50.00-00.10.00[R][@"), std::string::npos);
  EXPECT_EQ(get_pdp(0, 0)->status, partition_header::STATUS_CLOSED);
}

TEST(mkimage, InterleavedChannelsTakeAlternateClusters) {
  made_image m;
  make(m, "1 R dav 2024-01-01T00:00:00 100 1000000\n2 R dav 2024-01-01T00:00:00 100 1000000\n", small());
  ASSERT_EQ(m.report.pieces.size(), 2u);
  // Written side by side in time order: neither file is one run of clusters.
  const uint32_t a = m.report.pieces[0].first_cluster, b = m.report.pieces[1].first_cluster;
  // 1,000,000 bytes fill 31 clusters of 32,768 bytes. Written one after the other, the two files
  // would start at least 31 clusters apart, so a distance below 20 shows that they overlap. The
  // larger number is always the one subtracted from, since an unsigned difference would wrap below
  // zero.
  EXPECT_LT(a < b ? b - a : a - b, 20u);
}

TEST(mkimage, WrappedImageHoldsASectionTwo) {
  made_image m;
  image_options o = small();
  o.size_bytes = 48ull << 20;
  o.wrap = true;
  // These recordings need 275 and 123 clusters, 398 in all, while 48 MiB has room for up to 1,536.
  // Their data alone doesn't fill the image; the second cycle comes from the wrap option.
  make(m, "1 R dav 2024-02-01T10:00:00 3600 9000000\n2 H dav 2024-02-01T10:30:00 1800 4000000\n", o);
  mounted disk(m.path);
  const pdp_t* p = get_pdp(0, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->cycle, 1);
  EXPECT_NE(p->start_cluster2, 0u);
  std::map<std::string, const written_piece*> by_name;
  for (const written_piece& w : m.report.pieces) by_name[w.path.substr(w.path.rfind('/'))] = &w;
  // Pieces are sorted by first cluster against the partition's current cluster, and one starting
  // exactly there counts as behind. The conditional below picks the counter that is raised.
  int behind_head = 0, ahead = 0;
  for (const listed_file& f : list_partition(0, 0)) {
    SCOPED_TRACE(f.path);
    auto it = by_name.find(f.path.substr(f.path.rfind('/')));
    ASSERT_NE(it, by_name.end());
    EXPECT_TRUE(matches_piece(read_recording(f.path), plan_of(m, it->second->line), *it->second));
    (it->second->first_cluster <= p->current_cluster ? behind_head : ahead) += 1;
  }
  EXPECT_GT(behind_head, 0);
  EXPECT_GT(ahead, 0);  // older recordings of the previous cycle, in section 2
}

TEST(mkimage, ClockSetBackRecordsACollision) {
  made_image m;
  image_options o = small();
  o.clock_back = 3600;
  o.clock_back_line = 2;
  make(m, "1 R dav 2024-06-01T12:00:00 600 2000000\n2 R dav 2024-06-01T12:20:00 600 2000000\n", o);
  ASSERT_EQ(m.report.pieces.size(), 2u);
  EXPECT_EQ(m.report.partitions[0].collisions, 1u);
  EXPECT_NE(m.report.pieces[1].path.find("/11.20.00-11.30.00[R]"), std::string::npos);
  mounted disk(m.path);
  std::vector<listed_file> files = list_partition(0, 0);
  ASSERT_EQ(files.size(), 2u);
  // Listed in time order: the later-written recording shows first.
  EXPECT_NE(files[0].path.find("/11.20.00-11.30.00"), std::string::npos);
  // Listing order is the reverse of writing order here, so the first file pairs with the second
  // plan and piece.
  EXPECT_TRUE(matches_piece(read_recording(files[0].path), m.list[1], m.report.pieces[1]));
  EXPECT_TRUE(matches_piece(read_recording(files[1].path), m.list[0], m.report.pieces[0]));
}

TEST(mkimage, CrashImageIsRepairedByMount) {
  made_image m;
  image_options o = small();
  o.crash = true;
  // Channel 1 ends at 09:01:00 and channel 3 at 09:02:30, so the crash finds the first recording
  // finished and the second still open.
  make(m, "1 R dav 2024-07-01T09:00:00 60 300000\n3 R dav 2024-07-01T09:00:30 120 700000\n", o);
  ASSERT_EQ(m.report.pieces.size(), 2u);
  EXPECT_FALSE(m.report.pieces[0].left_open);
  ASSERT_TRUE(m.report.pieces[1].left_open);
  mounted disk(m.path);
  EXPECT_TRUE(disk.quiet.contains("restore_fs41()"));
  const pdp_t* p = get_pdp(0, 0);
  EXPECT_EQ(p->status, partition_header::STATUS_CLOSED);
  std::vector<listed_file> files = list_partition(0, 0);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_TRUE(matches_piece(read_recording(files[0].path), m.list[0], m.report.pieces[0]));
  // The open file is closed at its last cluster, counted full: its bytes come first.
  const written_piece& open = m.report.pieces[1];
  // Only the first cluster is checked in the repaired name, as lower-case hex: cluster 300 would
  // read "[@12c]".
  EXPECT_NE(files[1].path.find("[@" +
                               [&] {
                                 char b[16];
                                 snprintf(b, sizeof b, "%x", open.first_cluster);
                                 return std::string(b);
                               }() +
                               "]"),
            std::string::npos);
  // What was still in the stream buffer is lost with the crash.
  std::vector<uint8_t> bytes = read_recording(files[1].path);
  // At most 32,768 bytes may be missing, so of the 700,000 written at least 667,232 must come
  // back. The allowance is added on the left because subtracting the unsigned sizes would wrap
  // when the repaired file is the longer one.
  ASSERT_GE(bytes.size() + 32768, open.bytes);
  // A last cluster counted as full can reach past the recording's real end, so that tail is cut
  // off before comparing.
  bytes.resize(std::min<size_t>(bytes.size(), open.bytes));
  std::vector<uint8_t> want(bytes.size());
  recording_bytes(m.list[1], 0, want.data(), want.size());
  EXPECT_EQ(bytes, want);
}

TEST(mkimage, BadLinesAreReportedWithTheirNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"1 R dav 2024-03-14T08:00:00 600\n", "line 1: expected CHANNEL"},
      {"# ok\n0 R dav 2024-03-14T08:00:00 600 10\n", "line 2: channel '0'"},
      {"65 R dav 2024-03-14T08:00:00 600 10\n", "line 1: channel 65: the file system keeps 64 channels"},
      {"1 X dav 2024-03-14T08:00:00 600 10\n", "line 1: type 'X'"},
      {"1 R mp4 2024-03-14T08:00:00 600 10\n", "line 1: media 'mp4'"},
      {"1 R dav 2024-13-14T08:00:00 600 10\n", "line 1: start '2024-13-14T08:00:00'"},
      {"1 R dav 1999-03-14T08:00:00 600 10\n", "line 1: start"},
      {"1 R dav 2024-03-14T08:00:00 six 10\n", "line 1: duration 'six'"},
      {"1 R dav 2024-03-14T08:00:00 600 0\n", "line 1: bytes '0'"},
      {"1 R dav 2024-03-14T08:00:00 600 10 /nonexistent/payload\n", "line 1: payload '/nonexistent/payload'"},
      {"# nothing\n\n", "no recordings listed"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<recording_plan> list;
    std::string error;
    EXPECT_FALSE(parse_recordings(text, &list, &error)) << text;
    // The expected text is only a part of the message, so wording after it may change without
    // breaking the test.
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

// A file spans at most 65,536 clusters (16-bit item numbers): a longer
// recording is refused with the reason, not only the byte it failed at.
TEST(mkimage, ARecordingLongerThanAFileCanHoldSaysWhy) {
  std::vector<recording_plan> list;
  std::string error;
  // Parsing accepts the size; the limit depends on the cluster size and shows only when the image
  // is written.
  ASSERT_TRUE(parse_recordings("1 R dav 2024-03-14T08:00:00 600 300000000\n", &list, &error)) << error;
  image_options o;
  o.size_bytes = 2000000000;
  // Eight sectors make clusters of 4,096 bytes, so 65,536 of them hold 268,435,456 bytes, less
  // than the 300,000,000 asked for. The image itself is far larger, so the file's limit is reached
  // and not the end of the disk.
  o.cluster_sectors = 8;
  o.sparse = true;
  temp_dir dir;
  image_report report;
  print_capture quiet;
  EXPECT_FALSE(make_image(dir.file("disk.img"), o, list, &report, &error));
  EXPECT_NE(error.find("line 1: writing failed at byte"), std::string::npos) << error;
  EXPECT_NE(error.find("a recording holds at most 65536 clusters"), std::string::npos) << error;
}

// Without --cluster-sectors the largest power of two up to 4096 that fits
// is taken; a size or cluster that cannot fit says what would.
TEST(mkimage, ClusterSizeIsChosenOrTheMissingRoomNamed) {
  // A given size of 0 leaves the choice to the function. 1 GiB gets clusters of 1 MiB and 64 MiB
  // gets 64 KiB, a ratio of 1,024 in both; doubling the cluster for 1 GiB leaves 512, which is the
  // refused 4096-sector row. With 8 GiB the cap of 4096 sectors decides.
  struct {
    uint64_t size;
    int partitions;
    uint32_t given;
    uint32_t chosen;           // 0: refused
    const char* message_part;  // in the error when refused
  } cases[] = {
      {1ull << 30, 1, 0, 2048, ""},
      {8ull << 30, 1, 0, 4096, ""},
      {64ull << 20, 1, 0, 128, ""},
      {1ull << 30, 4, 0, 512, ""},
      {1ull << 30, 1, 64, 64, ""},
      {1ull << 30, 1, 4096, 0, "it needs --size 1098907648 or at most --cluster-sectors 2048"},
      {1000000, 1, 0, 0, "it needs --size 4194304"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.given) + "-sector clusters");
    image_options o;
    o.size_bytes = c.size;
    o.partitions = c.partitions;
    o.cluster_sectors = c.given;
    std::string error;
    EXPECT_EQ(choose_cluster_sectors(o, &error), c.chosen);
    // An empty message part is found in any string, so this says nothing for accepted rows; they
    // are held to an empty error below.
    EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
    if (c.chosen == 0) continue;
    EXPECT_TRUE(error.empty());
  }
  // The size named in the message does fit, and a MiB less does not.
  image_options o;
  o.size_bytes = 1098907648;
  o.cluster_sectors = 4096;
  std::string error;
  EXPECT_EQ(choose_cluster_sectors(o, &error), 4096u) << error;
  // 1,098,907,648 bytes are 1,048 MiB, so this tries 1,047.
  o.size_bytes -= 1 << 20;
  EXPECT_EQ(choose_cluster_sectors(o, &error), 0u);
}

// --sparse: the same files under the same names, every byte zero, and the
// image takes almost no space although every recording is written.
TEST(mkimage, SparseImageListsTheSameFilesOfZeros) {
  made_image plain, sparse;
  const char list[] = "1 R dav 2024-03-14T08:00:00 600 30000000\n2 M dav 2024-03-14T08:05:00 300 1000001\n";
  image_options o;
  o.size_bytes = 256ull << 20;
  make(plain, list, o);
  o.sparse = true;
  make(sparse, list, o);
  ASSERT_EQ(sparse.report.pieces.size(), plain.report.pieces.size());
  for (size_t i = 0; i < plain.report.pieces.size(); ++i) {
    // The path contains the first cluster, so equal paths also mean that both images placed the
    // recording at the same spot.
    EXPECT_EQ(sparse.report.pieces[i].path, plain.report.pieces[i].path);
    EXPECT_EQ(sparse.report.pieces[i].bytes, plain.report.pieces[i].bytes);
  }
  struct stat st {};
  ASSERT_EQ(::stat(sparse.path.c_str(), &st), 0);
  // st_blocks counts units of 512 bytes whatever the block size of the file system, so this is the
  // space really taken, not the file's length.
  EXPECT_LT(st.st_blocks * 512, 4 << 20)
      << "a sparse image of 31 MB of recordings takes " << st.st_blocks * 512;
  mounted disk(sparse.path);
  std::vector<listed_file> files = list_partition(0, 0);
  ASSERT_EQ(files.size(), 2u);
  for (const listed_file& f : files) {
    SCOPED_TRACE(f.path);
    const auto piece = std::find_if(
        sparse.report.pieces.begin(), sparse.report.pieces.end(), [&](const written_piece& p) {
          return p.path.substr(p.path.rfind('/')) == f.path.substr(f.path.rfind('/'));
        });
    ASSERT_NE(piece, sparse.report.pieces.end());
    std::vector<uint8_t> bytes = read_recording(f.path);
    // The file read back may be longer than what was written, so only the piece's own bytes are
    // checked for zeros.
    ASSERT_GE(bytes.size(), piece->bytes);
    const auto end = bytes.begin() + static_cast<long>(piece->bytes);
    EXPECT_EQ(std::find_if(bytes.begin(), end, [](uint8_t b) { return b != 0; }), end);
  }
}

#ifdef ZIZO_MKIMAGE
// The command goes through the shell, which handles the redirections. std::system returns a wait
// status, from which the exit code has to be extracted.
int run(const std::string& command) { return WEXITSTATUS(std::system(command.c_str())); }

// A file that can't be opened reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(mkimage_tool, WritesAndReportsOrRefusesABadList) {
  temp_dir dir;
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before the tool runs.
  std::ofstream(dir.file("good.txt")) << "1 R dav 2024-03-14T08:00:00 60 100000\n";
  std::ofstream(dir.file("bad.txt")) << "1 R dav 2024-03-14T08:00:00 60 100000\n1 Q dav x 1 1\n";
  // The payload has 10 bytes while its line asks for 4096; the tool must still succeed.
  std::ofstream(dir.file("payload.bin")) << "0123456789";
  std::ofstream(dir.file("payload.txt"))
      << "1 C dav 2024-03-14T09:00:00 60 4096 " << dir.file("payload.bin") << "\n";
  const std::string tool = ZIZO_MKIMAGE;
  EXPECT_EQ(run(tool + " --size 67108864 --cluster-sectors 64 " + dir.file("bad.img") + " " +
                dir.file("bad.txt") + " >" + dir.file("out1") + " 2>" + dir.file("err1")),
            1);
  EXPECT_NE(slurp(dir.file("err1")).find("line 2: type 'Q'"), std::string::npos);
  // The first line of the bad list is valid, yet no image may be left behind: one bad line refuses
  // the whole list.
  EXPECT_FALSE(std::ifstream(dir.file("bad.img")).good());
  EXPECT_EQ(run(tool + " --size 67108864 --cluster-sectors 64 " + dir.file("a.img") + " " +
                dir.file("good.txt") + " >" + dir.file("out2")),
            0);
  const std::string out = slurp(dir.file("out2"));
  // 67,108,864 bytes divided by 512 are 131,072 sectors.
  EXPECT_NE(out.find("partition 0: start 0, 131072 sectors"), std::string::npos) << out;
  EXPECT_NE(out.find("line 1: /mnt/idea0/2024-03-14/001/08.00.00-08.01.00[R][@"), std::string::npos) << out;
  EXPECT_EQ(run(tool + " --size 67108864 --cluster-sectors 64 " + dir.file("p.img") + " " +
                dir.file("payload.txt") + " >/dev/null"),
            0);
  // The defaults alone make an image; a cluster that cannot fit is refused.
  EXPECT_EQ(run(tool + " " + dir.file("d.img") + " " + dir.file("good.txt") + " >" + dir.file("out3")), 0);
  EXPECT_NE(slurp(dir.file("out3")).find("1073741824 bytes, 1 partition(s), 2048 sectors per cluster"),
            std::string::npos);
  EXPECT_EQ(run(tool + " --cluster-sectors 4096 " + dir.file("e.img") + " " + dir.file("good.txt") + " >" +
                dir.file("out4") + " 2>" + dir.file("err4")),
            1);
  EXPECT_EQ(slurp(dir.file("out4")), "");
  EXPECT_NE(slurp(dir.file("err4")).find("or at most --cluster-sectors 2048"), std::string::npos);
  // Exit code 2 marks a refused command line, apart from the 1 for a bad list or a cluster that
  // doesn't fit.
  EXPECT_EQ(run(tool + " --size 67108864 --partitions 9 x y 2>/dev/null"), 2);
  EXPECT_EQ(run(tool + " --clock-back 10 x y 2>/dev/null"), 2);
}
#endif

}  // namespace

// The writer ends a file at its last write: a recording shorter than one
// cluster must still end at its start plus its duration, whatever its size.
TEST(mkimage, EveryRecordingEndsAfterItsDuration) {
  // A row that gives only bytes and cluster size takes the defaults: 600 seconds from 01:00:00 end
  // at 01:10:00. The long ones name their own end: 21,000 seconds are 5:50:00 and 10,000 are
  // 2:46:40.
  struct row {
    uint64_t bytes;
    // 4096 sectors are 2,097,152 bytes, so the rows run from a single byte to exactly one full
    // cluster, and with 64 sectors to many clusters.
    uint32_t k;
    uint32_t duration = 600;
    const char* name_times = "/01.00.00-01.10.00[R]";
  };
  // The slow ones (a few bytes over hours) need writes closer together than
  // the writer's two hours between writes of one file.
  const row rows[] = {{1048576, 4096},
                      {1835008, 4096},
                      {1835009, 4096},
                      {2097152, 4096},
                      {512, 4096},
                      {1, 4096},
                      {1048576, 64},
                      {3000000, 64},
                      {65536, 4096, 21000, "/01.00.00-06.50.00[R]"},
                      {3000000, 64, 10000, "/01.00.00-03.46.40[R]"}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.bytes << " bytes, " << r.k << "-sector clusters, " << r.duration
                                    << " s");
    made_image m;
    image_options o;
    // Clusters of 4096 sectors need an image of at least 1,048 MiB, as the cluster size test
    // shows, so 2 GiB suits every row.
    o.size_bytes = 2ull << 30;
    o.cluster_sectors = r.k;
    make(m,
         "1 R dav 2024-03-14T01:00:00 " + std::to_string(r.duration) + " " + std::to_string(r.bytes) + "\n",
         o);
    ASSERT_EQ(m.report.pieces.size(), 1u);
    // The end time is checked twice, in the maker's report here and in the listing of the mounted
    // image below.
    EXPECT_NE(m.report.pieces[0].path.find(r.name_times), std::string::npos) << m.report.pieces[0].path;
    // Declared after the image, so it is destroyed first in each round, before the image it has
    // mounted.
    mounted disk(m.path);
    const std::vector<listed_file> files = list_partition(0, 0);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].path.find(r.name_times), std::string::npos) << files[0].path;
    EXPECT_TRUE(matches_piece(read_recording(files[0].path), m.list[0], m.report.pieces[0]));
  }
}
