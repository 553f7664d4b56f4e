// The recover scan: recordings a disk holds that no listing shows, on
// images made by zizo-mkimage (a wrapped ring, a crash repaired by the
// mount, a lost index byte, a damaged first directory copy) and on chains
// damaged byte by byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "common/le.h"
#include "core/download_worker.h"
#include "core/recovered.h"
#include "drive_env.h"
#include "file/dir_item_layout.h"
#include "file/recover_scan.h"
#include "image_maker.h"
#include "image_readback.h"
#include "made_image.h"
#include "mount_fixture.h"
#include "print_capture.h"
#include "qv.h"
#include "recover_reference.h"
#include "temp_dir.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/partition_header_layout.h"
#include "volume/partition_table_layout.h"
#include "volume/ptable.h"
#include "volume/sections.h"
#include "zizo_areas.h"
#include "zizo_files.h"

namespace {

void make(made_image& m, const std::string& text, const image_options& opt) {
  std::string error;
  ASSERT_TRUE(m.make(text, opt, &error)) << error;
}

image_options ring(bool crash) {
  image_options o;
  o.size_bytes = 48ull << 20;
  o.cluster_sectors = 64;
  o.wrap = true;
  o.crash = crash;
  return o;
}

// The image mounted read-only, as reclift-cli --read-only does.
struct mounted {
  explicit mounted(const std::string& path) : drives({path}, true) {
    int n = 0;
    const uint32_t zero = 0;
    set_fs_adapt(1);
    qv_file_sys_init(&n, &zero);
  }
  drive_env drives;
  print_capture messages;
};

std::vector<uint8_t> read_all(const recovered_recording& r, bool* failed = nullptr) {
  std::vector<uint8_t> bytes;
  recovered_reader reader(r);
  std::vector<uint8_t> block(1 << 20);
  for (size_t n; (n = reader.read(block.data(), block.size())) > 0;)
    bytes.insert(bytes.end(), block.begin(), block.begin() + n);
  if (failed) *failed = reader.failed();
  return bytes;
}

// The piece a recovered recording comes from: same file, same first cluster.
const written_piece* piece_of(const made_image& m, const recovered_recording& r) {
  for (const written_piece& p : m.report.pieces) {
    if (p.first_cluster == r.info.file_first_cluster) return &p;
  }
  return nullptr;
}

const recording_plan& plan_of(const made_image& m, int line) {
  for (const recording_plan& s : m.list) {
    if (s.line == line) return s;
  }
  throw std::runtime_error("no line");
}

// Every byte of the recovered recording is the recording's own stream from
// its offset; past the recording's end only the writer's padding of its
// last kilobyte.
void expect_bytes_of(const made_image& m, const recovered_recording& r) {
  const written_piece* p = piece_of(m, r);
  ASSERT_NE(p, nullptr) << recovered_name(r);
  bool failed = true;
  const std::vector<uint8_t> got = read_all(r, &failed);
  EXPECT_FALSE(failed);
  ASSERT_EQ(got.size(), r.info.bytes);
  const uint64_t stream = p->offset + r.info.stream_offset;
  ASSERT_LE(r.info.stream_offset, p->bytes);
  const uint64_t n = std::min<uint64_t>(got.size(), p->bytes - r.info.stream_offset);
  EXPECT_LE(got.size() - n, 1024u) << "more than the writer's padding";
  std::vector<uint8_t> want(n);
  recording_bytes(plan_of(m, p->line), stream, want.data(), want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << recovered_name(r);
}

std::set<uint32_t> clusters_of(const recovered_recording& r) {
  std::set<uint32_t> all;
  for (const qv_cluster_run& run : r.runs)
    for (uint32_t c = run.first; c <= run.last; ++c) all.insert(c);
  return all;
}

// Nothing listed is recovered, and no cluster is recovered twice.
void expect_apart_from_listing(const std::vector<recovered_recording>& found) {
  std::set<uint32_t> seen;
  for (const recovered_recording& r : found) {
    for (uint32_t c : clusters_of(r)) EXPECT_TRUE(seen.insert(c).second) << "cluster " << c << " twice";
    EXPECT_EQ(clusters_of(r).size(), r.info.cluster_count);
  }
  for (const listed_file& f : list_partition(0, 0)) {
    const size_t at = f.path.find("[@");
    ASSERT_NE(at, std::string::npos);
    const uint32_t first = static_cast<uint32_t>(std::stoul(f.path.substr(at + 2), nullptr, 16));
    EXPECT_EQ(seen.count(first), 0u) << f.path << " is listed and recovered";
  }
}

const char RING[] =
    "1 R dav 2024-02-01T10:00:00 3600 9000000\n"
    "2 H dav 2024-02-01T10:30:00 1800 4000000\n";

TEST(RecoverScan, WrappedRingGivesBackTheGapBehindTheHead) {
  made_image m;
  make(m, RING, ring(false));
  mounted disk(m.path);
  const pdp_t* p = get_pdp(0, 0);
  ASSERT_NE(p->start_cluster2, 0u);
  const std::vector<recovered_recording> found = scan_recovered(0);
  expect_apart_from_listing(found);
  // Passes 0 and 1 of the list were written before the ring wrapped; the
  // head of pass 2 overwrote pass 0 from the bottom. Recovered: what pass 0
  // left behind the head (both channels, heads lost) and the first
  // recording of pass 1, which starts in the gap.
  ASSERT_EQ(found.size(), 3u);
  std::set<uint32_t> gap_clusters;
  for (const recovered_recording& r : found) {
    SCOPED_TRACE(recovered_name(r));
    expect_bytes_of(m, r);
    EXPECT_EQ(r.info.dir_copy, QV_FIRST_COPY);
    for (uint32_t c : clusters_of(r)) {
      EXPECT_GT(c, p->current_cluster);
      if (c < p->start_cluster2) gap_clusters.insert(c);
    }
    const written_piece* piece = piece_of(m, r);
    if (r.info.completeness == QV_WHOLE) {
      EXPECT_EQ(piece->line, 1);
      EXPECT_EQ(r.info.reason, QV_GAP_BEHIND_HEAD);
      EXPECT_EQ(recovered_name(r), "11.00.01-12.00.01[R][@1bc][0][whole].dav");
      EXPECT_EQ(r.info.stream_offset, 0u);
    } else {
      EXPECT_EQ(r.info.completeness, QV_HEAD_LOST);
      EXPECT_EQ(r.info.reason, QV_HEAD_OVERWRITTEN);
      // The remnant runs from the first cluster past the head to the end.
      EXPECT_LE(r.info.first_cluster, p->current_cluster + 2);
      EXPECT_GT(r.info.stream_offset, 0u);
      EXPECT_GE(r.info.stream_offset + r.info.bytes, piece->bytes);
    }
  }
  // The gap is given back whole: every cluster between head and section 2.
  EXPECT_EQ(gap_clusters.size(), p->start_cluster2 - p->current_cluster - 1);
}

const char CRASH[] =
    "1 R dav 2024-05-01T08:00:00 3600 28000000\n"
    "2 R dav 2024-05-01T09:00:00 600 3000000\n"
    "3 A dav 2024-05-01T09:10:00 600 3000000\n"
    "4 M dav 2024-05-01T09:20:00 600 3000000\n"
    "1 R dav 2024-05-01T09:30:00 600 3000000\n"
    "2 R dav 2024-05-01T09:40:00 7200 42000000\n";

TEST(RecoverScan, CrashRestoreThatDropsSectionTwoLosesNothing) {
  made_image m;
  make(m, CRASH, ring(true));
  mounted disk(m.path);
  // The last recording ran on past the wrap until the head had nearly
  // reached section 2; the header on the disk still names section 2, and
  // the repair at mount drops it.
  ASSERT_TRUE(disk.messages.contains("pdp->start_cluster2 SET TO 0"));
  const pdp_t* p = get_pdp(0, 0);
  ASSERT_EQ(p->start_cluster2, 0u);
  const std::vector<recovered_recording> found = scan_recovered(0);
  expect_apart_from_listing(found);
  std::map<int, const recovered_recording*> by_line;
  for (const recovered_recording& r : found) {
    SCOPED_TRACE(recovered_name(r));
    expect_bytes_of(m, r);
    by_line[piece_of(m, r)->line] = &r;
  }
  ASSERT_EQ(found.size(), 3u);
  // Line 4's last clusters, line 5 (behind the old section 2 start) whole,
  // and line 6's first piece, which only the dropped section 2 listed.
  ASSERT_TRUE(by_line.count(4) && by_line.count(5) && by_line.count(6));
  EXPECT_EQ(by_line[4]->info.completeness, QV_HEAD_LOST);
  EXPECT_EQ(by_line[4]->info.reason, QV_HEAD_OVERWRITTEN);
  EXPECT_EQ(by_line[5]->info.completeness, QV_WHOLE);
  EXPECT_EQ(by_line[5]->info.reason, QV_GAP_BEHIND_HEAD);
  EXPECT_EQ(recovered_name(*by_line[5]), "09.30.00-09.40.00[R][@4a9][0][whole].dav");
  EXPECT_EQ(by_line[6]->info.completeness, QV_WHOLE);
  EXPECT_EQ(by_line[6]->info.reason, QV_CLEARED_BY_RESTORE);
  EXPECT_EQ(packed_time_text(by_line[6]->info.start_time), "2024-05-01 09:40:00");
  EXPECT_EQ(packed_time_text(by_line[6]->info.end_time), "2024-05-01 09:51:59");
}

// Changes bytes of an image file in place.
void patch(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> bytes_at(const std::string& path, uint64_t offset, size_t n) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(offset));
  std::vector<uint8_t> out(n);
  f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(n));
  return out;
}

