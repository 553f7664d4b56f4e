// Sectors of the system areas that cannot be read are named, each once, in
// one line that says what they hold: directory items, index bytes, the
// partition header. A new mount starts afresh.
#include <gtest/gtest.h>

#include <stdexcept>

#include "adapt/find_result_layout.h"
#include "adapt_disk.h"
#include "core/disk_notes.h"
#include "qv.h"
#include <cstdio>
#include "volume/fstime.h"
#include "volume/partition_header_layout.h"

namespace {
// Walks the listing of a channel folder to its end; the number of entries.
int list_all(const char* pattern) {
  // Receives one packed find record at a time; only the number of records matters here, so nothing
  // is decoded from it.
  uint8_t raw[find_result_layout::RECORD_SIZE];
  intptr_t h = qv_findfirst(pattern, raw);
  if (h == -1) return 0;
  int n = 0;
  // The find call has already filled in the first entry, so it is counted before the next one is
  // asked for. A folder with one entry gives 1.
  do {
    ++n;
  } while (qv_findnext(h, raw) == 0);
  qv_findclose(h);
  return n;
}

// Two recordings placed back to back on an image that is not mounted yet, so that a test can plant
// bad sectors before or after the mount.
struct two_recordings {
  // Must stay ahead of the recordings: members are initialized in declaration order, and both ask
  // the image for their first cluster.
  adapt_disk image;
  adapt_recording first{
      .first_cluster = image.cluster(0), .clusters = 40, .start_time = pack_time(12, 3, 14, 8, 0, 0)};
  adapt_recording second{
      .first_cluster = image.cluster(40), .clusters = 5, .start_time = pack_time(12, 3, 14, 9, 0, 0)};
  two_recordings() {
    image.add(first);
    image.add(second);
  }
  // A directory item takes 32 bytes, so a sector holds 16 of them: cluster 50 has its item in
  // directory sector 50 / 16 = 3.
  uint64_t dir_sector_of(uint32_t clus) {
    return image.header().start_sector + image.header().dir_off + clus / 16;
  }
};

TEST(SystemAreaNotes, AnUnreadableSectorIsNamedOnceWithWhatItHolds) {
  struct case_t {
    const char* what;
    // Computed from the fixture because the sector depends on the image's layout; a plain function
    // pointer, so the lambdas cannot capture.
    uint64_t (*sector)(two_recordings&);
    std::string line;  // %S: the sector
  };
  const case_t cases[] = {
      {"directory", [](two_recordings& f) { return f.dir_sector_of(f.second.first_cluster); },
       "directory items of clusters %C of partition 0.0 cannot be read (sector %S)"},
      {"index",
       [](two_recordings& f) { return uint64_t{f.image.header().start_sector + f.image.header().index_off}; },
       "index bytes of clusters 0-511 of partition 0.0 cannot be read (sector %S)"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    two_recordings f;
    const uint64_t bad = c.sector(f);
    // Set before the mount, so that reads made while mounting meet the bad sector too.
    f.image.disk().bad_reads = {{bad, bad}};
    f.image.mount();
    // Repeated walks give the same sector several chances to be noted; the exact comparison below
    // allows one line only.
    for (int pass = 0; pass < 3; ++pass) list_all("/mnt/idea0/2012-03-14/001/*");
    std::string want = c.line;
    // Turns the sector back into its first cluster: the directory's sector 3 starts at 3 * 16 =
    // 48, giving "48-63". The index case has no %C and leaves this value unused.
    const uint32_t first = (bad - f.image.header().start_sector - f.image.header().dir_off) * 16;
    if (const size_t at = want.find("%C"); at != std::string::npos)
      want.replace(at, 2, std::to_string(first) + "-" + std::to_string(first + 15));
    want.replace(want.find("%S"), 2, std::to_string(bad));
    // The text counts disks from 1, while the argument and "partition 0.0" count from 0.
    EXPECT_EQ(unreadable_area_notes(0), std::vector<std::string>{"Disk1: " + want});
    EXPECT_EQ(unreadable_area_notes(0, 1), std::vector<std::string>{});
    // A new mount of the partition starts afresh.
    f.image.disk().bad_reads.clear();
    // With the fault cleared first, an empty list shows that the old note is gone and that no new
    // one took its place.
    f.image.mount();
    EXPECT_EQ(unreadable_area_notes(0), std::vector<std::string>{});
  }
}

TEST(SystemAreaNotes, AnUnreadableHeaderIsNamedThoughThePartitionDoesNotMount) {
  two_recordings f;
  const uint64_t header = f.image.header().start_sector + partition_header::HEADER_SECTOR;
  f.image.disk().bad_reads = {{header, header}};
  // The note has to outlive the failed mount, since it is read after the exception.
  EXPECT_THROW(f.image.mount(), std::runtime_error);
  EXPECT_EQ(unreadable_area_notes(0),
            std::vector<std::string>{"Disk1: the partition header of partition 0.0 cannot be read (sector " +
                                     std::to_string(header) + ")"});
}

// Recording sectors are no system area: they are the copy's holes.
TEST(SystemAreaNotes, AnUnreadableRecordingSectorIsNoSystemAreaNote) {
  two_recordings f;
  f.image.mount();
  const pdp_t& h = f.image.header();
  // First sector of the recording's fourth cluster, well inside its 40, so reading the file to the
  // end has to cross it. The cast keeps the product in 64 bits.
  const uint64_t bad = h.start_sector + h.data_off + uint64_t{f.first.first_cluster + 3} * h.sec_pre_clus;
  f.image.disk().bad_reads = {{bad, bad}};
  uint8_t raw[find_result_layout::RECORD_SIZE];
  const intptr_t found = qv_findfirst("/mnt/idea0/2012-03-14/001/*", raw);
  // The file opened below is the first entry found; the test relies on that being f.first, which
  // holds the bad sector.
  ASSERT_NE(found, -1);
  qv_findclose(found);
  file_rec* stream = qv_fopen(
      ("/mnt/idea0/2012-03-14/001/" + std::string(find_result_decode(raw).name)).c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  std::vector<uint8_t> block(1 << 20);
  // The element size is 1, so the result counts bytes, and the loop runs until a call delivers
  // none.
  while (qv_fread(block.data(), 1, block.size(), stream) > 0) {
  }
  qv_fclose(stream);
  EXPECT_EQ(unreadable_area_notes(0), std::vector<std::string>{});
}
}  // namespace

// A bad directory sector hides only the recordings whose first item it
// holds: every other recording of the channel is listed, before and after it.
TEST(SystemAreaNotes, ABadDirectorySectorHidesOnlyTheRecordingsItStarts) {
  // Cluster 26 lies inside the second recording (10 to 49), cluster 50 is where the third one
  // starts, so the second round must lose at least that one.
  for (uint32_t bad_cluster : {26u, 50u}) {
    SCOPED_TRACE(bad_cluster);
    adapt_disk image;
    const adapt_recording recordings[] = {
        {.first_cluster = image.cluster(0), .clusters = 10, .start_time = pack_time(12, 3, 14, 8, 0, 0)},
        {.first_cluster = image.cluster(10), .clusters = 40, .start_time = pack_time(12, 3, 14, 9, 0, 0)},
        {.first_cluster = image.cluster(50), .clusters = 10, .start_time = pack_time(12, 3, 14, 10, 0, 0)},
        {.first_cluster = image.cluster(60), .clusters = 10, .start_time = pack_time(12, 3, 14, 11, 0, 0)}};
    for (const adapt_recording& r : recordings) image.add(r);
    const uint64_t sector_of_bad = image.cluster(bad_cluster) / 16;
    int started_elsewhere = 0;
    // Each comparison adds 0 or 1, so the expected count follows from the layout instead of being
    // fixed here.
    for (const adapt_recording& r : recordings) started_elsewhere += r.first_cluster / 16 != sector_of_bad;
    const uint64_t bad = image.header().start_sector + image.header().dir_off + sector_of_bad;
    image.disk().bad_reads = {{bad, bad}};
    image.mount();
    EXPECT_EQ(list_all("/mnt/idea0/2012-03-14/001/*"), started_elsewhere);
    EXPECT_EQ(list_all("/mnt/idea0/2012-03-14/000/*"), started_elsewhere);
    // Two folders were walked over the same bad sector, yet one note remains.
    EXPECT_EQ(unreadable_area_notes(0).size(), 1u);
  }
}
