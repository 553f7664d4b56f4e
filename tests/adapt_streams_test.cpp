// Streams of the path adapter: recordings read directly and through the
// buffer, seeking, opening by cluster and by time, the work-directory
// record, player files, the log area, writing recordings, bad handles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapt/stream_rec.h"
#include "adapt/work_dir_layout.h"
#include "adapt_disk.h"
#include "file/file_rec.h"
#include "print_capture.h"
#include "qv.h"
#include "volume/fstime.h"
#include "volume/mount.h"
#include "volume/cache.h"
#include "volume/partition_header_layout.h"
#include "writer_fixture.h"

namespace {

// Year 12 stands for 2012. These times fall on 14 March 2012, the day path_of writes as the folder
// 2012-03-14, so recordings and paths built with the two helpers agree.
uint32_t at(unsigned h, unsigned m, unsigned s = 0) { return pack_time(12, 3, 14, h, m, s); }

// The stamp is not worked out from r; the caller must pass the start and end that fit it. The
// cluster is written in hexadecimal and the repeat in decimal, so cluster 31 with repeat 0 gives
// [@1f][0]. channel_folder counts from 1 while the recording's channel counts from 0, hence the
// default of 1.
std::string path_of(const adapt_recording& r, const char* stamp, int channel_folder = 1) {
  char text[160];
  std::snprintf(text, sizeof text, "/mnt/idea0/2012-03-14/%03d/%s[R][@%x][%u].%s", channel_folder, stamp,
                r.first_cluster, r.repeat, r.media ? "dav" : "jpg");
  return text;
}

// Collects the stream in steps of block bytes until a read gives 0. A short read does not end the
// loop. A failed read looks the same as the end, so callers compare the result with the expected
// bytes.
std::vector<uint8_t> read_all(file_rec* f, size_t block) {
  std::vector<uint8_t> out, buf(block);
  for (;;) {
    size_t n = qv_fread(buf.data(), 1, block, f);
    if (n == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(n));
  }
  return out;
}

// Puts two recordings on the disk whose clusters alternate: video takes cluster indexes 0, 2 and
// 4, other takes 1 and 3. A stream that ran on into the next cluster instead of following its own
// chain would mix their bytes. SetUp leaves the disk unmounted, so a test can add recordings or
// change header words first and must then call mount itself.
class Streams : public ::testing::Test {
 protected:
  adapt_disk disk;
  adapt_recording video;  // 3 clusters of 64 sectors, odd sector count, 4-sector header
  adapt_recording other;  // channel 2, interleaved with video
  void SetUp() override {
    video.first_cluster = disk.cluster(0);
    video.clusters = 3;
    video.stride = 2;
    video.start_time = at(8, 0);
    // 37 of the last cluster's 64 sectors are in use. With the 4 header sectors left out, the
    // stream is 64 + 64 + 37 - 4 = 161 sectors, or 82432 bytes.
    video.end_length = 37;
    video.head_length = 4;
    other.first_cluster = disk.cluster(1);
    other.clusters = 2;
    other.stride = 2;
    other.channel = 1;
    other.start_time = at(8, 0, 30);
    disk.add(video);
    disk.add(other);
  }
};

TEST_F(Streams, MegabyteReadsDeliverEveryDataSectorThenNothing) {
  disk.mount();
  file_rec* f = qv_fopen(path_of(video, "08.00.00-08.03.00").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> got = read_all(f, 1 << 20);
  EXPECT_EQ(got.size(), disk.stream_bytes(video));  // (2 * 64 + 37 - 4) sectors
  EXPECT_TRUE(got == disk.stream_of(video));
  uint8_t byte;
  EXPECT_EQ(qv_fread(&byte, 1, 1, f), 0u);
  EXPECT_EQ(qv_fclose(f), ADAPT_OK);
}

// Reads of 10 bytes do not divide either buffer size: 32768 leaves 8 bytes over and 4096 leaves 6,
// so requests straddle refills. The sector counter then shows that the small steps do not go back
// to the disk for each request.
TEST_F(Streams, SmallReadsFillTheBufferOncePerBuffer) {
  adapt_recording picture = other;
  picture.first_cluster = disk.cluster(8);
  picture.stride = 1;
  picture.clusters = 4;
  picture.media = 0;
  disk.add(picture);
  disk.mount();
  const struct {
    adapt_recording r;
    const char* stamp;
  } cases[] = {{video, "08.00.00-08.03.00"}, {picture, "08.00.30-08.04.30"}};
  for (const auto& c : cases) {
    file_rec* f = qv_fopen(path_of(c.r, c.stamp, static_cast<int>(c.r.channel) + 1).c_str(), "rb");
    ASSERT_NE(f, nullptr) << c.stamp;
    EXPECT_EQ(stream_of(f)->buf_size, c.r.media ? 32768u : 4096u);
    // Taken after the open, so the sectors read while finding the recording do not count towards
    // the bounds below.
    const uint64_t before = disk.disk().reads;
    std::vector<uint8_t> got = read_all(f, 10);
    EXPECT_TRUE(got == disk.stream_of(c.r)) << c.stamp;
    // Each data sector is read once; the rest are a few directory and index sectors.
    const uint64_t data_sectors = (disk.stream_bytes(c.r) + 511) / 512;
    EXPECT_GE(disk.disk().reads - before, data_sectors);
    // For video the limit is 161 + 8 + 64 = 233 sectors: the data, a few index sectors and one
    // spare buffer of 32768 bytes. Filling the buffer again for each request would go far past it.
    EXPECT_LE(disk.disk().reads - before, data_sectors + 8 + stream_of(f)->buf_size / 512) << c.stamp;
    qv_fclose(f);
  }
}

TEST_F(Streams, SeekPositionsInTheStreamData) {
  disk.mount();
  const std::vector<uint8_t> want = disk.stream_of(video);
  file_rec* f = qv_fopen(path_of(video, "08.00.00-08.03.00").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The rows share one open file and depend on their order. whence 0 counts from the start, 1 from
  // the current position and 2 from the end: after 50 bytes at 40000 the position is 40050, so
  // -1000 gives 39050, and -100 from the end gives 82432 - 100 = 82332.
  const struct {
    long offset;
    int whence;
    int64_t expect_at;
  } table[] = {
      {0, 0, 0},
      {40000, 0, 40000},
      {-1000, 1, 39050},  // after the 50 bytes read at 40000
      {-100, 2, static_cast<int64_t>(want.size()) - 100},
      {33000, 0, 33000},  // inside the window of the previous read
  };
  for (const auto& row : table) {
    ASSERT_EQ(qv_fseek(f, row.offset, row.whence), ADAPT_OK) << row.offset;
    uint8_t buf[50] = {};
    size_t n = qv_fread(buf, 1, sizeof buf, f);
    size_t expect_n = std::min<size_t>(50, want.size() - static_cast<size_t>(row.expect_at));
    ASSERT_EQ(n, expect_n) << row.offset;
    EXPECT_EQ(std::memcmp(buf, want.data() + row.expect_at, n), 0) << row.offset;
  }
  EXPECT_EQ(qv_fseek(f, -1, 0), ADAPT_FAILED);                                  // into the header
  EXPECT_EQ(qv_fseek(f, static_cast<long>(want.size()) + 1, 0), ADAPT_FAILED);  // past the end
  EXPECT_EQ(qv_fseek(f, 0, 3), ADAPT_FAILED);
  qv_fclose(f);
}

// A cluster number in the brackets picks the recording directly. With [@0], or with no brackets,
// it has to be found by channel folder and start time; the last row asks folder 002 for 08:00:10,
// where nothing starts, and gets the recording of 08:00:30.
TEST_F(Streams, OpensByClusterAndByTime) {
  disk.mount();
  const struct {
    std::string path;
    const adapt_recording* r;
  } table[] = {
      {path_of(video, "08.00.00-08.03.00"), &video},
      {"/mnt/idea0/2012-03-14/001/08.00.00-08.03.00[R][@0][0].dav", &video},
      {"/mnt/idea0/2012-03-14/001/08.00.00-08.03.00.dav", &video},
      {"/mnt/idea0/2012-03-14/002/08.00.30-08.02.30[R][@0][0].dav", &other},
      {"/mnt/idea0/2012-03-14/002/08.00.10-08.02.30[R][@0][0].dav", &other},  // next file at or after
  };
  for (const auto& row : table) {
    file_rec* f = qv_fopen(row.path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << row.path;
    EXPECT_TRUE(read_all(f, 1 << 20) == disk.stream_of(*row.r)) << row.path;
    qv_fclose(f);
  }
}

// Both recordings start at 08:00:00 in the same channel, and [@0] names no cluster, so the last
// bracket alone decides: 0 must open the first recording and 1 the second.
TEST(OpenByTime, RepeatPicksAmongFilesOfOneSecond) {
  adapt_disk disk;
  adapt_recording first, second;
  first.first_cluster = disk.cluster(0);
  second.first_cluster = disk.cluster(1);
  first.start_time = second.start_time = at(8, 0);
  second.repeat = 1;
  disk.add(first);
  disk.add(second);
  disk.mount();
  for (const auto* r : {&first, &second}) {
    const std::string path = "/mnt/idea0/2012-03-14/001/08.00.00-08.01.00[R][@0][" +
                             std::to_string(r->repeat) + "].dav";
    file_rec* f = qv_fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(f->first_cluster, r->first_cluster) << path;
    qv_fclose(f);
  }
}

TEST_F(Streams, OpenFailuresSayWhy) {
  disk.mount();
  const struct {
    std::string path;
    const char* message;
  } table[] = {
      {"/mnt/ideb0/2012-03-14/001/08.00.00-08.03.00[R][@1f][0].dav", "No such driver!\n"},
      {"/mnt/idea0/2012-03-14/001/08.00.00-08.03.00[R][@21][0].dav",  // second cluster of a file
       "No file /mnt/idea0/2012-03-14/001/08.00.00-08.03.00[R][@21][0].dav!\n"},
      {"/mnt/idea0/2012-03-15/001/08.00.00-08.03.00[R][@0][0].dav",
       "No file /mnt/idea0/2012-03-15/001/08.00.00-08.03.00[R][@0][0].dav!\n"},
      {"/mnt/idea0/2012-03-14/001/08.00.00-08.03.00[R][@1f][0].davdavdav", ""},
      {"/mnt/idea0/nothing", ""},
      {"/mnt/idea0/folder/player.bin", "No such file!\n"},  // no player area on this partition
      {"/mnt/idea0/folder/log", "No such file!\n"},
  };
  for (const auto& row : table) {
    // A new capture for each row, so a message printed for an earlier path cannot satisfy a later
    // one.
    print_capture out;
    EXPECT_EQ(qv_fopen(row.path.c_str(), "rb"), nullptr) << row.path;
    EXPECT_TRUE(out.contains(row.message)) << row.path << "\n" << out.text();
  }
}

TEST_F(Streams, AllRecordsInUse) {
  disk.mount();
  std::vector<file_rec*> held;
  while (file_rec* f = alloc_file_rec()) {
    f->mode = FILE_MODE_READ;
    held.push_back(f);
  }
  print_capture out;
  EXPECT_EQ(qv_fopen(path_of(video, "08.00.00-08.03.00").c_str(), "rb"), nullptr);
  EXPECT_EQ(out.text(), "none available handle\nGet the Handle error!\n");
  // No stream was opened on these records, so they are given back by their mode and not through
  // qv_fclose.
  for (file_rec* f : held) f->mode = FILE_MODE_FREE;
}

TEST_F(Streams, BadHandles) {
  disk.mount();
  // A zeroed record that did not come from qv_fopen. The calls must turn it down by their results:
  // 0 items for read and write, ADAPT_FAILED for seek and flush, but ADAPT_OK for close.
  file_rec foreign{};
  uint8_t buf[16];
  print_capture out;
  EXPECT_EQ(qv_fread(buf, 1, sizeof buf, &foreign), 0u);
  EXPECT_EQ(qv_fseek(&foreign, 0, 0), ADAPT_FAILED);
  EXPECT_EQ(qv_fflush(&foreign), ADAPT_FAILED);
  EXPECT_EQ(qv_fclose(&foreign), ADAPT_OK);
  EXPECT_EQ(qv_fwrite(buf, 1, sizeof buf, &foreign), 0u);
  // Read, seek, flush and close report the handle; write leaves it to the file layer.
  size_t lines = 0;
  for (size_t p = out.text().find("INVALID HANDLE: src/adapt,"); p != std::string::npos;
       p = out.text().find("INVALID HANDLE: src/adapt,", p + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 4u);
  // A stream from before a restart.
  file_rec* f = qv_fopen(path_of(video, "08.00.00-08.03.00").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Mounting again ends the streams opened before it. f still points to a file record, yet reading
  // through it must give 0 bytes.
  disk.mount();
  EXPECT_EQ(qv_fread(buf, 1, sizeof buf, f), 0u);
}

TEST_F(Streams, WorkDirectoryRecordReadTwiceAndNeverPastTheBuffer) {
  disk.header().work_dir_words[0] = 0x11223344;
  disk.header().work_dir_word232 = 77;
  disk.mount();
  file_rec* f = qv_fopen("/mnt/idea0/DVRWorkDirectory", "rb");
  ASSERT_NE(f, nullptr);
  uint8_t first[300], second[300];
  ASSERT_EQ(qv_fread(first, 300, 1, f), 1u);
  // With size 300 and count 1 the result is one item, not 300 bytes. This second read gives the
  // record from its start again, with no seek in between.
  ASSERT_EQ(qv_fread(second, 300, 1, f), 1u);
  EXPECT_EQ(std::memcmp(first, second, 300), 0);
  work_dir_record r = work_dir_decode(first);
  EXPECT_EQ(get_u32(first, 0), 0x11223344u);
  EXPECT_EQ(r.header_word232, 77u);
  EXPECT_EQ(r.type, 0u);
  EXPECT_EQ(r.error_flag, 0u);
  const work_dir_time& start = r.times[work_dir_layout::START];
  EXPECT_EQ(start.year, 2012u);
  EXPECT_EQ(start.hour, 8u);
  EXPECT_EQ(start.minute, 0u);
  const work_dir_time& spare = r.times[work_dir_layout::SPARE1];
  EXPECT_EQ(spare.year, 2000u);
  EXPECT_EQ(spare.month, 1u);
  EXPECT_EQ(spare.day, 1u);
  EXPECT_EQ(std::memcmp(&r.times[0], &r.times[2], sizeof r.times[0]), 0);
  // A short buffer gets only what it asked for (ASan watches the heap block).
  std::vector<uint8_t> small(100);
  EXPECT_EQ(qv_fread(small.data(), 1, small.size(), f), 100u);
  EXPECT_EQ(std::memcmp(small.data(), first, 100), 0);
  qv_fclose(f);
}

// The index stream gives the recording's header sectors, the part the video stream leaves out. The
// summary stream takes a cluster number as its seek offset and then gives the second 4096 bytes of
// that recording's header.
TEST_F(Streams, IndexAndSummaryStreamsHoldTheHeader) {
  adapt_recording headed = other;
  headed.first_cluster = disk.cluster(10);
  headed.stride = 1;
  headed.clusters = 1;
  headed.head_length = 16;  // 8 KiB: the summary block is its second half
  headed.start_time = at(9, 0);
  disk.add(headed);
  disk.mount();
  char name[96];
  std::snprintf(name, sizeof name, "/mnt/idea0/2012-03-14/002/09.00.00-09.01.00[R][@%x][0].idx",
                headed.first_cluster);
  file_rec* index = qv_fopen(name, "rb");
  ASSERT_NE(index, nullptr);
  std::vector<uint8_t> header = read_all(index, 1000);
  qv_fclose(index);
  ASSERT_EQ(header.size(), 16u * 512);
  for (uint32_t b = 0; b < header.size(); ++b) {
    ASSERT_EQ(header[b], adapt_disk::data_byte(headed.first_cluster, b / 512, b % 512)) << b;
  }
  file_rec* summary = qv_fopen("/mnt/idea0/2012-03-14/002/09.00.00-09.01.00[summary][@0][0].idx", "rb");
  ASSERT_NE(summary, nullptr);
  uint8_t unseeked[8];
  // Until a seek has chosen a recording there is nothing to read, though the open succeeds.
  EXPECT_EQ(qv_fread(unseeked, 1, sizeof unseeked, summary), 0u);
  ASSERT_EQ(qv_fseek(summary, static_cast<long>(headed.first_cluster), 0), ADAPT_OK);
  std::vector<uint8_t> block = read_all(summary, 4096);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), header.begin() + 4096, header.end()));
  EXPECT_EQ(block.size(), 4096u);
  EXPECT_EQ(qv_fseek(summary, static_cast<long>(video.first_cluster + 2), 0),
            ADAPT_FAILED);  // not a first cluster
  qv_fclose(summary);
}

int g_locks = 0, g_unlocks = 0;

TEST_F(Streams, EveryCallIsBracketedByTheHooks) {
  disk.mount();
  static const fs_hooks counting = {[](int) { return 0; }, [] { ++g_locks; }, [] { ++g_unlocks; }};
  set_fs_hooks(&counting);
  g_locks = g_unlocks = 0;
  file_rec* f = qv_fopen(path_of(video, "08.00.00-08.03.00").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  uint8_t buf[64];
  qv_fread(buf, 1, sizeof buf, f);
  qv_fseek(f, 0, 0);
  qv_fflush(f);
  qv_fclose(f);
  // The open and the search on ideb0 are meant to fail: a failing path that returned without
  // unlocking would leave g_locks above g_unlocks.
  qv_fopen("/mnt/ideb0/DVRWorkDirectory", "rb");
  uint8_t record[128];
  intptr_t days = qv_findfirst("/mnt/idea0/*", record);
  qv_findfirst("/mnt/ideb0/*", record);
  qv_findclose(days);
  static const fs_hooks none = {nullptr, nullptr, nullptr};
  set_fs_hooks(&none);
  EXPECT_GE(g_locks, 8);
  EXPECT_EQ(g_locks, g_unlocks);
}

class AreaStreams : public ::testing::Test {
 protected:
  adapt_disk disk{2000000, 64};  // large enough for a player and a log area
};

TEST_F(AreaStreams, PlayerFilesWriteAndReadBackInAnySteps) {
  disk.mount();
  ASSERT_NE(get_pdp(0, 0)->player_size, 0u);
  print_capture out;
  EXPECT_EQ(qv_fopen("/mnt/idea0/player/a.exe", "rb"), nullptr);
  EXPECT_TRUE(out.contains("No such directory!\n"));
  std::vector<uint8_t> a(1500), b(700);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13 + 1);
  for (const auto& [name, data] : {std::pair{"a.exe", &a}, std::pair{"b.dll", &b}}) {
    file_rec* w = qv_fopen((std::string("/mnt/idea0/player/") + name).c_str(), "wb");
    ASSERT_NE(w, nullptr) << name;
    // The split at 333 falls inside a sector, and the rest, 1167 or 367 bytes, has to join on
    // without a gap.
    EXPECT_EQ(qv_fwrite(data->data(), 1, 333, w), 333u);
    EXPECT_EQ(qv_fwrite(data->data() + 333, 1, data->size() - 333, w), data->size() - 333);
    EXPECT_EQ(qv_fclose(w), ADAPT_OK);
  }
  for (const auto& [name, data] : {std::pair{"a.exe", &a}, std::pair{"b.dll", &b}}) {
    file_rec* r = qv_fopen((std::string("/mnt/idea0/player/") + name).c_str(), "rb");
    ASSERT_NE(r, nullptr) << name;
    // The exact length is kept, not one rounded up to sectors. Steps of 7 end a.exe with a read of
    // 2 bytes, as 1500 = 214 * 7 + 2.
    EXPECT_EQ(stream_of(r)->file_size, data->size());
    EXPECT_TRUE(read_all(r, 7) == *data) << name;  // 7-byte reads never overrun
    qv_fclose(r);
  }
  EXPECT_EQ(qv_fopen("/mnt/idea0/player/c.exe", "rb"), nullptr);
  EXPECT_EQ(qv_fopen("/mnt/idea0/player/a-name-of-twenty-chr", "rb"), nullptr);
}

TEST_F(AreaStreams, LogAreaIsOneByteStream) {
  disk.mount();
  file_rec* w = qv_fopen("/mnt/idea0/x/log", "wb");
  ASSERT_NE(w, nullptr);
  const char text[] = "recorder started\n";
  ASSERT_EQ(qv_fseek(w, 510, 0), ADAPT_OK);  // across a sector boundary
  // The 18 bytes, terminator included, put 2 in the first sector and 16 in the second.
  EXPECT_EQ(qv_fwrite(text, 1, sizeof text, w), sizeof text);
  qv_fclose(w);
  file_rec* r = qv_fopen("/mnt/idea0/x/log", "rb");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(stream_of(r)->file_size, 16384u * 512);
  ASSERT_EQ(qv_fseek(r, 510, 0), ADAPT_OK);
  char back[sizeof text];
  EXPECT_EQ(qv_fread(back, 1, sizeof back, r), sizeof back);
  EXPECT_STREQ(back, text);
  ASSERT_EQ(qv_fseek(r, -4, 2), ADAPT_OK);
  char tail[16];
  EXPECT_EQ(qv_fread(tail, 1, sizeof tail, r), 4u);  // stops at the end of the area
  qv_fclose(r);
}

// The path used for writing has no cluster number and an end time equal to its start, while the
// clock then moves one second per piece. The finished name is therefore taken from a folder
// search.
TEST(WrittenRecordings, ReadBackExactlyAsWritten) {
  fixed_clock clock(pack_time(12, 3, 14, 8, 0, 0));
  adapt_disk disk(400000, 1024);
  disk.mount();
  const std::string path = "/mnt/idea0/2012-03-14/003/08.00.00-08.00.00[A][@0][0].dav";
  file_rec* w = qv_fopen(path.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  std::vector<uint8_t> data;
  // Uneven sizes, so that pieces begin and end inside sectors. They add up to 1643503 bytes; the
  // next whole KiB is 1605 * 1024 = 1643520, which leaves 17 bytes of 0xFF at the end.
  const size_t pieces[] = {100, 1 << 20, 5000, 65536, 3, 1 << 19};
  for (size_t piece : pieces) {
    std::vector<uint8_t> chunk(piece);
    for (size_t i = 0; i < piece; ++i) chunk[i] = static_cast<uint8_t>((data.size() + i) * 31 + 7);
    ASSERT_EQ(qv_fwrite(chunk.data(), 1, piece, w), piece);
    data.insert(data.end(), chunk.begin(), chunk.end());
    clock.advance(1);
  }
  ASSERT_EQ(qv_fclose(w), ADAPT_OK);
  uint8_t record[128];
  intptr_t h = qv_findfirst("/mnt/idea0/2012-03-14/003/*", record);
  ASSERT_NE(h, -1);
  const std::string name = reinterpret_cast<const char*>(record);
  qv_findclose(h);
  // The start and end times with the dash between them take 17 characters, so the [A] of the
  // written path must appear again at position 17.
  EXPECT_EQ(name.substr(17, 4), "[A][");
  file_rec* r = qv_fopen(("/mnt/idea0/2012-03-14/003/" + name).c_str(), "rb");
  ASSERT_NE(r, nullptr);
  std::vector<uint8_t> back = read_all(r, 1 << 20);
  qv_fclose(r);
  // The last write is padded with 0xFF to a whole KiB.
  ASSERT_EQ(back.size(), (data.size() + 1023) / 1024 * 1024);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  for (size_t i = data.size(); i < back.size(); ++i) ASSERT_EQ(back[i], 0xFF) << i;
}

// The stream opened for writing can also be read, which gives a full record to change. Its second
// header word must reach both the mounted partition and sector 34 of the disk. A record with type
// 255 is refused: the write returns 0 and the type stays 0.
TEST_F(Streams, WorkDirectoryWriteSavesChangedFieldsOnly) {
  disk.mount();
  file_rec* f = qv_fopen("/mnt/idea0/DVRWorkDirectory", "wb");
  ASSERT_NE(f, nullptr);
  uint8_t record[300];
  ASSERT_EQ(qv_fread(record, 300, 1, f), 1u);
  put_u32(record, work_dir_layout::HEADER_WORDS + 4, 0xABCD);
  EXPECT_EQ(qv_fwrite(record, 300, 1, f), 1u);
  EXPECT_EQ(get_pdp(0, 0)->work_dir_words[1], 0xABCDu);
  EXPECT_EQ(get_u32(disk.disk().sector(34), partition_header::WORK_DIR_WORDS + 4), 0xABCDu);
  put_u32(record, work_dir_layout::TYPE, 255);  // would free the driver slot
  EXPECT_EQ(qv_fwrite(record, 300, 1, f), 0u);
  EXPECT_EQ(get_pdp(0, 0)->type, 0);
  qv_fclose(f);
}

}  // namespace