// What the scan of the mounted partition 0 finds that the plain second
// implementation does not, or the other way round; empty when they agree.
// The scan runs in one piece and split in parts of many sizes, so that the
// seams fall inside chains, between a chain's clusters and at its ends.
std::string difference_from_reference() {
  pdp_t* p = get_pdp(0, 0);
  const std::vector<recovered_chain> want = recover_reference(p);
  for (unsigned parts : {0u, 1u, 2u, 3u, 8u, 29u}) {
    std::vector<recovered_chain> got;
    EXPECT_EQ(recover_scan(p, &got, parts), CORE_OK);
    const std::string why = recover_difference(got, want);
    if (!why.empty()) return "in " + std::to_string(parts) + " parts: " + why;
  }
  return {};
}

const char PLAIN[] =
    "1 R dav 2024-03-14T08:00:00 120 600000\n"
    "2 M dav 2024-03-14T08:05:00 120 600000\n"
    "3 A dav 2024-03-14T08:10:00 120 600000\n";

// The image maker never writes the second directory copy: make it the first's.
void mirror_first_dir_copy(const std::string& path, const pdp_t& g) {
  const size_t dir_bytes = (g.total_clus / 16 + 1) * 512;
  patch(path, (g.start_sector + g.second_dir) * 512,
        bytes_at(path, (g.start_sector + g.dir_off) * 512, dir_bytes));
}

