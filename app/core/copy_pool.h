// The writers and hashers of a download: a fixed set of threads that write
// each recording's blocks to its file and hash them, in stream order per
// recording and several recordings at once, so that neither a slow hash nor
// the end of one file holds up the reader. A block is hashed once written;
// blocks come from a bounded set, handed out to the readers.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/sha256.h"

// How the writing of one recording ended.
struct lane_result {
  bool opened = false;  // its file was created
  bool written = true;  // every block handed over was written
  std::string write_error;
  uint64_t bytes = 0;  // bytes written
  bool hashed = false;
  sha256_hash::digest_bytes sha256{};
};

class copy_pool {
 public:
  static constexpr int HASH_ONLY = -2;
  struct callbacks {
    // On a pool thread before an entry's first write: its file, -1 when
    // it cannot be written (the entry is then given up), or HASH_ONLY when
    // its blocks are only to be hashed (a file read back to be checked).
    std::function<int(size_t entry)> open;
    // On a pool thread once the entry has ended and every block is done.
    std::function<void(size_t entry, const lane_result& result)> finish;
  };
  // entries lanes; blocks of block_bytes, at most max_blocks of them, at
  // most per_lane of them queued for one entry.
  copy_pool(size_t entries, unsigned threads, bool hash, size_t block_bytes, size_t max_blocks,
            size_t per_lane, callbacks cb, std::atomic<uint64_t>* copied);
  ~copy_pool();  // waits for every entry that has ended, then stops the threads
  copy_pool(const copy_pool&) = delete;
  copy_pool& operator=(const copy_pool&) = delete;

  // The readers' side, all under lock():
  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }
  // A free block is there (or may still be made).
  bool block_free() const { return !free_.empty() || made_ < max_blocks_; }
  // The entry may take another block, and it has not been given up.
  bool lane_has_room(size_t entry) const;
  // Waits until a block is freed or an entry is given up.
  void wait_for_change(std::unique_lock<std::mutex>& held) { changed_.wait(held); }
  // A free block (block_free() must hold).
  uint8_t* take_block();
  void give_back(uint8_t* block);
  // Queues length bytes of block for the entry; the pool owns the block.
  void push(size_t entry, uint8_t* block, size_t length);
  // No more blocks for the entry.
  void end(size_t entry);
  // The writer gave up on the entry: it takes no more blocks.
  bool given_up(size_t entry) const;
  // Fewer entries have blocks queued than there are threads.
  bool thread_free() const { return lanes_queued_ < threads_.size(); }

 private:
  struct block {
    uint8_t* data;
    size_t length;
  };
  struct lane {
    std::deque<block> blocks;  // not yet released; the first `written` are written
    size_t written = 0;
    bool writing = false, hashing = false;  // that side is queued or running
    bool writer_running = false;            // a thread runs the writing side
    bool hasher_waiting = false;            // on next_written
    std::condition_variable next_written;   // a block written, or the writer stopped
    bool ended = false, opened = false, finished = false, given_up = false;
    int fd = -1;
    lane_result result;
    sha256_hash hash;
  };
  // An idle pool thread. The one that went idle last is woken first: it is
  // still warm, and a file's blocks stay on few threads.
  struct sleeper {
    std::condition_variable cv;
    bool woken = false;
  };
  struct task {
    size_t entry;
    enum kind_t { write, hash, finish } kind;
  };
  void kick(size_t entry);  // queues what the entry's state allows
  void run();
  void wake_one();
  void write_side(std::unique_lock<std::mutex>& held, size_t entry);
  void hash_side(std::unique_lock<std::mutex>& held, size_t entry);
  void release_front(lane& l);
  void give_up(lane& l);  // drops the blocks not yet written

  std::mutex mutex_;
  std::condition_variable changed_;  // for the readers
  std::vector<lane> lanes_;
  std::deque<task> tasks_;
  std::vector<sleeper*> idle_;  // the last one went idle last
  const bool hash_;
  const size_t block_bytes_, max_blocks_, per_lane_;
  callbacks cb_;
  std::atomic<uint64_t>* copied_;
  std::vector<uint8_t*> free_;
  std::vector<std::unique_ptr<uint8_t, void (*)(void*)>> owned_;
  size_t made_ = 0;
  size_t pending_ = 0;       // lanes ended and not finished
  size_t lanes_queued_ = 0;  // lanes with blocks
  size_t running_ = 0;       // tasks being run
  bool stop_ = false;
  std::vector<std::thread> threads_;
};
