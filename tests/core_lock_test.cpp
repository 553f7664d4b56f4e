// The core lock that every host installs: a download through the real core
// while the host's own thread lists the same partition, as the dialog's UI
// thread may, gives whole listings and byte-exact copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapt/find_result_layout.h"
#include "adapt_disk.h"
#include "core/adapter_io.h"
#include "core/core_lock.h"
#include "core/download_worker.h"
#include "temp_dir.h"
#include "volume/fstime.h"

namespace {
// The initializer of this constant runs before main, so the time zone is already UTC when the
// first test converts a time.
const bool utc_clock = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The recordings of channel 1 on 2012-03-14 through the host's calls.
std::vector<held_entry> list_channel_one() {
  const adapter_io& io = core_adapter_io();
  std::vector<held_entry> held;
  uint8_t raw[find_result_layout::RECORD_SIZE];
  intptr_t h = io.findfirst("/mnt/idea0/2012-03-14/001/*", raw);
  // A handle that did not open gives an empty list and is never passed to findclose.
  if (!find_handle_open(h)) return held;
  // findfirst has already filled raw with the first entry, so the body decodes before findnext
  // overwrites the same buffer.
  do {
    held_entry e;
    e.entry.start_year = 2012;
    e.entry.start_month = 3;
    e.entry.start_day = 14;
    e.entry.result = find_result_decode(raw);
    e.checked = 1;
    held.push_back(e);
  } while (io.findnext(h, raw) == 0);
  io.findclose(h);
  return held;
}

std::vector<std::string> names_of(const std::vector<held_entry>& held) {
  std::vector<std::string> names;
  for (const held_entry& e : held) names.push_back(e.entry.result.name);
  return names;
}

TEST(CoreLock, ListingFromTheHostThreadDuringADownloadIsWholeAndTheCopiesExact) {
  adapt_disk image;
  std::vector<adapt_recording> recs;
  for (uint32_t i = 0; i < 4; ++i) {
    // The steps 0, 64, 128 and 192 match the 64 clusters of a recording, and the starts run from
    // 08:00 to 11:00, so listing order and recs order agree.
    recs.push_back({.first_cluster = image.cluster(i * 64),
                    .clusters = 64,
                    .start_time = pack_time(12, 3, 14, 8 + i, 0, 0),
                    .end_length = 11});
    image.add(recs.back());
  }
  image.mount();
  install_core_lock_hooks();

  std::vector<held_entry> held = list_channel_one();
  ASSERT_EQ(held.size(), recs.size());
  const std::vector<std::string> names = names_of(held);
  // The pointers reach into held, so held must not grow or be reordered while items is in use.
  std::vector<const held_entry*> items;
  for (const held_entry& e : held) items.push_back(&e);
  temp_dir dest;
  download_worker worker;
  ASSERT_TRUE(worker.start(items, dest.path()));
  // The body runs before the test of is_running, so one listing is compared even when the worker
  // ends at once.
  do {
    EXPECT_EQ(names_of(list_channel_one()), names);
  } while (worker.is_running());
  // The outcome and the reports are read after wait, when the worker no longer changes them.
  worker.wait();

  EXPECT_EQ(worker.outcome(), download_outcome::complete);
  ASSERT_EQ(worker.reports().size(), recs.size());
  // Reports are matched to recordings by index, so this also checks that the worker keeps the
  // order of items.
  for (size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(read_file(worker.reports()[i].dest_path), image.stream_of(recs[i])) << names[i];
  }
}

}  // namespace