struct plain_fixture {
  made_image m;
  pdp_t geometry{};
  uint32_t target = 0;  // first cluster of line 2
  plain_fixture() {
    image_options o;
    o.size_bytes = 48ull << 20;
    o.cluster_sectors = 64;
    make(m, PLAIN, o);
    mounted disk(m.path);
    geometry = *get_pdp(0, 0);
    target = m.report.pieces[1].first_cluster;
  }
  uint64_t index_byte(uint32_t c) const {
    return (geometry.start_sector + geometry.index_off + c / 512) * 512 + c % 512;
  }
  uint64_t dir_sector(uint64_t area, uint32_t c) const {
    return (geometry.start_sector + area + c / 16) * 512;
  }
};

TEST(RecoverScan, LostIndexByteHidesAWholeRecording) {
  plain_fixture f;
  patch(f.m.path, f.index_byte(f.target), {0});
  mounted disk(f.m.path);
  EXPECT_EQ(list_partition(0, 0).size(), 2u);
  const std::vector<recovered_recording> found = scan_recovered(0);
  expect_apart_from_listing(found);
  ASSERT_EQ(found.size(), 1u);
  const recovered_recording& r = found[0];
  EXPECT_EQ(r.info.first_cluster, f.target);
  EXPECT_EQ(r.info.completeness, QV_WHOLE);
  EXPECT_EQ(r.info.reason, QV_INDEX_LOST);
  EXPECT_EQ(r.info.channel, 1u);
  EXPECT_EQ(r.info.record_type, 2u);
  EXPECT_EQ(packed_time_text(r.info.start_time), "2024-03-14 08:05:00");
  EXPECT_EQ(packed_time_text(r.info.end_time), "2024-03-14 08:07:00");
  expect_bytes_of(f.m, r);
}

// The index and the sections still reach the file start, but its start
// time is no date (month 0): the listing passes the recording over, so the
// scan gives it back whole.
TEST(RecoverScan, AStartTimeThatIsNoDateHidesAWholeRecording) {
  plain_fixture f;
  const uint64_t at = f.dir_sector(f.geometry.dir_off, f.target) + (f.target % 16) * 32 +
                      dir_item_layout::START_TIME;
  const std::vector<uint8_t> was = bytes_at(f.m.path, at, 4);
  patch(f.m.path, at,
        {was[0], was[1], static_cast<uint8_t>(was[2] & 0x3F), static_cast<uint8_t>(was[3] & 0xFC)});
  mounted disk(f.m.path);
  EXPECT_EQ(list_partition(0, 0).size(), 2u);
  const std::vector<recovered_recording> found = scan_recovered(0);
  expect_apart_from_listing(found);
  ASSERT_EQ(found.size(), 1u);
  const recovered_recording& r = found[0];
  EXPECT_EQ(r.info.first_cluster, f.target);
  EXPECT_EQ(r.info.completeness, QV_WHOLE);
  EXPECT_STREQ(recover_reason_text(r.info.reason), "start-not-a-date");
  EXPECT_EQ(packed_time_text(r.info.end_time), "2024-03-14 08:07:00");
  expect_bytes_of(f.m, r);
  EXPECT_EQ(difference_from_reference(), "");
}

// A closed one-cluster recording's first item at cluster c, as 32 bytes.
std::vector<uint8_t> lone_first_item(uint32_t c, uint32_t start, uint32_t end) {
  dir_item_t item{};
  item.item_type = dir_item_layout::TYPE_FIRST;
  item.start_time = start;
  item.end_time = end;
  item.first_cluster_no = c;
  item.end_length = 1;
  std::vector<uint8_t> raw(dir_item_layout::SIZE);
  dir_item_encode(&item, raw.data());
  return raw;
}

// A self-consistent item in a cluster nothing uses is offered only when a
// time it carries is a date: payload bytes that happen to look like an item
// carry none.
TEST(RecoverScan, AnItemWhoseTimesAreNoDatesIsNoRecording) {
  struct case_t {
    uint32_t start, end;
    size_t found;
  };
  const uint32_t date = pack_time(24, 3, 14, 9, 0, 0);
  for (const case_t& c : {case_t{date, date, 1}, case_t{0xFFFFFFFF, 0xFFFFFFFF, 0},
                          case_t{pack_time(0, 0, 8, 7, 62, 60), 0, 0}, case_t{0xFFFFFFFF, date, 1}}) {
    plain_fixture f;
    const uint32_t unused = f.geometry.total_clus - 20;
    patch(f.m.path, f.dir_sector(f.geometry.dir_off, unused) + (unused % 16) * 32,
          lone_first_item(unused, c.start, c.end));
    mounted disk(f.m.path);
    EXPECT_EQ(scan_recovered(0).size(), c.found) << std::hex << c.start << " " << c.end;
    EXPECT_EQ(difference_from_reference(), "");
  }
}

