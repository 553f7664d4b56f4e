// The writers and hashers of a download under every number of threads: each
// entry's file holds exactly its blocks in order with their hash, entries
// whose file cannot be opened or written end without stopping the others,
// and nothing waits for ever, however few the threads and many the entries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/copy_pool.h"
#include "core/sha256.h"
#include "temp_dir.h"

namespace {
// Runs a copy_pool on generated entries and compares the files, the results and the byte count
// with the generated bytes. feed plays the reader: it picks entries at random, fills blocks and
// pushes them, while the pool opens and finishes the files through two callbacks. An entry's bytes
// depend on its number alone, so the tests can make them again for comparison. Results are read
// only after the pool has been destroyed.
constexpr size_t BLOCK = 4096;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Entry e's bytes: up to six full blocks and a short last one, or none.
std::string bytes_of(size_t e) {
  // Entry 8 has 4096 + 108 bytes, one full block and a short one; entries 10, 21 and 32 have none.
  std::string s(e % 11 == 10 ? 0 : e % 7 * BLOCK + 100 + e, '\0');
  // Seeded with the entry number, so each call gives the same bytes.
  std::mt19937 random(static_cast<unsigned>(e));
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

enum class fate { written, not_opened, write_fails };

struct run_result {
  std::vector<lane_result> results;
  // A count and not a flag, so that an entry finished twice is noticed.
  std::vector<int> finished;  // how often each entry was finished
  uint64_t copied = 0;
};

// Feeds every entry's blocks into a pool, the entries interleaved at random
// as a reader of interleaved recordings would, waiting for room as it does.
run_result feed(const temp_dir& dir, size_t entries, unsigned threads, bool hash,
                const std::vector<fate>& fates) {
  run_result out;
  out.results.resize(entries);
  out.finished.assign(entries, 0);
  // Guards the results, as the pool's threads may finish different entries at the same time.
  std::mutex results_mutex;
  std::atomic<uint64_t> copied{0};
  std::vector<int> fds(entries, -1);
  // The callbacks hold references to the locals above, which therefore have to outlive the pool;
  // the inner block sees to that.
  copy_pool::callbacks cb{[&](size_t e) {
                            const std::string path = dir.file(std::to_string(e));
                            if (fates[e] == fate::not_opened) return -1;
                            const int flags = fates[e] == fate::write_fails ? O_RDONLY | O_CREAT
                                                                            : O_WRONLY | O_CREAT | O_TRUNC;
                            // For write_fails the file is opened for reading only: the open
                            // succeeds and the write fails, whatever rights the user has.
                            fds[e] = open(path.c_str(), flags, 0644);
                            return fds[e];
                          },
                          [&](size_t e, const lane_result& r) {
                            const std::lock_guard<std::mutex> guard(results_mutex);
                            // An entry that was not opened is finished too, with nothing to close.
                            if (fds[e] >= 0) close(fds[e]);
                            out.results[e] = r;
                            ++out.finished[e];
                          }};
  {
    copy_pool pool(entries, threads, hash, BLOCK, 6, 2, cb, &copied);
    std::vector<std::string> data(entries);
    std::vector<size_t> pos(entries, 0), left;
    for (size_t e = 0; e < entries; ++e) {
      data[e] = bytes_of(e);
      left.push_back(e);
    }
    std::mt19937 random(static_cast<unsigned>(entries * 31 + threads));
    // The checks and the pushes that rest on them run under this lock. Declared after the pool, it
    // is released before the pool's destructor runs.
    auto held = pool.lock();
    while (!left.empty()) {
      const size_t pick = random() % left.size(), e = left[pick];
      // An entry given up is ended like one that is used up, and an empty one ends at its first
      // pick without a block.
      if (pool.given_up(e) || pos[e] == data[e].size()) {
        pool.end(e);
        left.erase(left.begin() + static_cast<long>(pick));
        continue;
      }
      if (!pool.lane_has_room(e) || !pool.block_free()) {
        // After the wait an entry is picked afresh, so one full lane does not hold up the others.
        pool.wait_for_change(held);
        continue;
      }
      uint8_t* block = pool.take_block();
      // The last block may be short: 4204 bytes go as 4096 and 108.
      const size_t n = std::min(BLOCK, data[e].size() - pos[e]);
      std::copy(data[e].begin() + static_cast<long>(pos[e]), data[e].begin() + static_cast<long>(pos[e] + n),
                block);
      pos[e] += n;
      pool.push(e, block, n);
    }
  }  // the pool finishes every entry before it goes
  // Read after the pool is gone, when no thread can add to it any more.
  out.copied = copied;
  return out;
}

TEST(CopyPool, EveryEntryIsWrittenWholeAndHashedWhateverTheThreads) {
  // Covers fewer threads than entries, more threads than entries, and runs without hashing.
  const struct {
    unsigned threads;
    size_t entries;
    bool hash;
  } cases[] = {{1, 1, true},  {1, 9, true},   {2, 1, true},   {2, 40, true},  {3, 40, true},
               {16, 5, true}, {16, 40, true}, {2, 40, false}, {16, 40, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.entries << " entries");
    temp_dir dir;
    const run_result r = feed(dir, c.entries, c.threads, c.hash, std::vector<fate>(c.entries, fate::written));
    uint64_t total = 0;
    for (size_t e = 0; e < c.entries; ++e) {
      const std::string expected = bytes_of(e);
      total += expected.size();
      ASSERT_EQ(r.finished[e], 1) << e;
      EXPECT_TRUE(r.results[e].opened && r.results[e].written) << e;
      EXPECT_EQ(r.results[e].bytes, expected.size()) << e;
      // A plain comparison keeps kilobytes of random bytes out of a failure message.
      EXPECT_TRUE(slurp(dir.file(std::to_string(e))) == expected) << e;
      EXPECT_EQ(r.results[e].hashed, c.hash) << e;
      if (c.hash) {
        sha256_hash h;
        h.update(expected.data(), expected.size());
        EXPECT_EQ(r.results[e].sha256, h.finish()) << e;
      }
    }
    EXPECT_EQ(r.copied, total);
  }
}

TEST(CopyPool, EntriesThatCannotBeOpenedOrWrittenEndAndTheOthersGoOn) {
  for (const unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    temp_dir dir;
    const size_t entries = 30;
    std::vector<fate> fates(entries, fate::written);
    // Of the ten multiples of 3, the even ones fail to write and the odd ones to open. The empty
    // entries 10 and 21 are not among the write failures, where they would have nothing to write.
    for (size_t e = 0; e < entries; e += 3) fates[e] = e % 2 ? fate::not_opened : fate::write_fails;
    const run_result r = feed(dir, entries, threads, true, fates);
    for (size_t e = 0; e < entries; ++e) {
      ASSERT_EQ(r.finished[e], 1) << e;
      const lane_result& got = r.results[e];
      switch (fates[e]) {
        case fate::written: EXPECT_TRUE(slurp(dir.file(std::to_string(e))) == bytes_of(e)) << e; break;
        case fate::not_opened: EXPECT_FALSE(got.opened) << e; break;
        case fate::write_fails:
          EXPECT_TRUE(got.opened) << e;
          EXPECT_FALSE(got.written) << e;
          // The first write already fails, so no bytes may be counted.
          EXPECT_EQ(got.bytes, 0u) << e;
          EXPECT_NE(got.write_error.find("write failed"), std::string::npos) << got.write_error;
          break;
      }
    }
  }
}
}  // namespace