// A header (and table entry) claiming more clusters than the directory
// area holds: what lies past that area is not read as items, and a claim
// past the end of the disk reads nothing there.
TEST(RecoverScan, ItemsAreReadOnlyInsideTheDirectoryAreaAndTheDisk) {
  plain_fixture f;
  const pdp_t& g = f.geometry;
  // An item a directory area reaching into the data area would hold.
  const uint32_t fake = (g.data_off - g.dir_off) * 16;
  const uint64_t sectors = g.data_off + uint64_t{fake + 16} * g.sec_pre_clus;
  std::filesystem::resize_file(f.m.path, (g.start_sector + sectors) * 512);
  patch(f.m.path, (g.start_sector + g.data_off) * 512,
        lone_first_item(fake, pack_time(24, 3, 14, 9, 0, 0), 0));
  std::vector<uint8_t> size(8), clusters(4);
  put_u64(size.data(), 0, sectors);
  put_u32(clusters.data(), 0, fake + 16);
  patch(f.m.path, PARTITION_TABLE_SECTOR * 512 + partition_table::entry_offset(0) + partition_entry::SIZE,
        size);
  patch(f.m.path, (g.start_sector + partition_header::HEADER_SECTOR) * 512 + partition_header::TOTAL_CLUS,
        clusters);
  {
    mounted disk(f.m.path);
    ASSERT_NE(get_pdp(0, 0), nullptr);
    EXPECT_EQ(get_pdp(0, 0)->total_clus, fake + 16);
    EXPECT_EQ(recover_scan_end(get_pdp(0, 0)), (g.second_dir - g.dir_off) * 16);
    for (const recovered_recording& r : scan_recovered(0))
      ADD_FAILURE() << recovered_name(r) << " " << r.info.first_cluster << " "
                    << recover_reason_text(r.info.reason);
    EXPECT_EQ(difference_from_reference(), "");
  }
  // The disk ends before the header's clusters do.
  std::filesystem::resize_file(f.m.path, (g.start_sector + g.data_off + 100 * g.sec_pre_clus) * 512);
  mounted disk(f.m.path);
  const pdp_t* p = get_pdp(0, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(recover_scan_end(p), 100u);
}

// The first clusters of what the channel folders of partition 0 list: the
// folders the mount and the search show (folder 000, any channel, aside).
std::set<uint32_t> listed_in_channel_folders() {
  std::set<uint32_t> out;
  uint8_t record[find_result_layout::RECORD_SIZE];
  std::vector<std::string> days;
  intptr_t h = qv_findfirst("/mnt/idea0/*", record);
  for (int r = h == -1 ? -1 : 0; r == 0; r = qv_findnext(h, record))
    days.push_back(find_result_decode(record).name);
  if (h != -1) qv_findclose(h);
  for (const std::string& day : days) {
    for (int channel = 1; channel <= 64; ++channel) {
      char pattern[64];
      std::snprintf(pattern, sizeof pattern, "/mnt/idea0/%s/%03d/*", day.c_str(), channel);
      h = qv_findfirst(pattern, record);
      for (int r = h == -1 ? -1 : 0; r == 0; r = qv_findnext(h, record)) {
        const std::string name = find_result_decode(record).name;
        out.insert(static_cast<uint32_t>(std::stoul(name.substr(name.find("[@") + 2), nullptr, 16)));
      }
      if (h != -1) qv_findclose(h);
    }
  }
  return out;
}

// Damaged times hide files from the listing: in the partition header (its
// first time section is left out of every search) or in directory items
// (the time search of a section out of order misses files). A section 2
// that the header puts inside section 1 hides nothing. Every line of
// the list is then either listed or recovered, never both, and the scan
// agrees with the reference.
TEST(RecoverScanReference, AgreesWhereDamagedTimesHideFiles) {
  std::mt19937 random(1803);
  const uint32_t day = 1u << 17;  // one day in a packed time
  const struct {
    const char* what;
    int rounds;
    void (*damage)(plain_fixture& f, std::mt19937& random);
    size_t hidden;  // recordings recovered whole; SIZE_MAX: as the listing decides
  } cases[] = {
      {"section 1's times in the header", 1,
       [](plain_fixture& f, std::mt19937&) {
         patch(f.m.path, (f.geometry.start_sector + 34) * 512 + 16, std::vector<uint8_t>(8, 0xFF));
       },
       3},
      {"line 2's start a day later", 1,
       [](plain_fixture& f, std::mt19937&) {
         const uint64_t at = f.dir_sector(f.geometry.dir_off, f.target) + (f.target % 16) * 32 +
                             dir_item_layout::START_TIME;
         std::vector<uint8_t> t = bytes_at(f.m.path, at, 4);
         put_u32(t.data(), 0, get_u32(t.data(), 0) + day);
         patch(f.m.path, at, t);
       },
       1},
      {"section 2 in the header inside section 1", 1,
       [](plain_fixture& f, std::mt19937&) {
         const uint64_t header = (f.geometry.start_sector + 34) * 512;
         std::vector<uint8_t> fields(8);
         put_u32(fields.data(), 0, f.m.report.pieces[0].first_cluster + 2);
         put_u32(fields.data(), 4, f.m.report.pieces[0].first_cluster + 5);
         patch(f.m.path, header + partition_header::START_CLUSTER2, fields);
         patch(f.m.path, header + partition_header::END_TIME2,
               bytes_at(f.m.path, header + partition_header::END_TIME1, 4));
       },
       0},
      {"start times of items a few days off", 12,
       [](plain_fixture& f, std::mt19937& random) {
         const uint32_t used = f.m.report.pieces.back().first_cluster + 20 - f.geometry.rev_clus;
         for (int n = 0; n < 3; ++n) {
           const uint32_t clus = f.geometry.rev_clus + random() % used;
           const uint64_t at = f.dir_sector(f.geometry.dir_off, clus) + (clus % 16) * 32 +
                               dir_item_layout::START_TIME;
           std::vector<uint8_t> t = bytes_at(f.m.path, at, 4);
           const int shift = static_cast<int>(random() % 7) - 3;
           put_u32(t.data(), 0, get_u32(t.data(), 0) + static_cast<uint32_t>(shift) * day);
           patch(f.m.path, at, t);
         }
       },
       SIZE_MAX},
  };
  for (const auto& c : cases) {
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
      plain_fixture f;
      c.damage(f, random);
      mounted disk(f.m.path);
      const std::vector<recovered_recording> found = scan_recovered(0);
      expect_apart_from_listing(found);
      std::set<uint32_t> accounted = listed_in_channel_folders();
      size_t whole = 0;
      for (const recovered_recording& r : found) {
        if (r.info.completeness != QV_WHOLE) continue;
        ++whole;
        EXPECT_TRUE(accounted.insert(r.info.first_cluster).second) << "listed and recovered";
        if (c.hidden != SIZE_MAX) expect_bytes_of(f.m, r);
      }
      for (const written_piece& p : f.m.report.pieces)
        EXPECT_EQ(accounted.count(p.first_cluster), 1u)
            << "line " << p.line << " neither listed nor recovered";
      if (c.hidden != SIZE_MAX) {
        EXPECT_EQ(whole, c.hidden);
      }
      EXPECT_EQ(difference_from_reference(), "");
    }
  }
}

TEST(RecoverScan, SecondDirectoryCopyStandsInForADamagedFirst) {
  plain_fixture f;
  const pdp_t& g = f.geometry;
  mirror_first_dir_copy(f.m.path, g);
  patch(f.m.path, f.index_byte(f.target), {0});
  // The sector holding the items of the recording's 13th cluster onwards
  // reads as zeros in the first copy.
  const uint32_t hit = (f.target + 12) / 16 * 16;
  patch(f.m.path, f.dir_sector(g.dir_off, hit), std::vector<uint8_t>(512, 0));
  mounted disk(f.m.path);
  const std::vector<recovered_recording> found = scan_recovered(0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].info.completeness, QV_WHOLE);
  EXPECT_EQ(found[0].info.dir_copy, QV_BOTH_COPIES);
  EXPECT_STREQ(dir_copy_text(found[0].info.dir_copy), "both");
  expect_bytes_of(f.m, found[0]);
}

// ---- The scan against a plain second implementation ----

TEST(RecoverScanReference, AgreesOnTheMadeImages) {
  image_options big;  // a directory area of many chunks, read ahead
  big.size_bytes = 3ull << 30;
  big.cluster_sectors = 64;
  big.wrap = true;
  big.sparse = true;
  const struct {
    const char* what;
    const char* list;
    image_options options;
    bool zero_first_copy;  // the second directory copy mirrors the first, whose
                           // sectors spread over the area read as zeros
  } cases[] = {
      {"wrapped ring", RING, ring(false), false},
      {"crash repaired at mount", CRASH, ring(true), false},
      {"channels side by side across many chunks",
       "1 R dav 2024-01-01T00:00:00 86400 900000000\n2 H dav 2024-01-01T00:00:00 86400 700000000\n"
       "3 A dav 2024-01-01T00:00:00 86400 500000000\n4 R dav 2024-01-01T06:00:00 3600 300000000\n",
       big, false},
      {"the same with the second copy standing in", nullptr, big, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    made_image m;
    make(m, c.list ? c.list : cases[2].list, c.options);
    if (c.zero_first_copy) {
      pdp_t g;
      {
        mounted disk(m.path);
        g = *get_pdp(0, 0);
      }
      mirror_first_dir_copy(m.path, g);
      for (uint64_t s = 100; s < g.total_clus / 16; s += 777) {
        patch(m.path, (g.start_sector + g.dir_off + s) * 512, std::vector<uint8_t>(512, 0));
      }
    }
    mounted disk(m.path);
    const std::vector<recovered_recording> found = scan_recovered(0);
    EXPECT_GT(found.size(), 0u);
    if (c.zero_first_copy) {
      EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const recovered_recording& r) {
        return r.info.dir_copy == QV_BOTH_COPIES;
      }));
    }
    EXPECT_EQ(difference_from_reference(), "");
  }
}

// Writes directory items of channel 5 into either copy of the plain
// fixture's image: num is the item's place in its file, and its start time
// in seconds after 09:00.
struct item_writer {
  plain_fixture& f;
  void put(uint64_t area, uint32_t clus, uint8_t type, uint16_t num, uint32_t first, uint32_t up,
           uint32_t down) const {
    dir_item_t item{};
    item.item_type = type;
    item.item_attr = 0x25;  // video, channel 5
    item.item_num = num;
    item.start_time = item.end_time = time_add(pack_time(24, 3, 14, 9, 0, 0), num);
    item.down_cluster_no = down;
    item.end_length = down == 0 ? 64 : 0;
    item.up_cluster_no = up;
    item.first_cluster_no = first;
    uint8_t raw[32];
    dir_item_encode(&item, raw);
    patch(f.m.path, f.dir_sector(area, clus) + (clus % 16) * 32, {raw, raw + 32});
  }
  void put(uint32_t clus, uint8_t type, uint16_t num, uint32_t first, uint32_t up, uint32_t down) const {
    put(f.geometry.dir_off, clus, type, num, first, up, down);
  }
};

constexpr uint8_t FIRST = dir_item_layout::TYPE_FIRST;
constexpr uint8_t NEXT = dir_item_layout::TYPE_NEXT;

// Two chains in different parts of a split pass link to the same cluster
// in a third part: the first to link keeps it, as in a pass in one piece,
// though the target names the second as its predecessor.
TEST(RecoverScanReference, TheFirstLinkKeepsItsTargetAcrossSeams) {
  plain_fixture f;
  const item_writer w{f};
  w.put(300, FIRST, 2, 300, 0, 301);
  w.put(301, NEXT, 1, 300, 300, 700);  // a damaged link
  w.put(500, FIRST, 2, 500, 0, 501);
  w.put(501, NEXT, 1, 500, 500, 700);
  w.put(700, NEXT, 2, 500, 501, 0);
  mounted disk(f.m.path);
  const std::vector<recovered_recording> found = scan_recovered(0);
  std::map<uint32_t, const recovered_recording*> by_first;
  for (const recovered_recording& r : found) by_first[r.info.first_cluster] = &r;
  ASSERT_TRUE(by_first.count(300) && by_first.count(500) && by_first.count(700));
  EXPECT_EQ(by_first[500]->info.cluster_count, 2u);
  EXPECT_EQ(by_first[500]->info.completeness, QV_TAIL_LOST);
  EXPECT_EQ(by_first[700]->info.completeness, QV_HEAD_LOST);
  EXPECT_EQ(difference_from_reference(), "");
}

// The copies differ at a cluster a chain from an earlier part links to:
// only the second copy's item continues it, and which one is taken
// depends on that chain, which the part holding the cluster does not see.
TEST(RecoverScanReference, TheCopyChosenAtASeamFollowsTheWaitingChain) {
  plain_fixture f;
  const pdp_t& g = f.geometry;
  mirror_first_dir_copy(f.m.path, g);
  const item_writer w{f};
  for (uint64_t area : {uint64_t{g.dir_off}, uint64_t{g.second_dir}}) {
    w.put(area, 500, FIRST, 2, 500, 0, 501);
    w.put(area, 501, NEXT, 1, 500, 500, 700);
  }
  w.put(g.dir_off, 700, NEXT, 2, 650, 699, 0);  // another file's item
  w.put(g.second_dir, 700, NEXT, 2, 500, 501, 0);
  mounted disk(f.m.path);
  const std::vector<recovered_recording> found = scan_recovered(0);
  auto whole = std::find_if(found.begin(), found.end(),
                            [](const recovered_recording& r) { return r.info.first_cluster == 500; });
  ASSERT_NE(whole, found.end());
  EXPECT_EQ(whole->info.completeness, QV_WHOLE);
  EXPECT_EQ(whole->info.dir_copy, QV_BOTH_COPIES);
  EXPECT_EQ(difference_from_reference(), "");
}

TEST(RecoverScanReference, AgreesOnDirectoryCopiesDamagedAtRandom) {
  plain_fixture f;
  const pdp_t& g = f.geometry;
  const size_t dir_bytes = (g.total_clus / 16 + 1) * 512;
  const uint64_t first = (g.start_sector + g.dir_off) * 512, second = (g.start_sector + g.second_dir) * 512;
  const std::vector<uint8_t> items = bytes_at(f.m.path, first, dir_bytes);
  std::mt19937 random(18);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Both copies start as the first, then each gets its own damage:
    // bytes of the items in use, whole items zeroed or copied elsewhere.
    std::vector<uint8_t> copy[2] = {items, items};
    const uint32_t used = f.m.report.pieces.back().first_cluster + 64;
    for (std::vector<uint8_t>& area : copy) {
      for (int n = 0; n < 12; ++n) {
        const uint32_t clus = random() % used;
        const uint32_t at = clus * 32 + random() % 32;
        switch (random() % 3) {
          case 0: area[at] = static_cast<uint8_t>(random()); break;
          case 1: std::fill_n(area.begin() + clus * 32, 32, 0); break;
          default: std::copy_n(items.begin() + (random() % used) * 32, 32, area.begin() + clus * 32); break;
        }
      }
    }
    patch(f.m.path, first, copy[0]);
    patch(f.m.path, second, copy[1]);
    if (round % 2 == 1) patch(f.m.path, f.index_byte(f.target), {0});
    mounted disk(f.m.path);
    EXPECT_EQ(difference_from_reference(), "");
  }
}

// ---- Chains damaged byte by byte, on a partition in memory ----

using namespace zizo_areas;
using namespace zizo_files;

class DamagedChain : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_core_state();
    pdp = &g_drivers[0];
    fill_pdp(pdp);
    pdp->type = 0;
    pdp->current_cluster = 40;  // everything above lies behind the head
    mark_reserved(disk, *pdp);
  }
  recording at(std::vector<uint32_t> clusters, uint32_t channel = 3) {
    recording r;
    r.clusters = std::move(clusters);
    r.channel = channel;
    r.start_time = pack_time(24, 3, 14, 8, 0, 0);
    return r;
  }
  std::vector<recovered_chain> scan() {
    std::vector<recovered_chain> out;
    EXPECT_EQ(recover_scan(pdp, &out), CORE_OK);
    return out;
  }
  static std::vector<std::pair<uint32_t, uint32_t>> runs(const recovered_chain& r) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const qv_cluster_run& run : r.runs) out.emplace_back(run.first, run.last);
    return out;
  }
  memory_disk disk{disk_sectors_for()};
  pdp_t* pdp = nullptr;
};

TEST_F(DamagedChain, BrokenLinksEndTheChainThere) {
  struct damage {
    const char* what;
    void (*apply)(dir_item_t& item_102, dir_item_t& item_103);
  };
  const damage cases[] = {
      {"link back into its own chain", [](dir_item_t& a, dir_item_t&) { a.down_cluster_no = 100; }},
      {"link to itself", [](dir_item_t& a, dir_item_t&) { a.down_cluster_no = 102; }},
      {"link beyond total_clus", [](dir_item_t& a, dir_item_t&) { a.down_cluster_no = 2048 + 5; }},
      {"link into the reserved clusters", [](dir_item_t& a, dir_item_t&) { a.down_cluster_no = 3; }},
      {"successor names another predecessor", [](dir_item_t&, dir_item_t& b) { b.up_cluster_no = 90; }},
      {"successor of another channel", [](dir_item_t&, dir_item_t& b) { b.item_attr ^= 1; }},
      {"successor out of step", [](dir_item_t&, dir_item_t& b) { b.item_num = 7; }},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.what);
    const recording r = at({100, 101, 102, 103, 104});
    write_recording(disk, *pdp, r);
    dir_item_t a = item_of(r, 2), b = item_of(r, 3);
    d.apply(a, b);
    write_item(disk, *pdp, 102, a);
    write_item(disk, *pdp, 103, b);
    init_buffers();
    const std::vector<recovered_chain> found = scan();
    ASSERT_GE(found.size(), 1u);
    EXPECT_EQ(found[0].info.first_cluster, 100u);
    EXPECT_EQ(runs(found[0]), (std::vector<std::pair<uint32_t, uint32_t>>{{100, 102}}));
    EXPECT_EQ(found[0].info.completeness, QV_TAIL_LOST);
    EXPECT_EQ(found[0].info.bytes, 3u * 16 * 512);
  }
}

TEST_F(DamagedChain, TimeGoingBackwardsSplitsTheChain) {
  recording r = at({100, 101, 102, 103, 104});
  write_recording(disk, *pdp, r);
  dir_item_t b = item_of(r, 3);
  b.start_time = time_add(r.start_time, -3600);
  write_item(disk, *pdp, 103, b);
  const std::vector<recovered_chain> found = scan();
  ASSERT_EQ(found.size(), 2u);
  // In start-time order: the stray piece first, then the file's head.
  EXPECT_EQ(runs(found[0]), (std::vector<std::pair<uint32_t, uint32_t>>{{103, 104}}));
  EXPECT_EQ(found[0].info.completeness, QV_HEAD_LOST);
  EXPECT_EQ(found[0].info.first_item_num, 3u);
  EXPECT_EQ(runs(found[1]), (std::vector<std::pair<uint32_t, uint32_t>>{{100, 102}}));
  EXPECT_EQ(found[1].info.completeness, QV_TAIL_LOST);
}

TEST_F(DamagedChain, AChainGoingOnAtTheBottomIsJoinedInChainOrder) {
  // Written across the end of the ring: 2040, 2041, then 60, 61; an
  // interleaved channel between them.
  write_recording(disk, *pdp, at({2040, 2041, 60, 61}));
  write_recording(disk, *pdp, at({2042, 62}, 5));
  const std::vector<recovered_chain> found = scan();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(runs(found[0]), (std::vector<std::pair<uint32_t, uint32_t>>{{2040, 2041}, {60, 61}}));
  EXPECT_EQ(found[0].info.completeness, QV_WHOLE);
  EXPECT_EQ(found[0].info.cluster_count, 4u);
  EXPECT_EQ(found[0].info.reason, QV_GAP_BEHIND_HEAD);
}

TEST_F(DamagedChain, ListedFilesAndTheirPiecesAreNotRecovered) {
  recording listed = at({100, 101, 102, 103});
  write_recording(disk, *pdp, listed);
  put_index_byte(disk, *pdp, 100, 0x80 | 3);  // a file start of channel 3
  pdp->current_cluster = 103;                 // the head at its last cluster, in the time section it starts
  pdp->start_time1 = listed.start_time;
  build_sections(pdp);
  // A cluster in the middle reused by another channel: the rest is still
  // the listed file's, read through the index.
  write_item(disk, *pdp, 102, item_of(at({102}, 9), 0));
  put_index_byte(disk, *pdp, 102, 0x80 | 9);
  EXPECT_TRUE(scan().empty());
}

TEST_F(DamagedChain, AnUnreadableDirectorySectorEndsTheChainsThroughIt) {
  write_recording(disk, *pdp, at({100, 101, 120, 121}));
  disk.fail_read(dir_sector_of(*pdp, 120));
  const std::vector<recovered_chain> found = scan();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(runs(found[0]), (std::vector<std::pair<uint32_t, uint32_t>>{{100, 101}}));
  EXPECT_EQ(found[0].info.completeness, QV_TAIL_LOST);
}

// Past a directory sector that cannot be read, the rest of the chain is
// offered as its own recording, saying why no listing reaches it.
TEST_F(DamagedChain, TheRestOfAChainAnUnreadableSectorCutsIsOffered) {
  write_recording(disk, *pdp, at({100, 101, 120, 121, 140, 141}));
  disk.fail_read(dir_sector_of(*pdp, 120));
  const std::vector<recovered_chain> found = scan();
  ASSERT_EQ(found.size(), 2u);
  const recovered_chain& rest = found[0].info.first_cluster == 140 ? found[0] : found[1];
  EXPECT_EQ(runs(rest), (std::vector<std::pair<uint32_t, uint32_t>>{{140, 141}}));
  EXPECT_EQ(rest.info.completeness, QV_HEAD_LOST);
  EXPECT_STREQ(recover_reason_text(rest.info.reason), "directory-unreadable");
}

TEST_F(DamagedChain, TheScanNeverWrites) {
  write_recording(disk, *pdp, at({100, 101, 102}));
  disk.clear_counters();
  scan();
  for (uint64_t s = pdp->start_sector; s < pdp->start_sector + pdp->data_off; ++s)
    EXPECT_EQ(disk.writes_of(s), 0);
}

TEST_F(DamagedChain, AgreesWithThePlainReferenceOnDamagedItems) {
  std::mt19937 random(1818);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    memory_disk d{disk_sectors_for()};  // this round's disk, in place of the fixture's
    mark_reserved(d, *pdp);
    // Three channels side by side, one carried on at the bottom of the ring.
    std::vector<uint32_t> lanes[3];
    for (uint32_t c = 100; c < 400; ++c) lanes[c % 3].push_back(c);
    lanes[2].insert(lanes[2].end(), {50, 53, 56});
    for (uint32_t k = 0; k < 3; ++k) {
      recording r = at(lanes[k], k + 1);
      r.write_data = false;
      write_recording(d, *pdp, r);
    }
    for (int n = 0; n < 6; ++n) {
      const uint32_t clus = 50 + random() % 350;
      const dir_item_t item = read_item(d, *pdp, clus);
      uint8_t raw[32];
      dir_item_encode(&item, raw);
      raw[random() % 32] ^= static_cast<uint8_t>(1u << (random() % 8));
      if (random() % 4 == 0) put_u32(raw, dir_item_layout::DOWN_CLUSTER_NO, 50 + random() % 360);
      dir_item_t damaged;
      dir_item_decode(raw, &damaged);
      write_item(d, *pdp, clus, damaged);
    }
    if (round % 3 == 0) d.fail_read(dir_sector_of(*pdp, 100 + random() % 300));
    init_buffers();
    std::vector<recovered_chain> got;
    ASSERT_EQ(recover_scan(pdp, &got), CORE_OK);
    EXPECT_EQ(recover_difference(got, recover_reference(pdp)), "");
  }
}

TEST_F(DamagedChain, AnUnreadableClusterFailsTheCopy) {
  write_recording(disk, *pdp, at({100, 101, 102}));
  const std::vector<recovered_chain> found = scan();
  ASSERT_EQ(found.size(), 1u);
  recovered_recording r;
  r.partition = 1;
  r.info = found[0].info;
  r.runs = found[0].runs;
  disk.fail_read(pdp->start_sector + pdp->data_off + 101 * 16 + 3);
  bool failed = false;
  const std::vector<uint8_t> got = read_all(r, &failed);
  EXPECT_TRUE(failed);
  EXPECT_LT(got.size(), r.info.bytes);
  EXPECT_TRUE(holds_data(got.data(), 100, 0, 16));

  // Through the download worker: a failed entry, its bytes kept only under
  // the temporary name, never completed with made-up sectors.
  temp_dir dest;
  held_entry held{recovered_entry(r), 1};
  download_worker worker;
  ASSERT_TRUE(worker.start({&held}, dest.path()));
  worker.wait();
  ASSERT_EQ(worker.reports().size(), 1u);
  const copy_report& report = worker.reports()[0];
  EXPECT_EQ(report.status, copy_status::failed);
  EXPECT_NE(report.reason.find("cluster 101 cannot be read"), std::string::npos) << report.reason;
  EXPECT_EQ(report.bytes_copied, 16u * 512);
  EXPECT_EQ(report.dest_path, dest.path() + "/Disk00_Part01/recovered/2024-03-14/004/" + recovered_name(r));
  EXPECT_EQ(worker.outcome(), download_outcome::io_error);
}

}  // namespace
