/*
 * Moves blocks from the readers through writing and hashing to a finish callback, one lane per
 * entry. A reader holding lock() takes a block, fills it, pushes it and finally ends the lane;
 * kick turns the lane's state into write, hash and finish tasks for the pool threads. The lane
 * state, queues and counters are guarded by mutex_, which is released only around the slow work:
 * opening, writing, hashing and the finish callback.
 */
#include "core/copy_pool.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
bool write_all(int fd, const uint8_t* data, size_t length, std::string* reason) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    // A signal may interrupt the call before any byte is written, so it is tried again; a short
    // write goes on with the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *reason = std::string("write failed: ") + (n < 0 ? std::strerror(errno) : "nothing written");
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

copy_pool::copy_pool(size_t entries, unsigned threads, bool hash, size_t block_bytes, size_t max_blocks,
                     size_t per_lane, callbacks cb, std::atomic<uint64_t>* copied)
    : lanes_(entries),
      hash_(hash),
      block_bytes_(block_bytes),
      max_blocks_(max_blocks < 1 ? 1 : max_blocks),
      per_lane_(per_lane < 1 ? 1 : per_lane),
      cb_(std::move(cb)),
      copied_(copied) {
  // threads_ is the last member, so the rest is already built when the first thread enters run.
  for (unsigned i = 0; i < (threads < 1 ? 1 : threads); ++i) threads_.emplace_back(&copy_pool::run, this);
}

copy_pool::~copy_pool() {
  {
    std::unique_lock<std::mutex> held(mutex_);
    // Only ended lanes count in pending_; one never ended does not hold this up, and its finish
    // callback is not called.
    changed_.wait(held, [this] { return pending_ == 0 && tasks_.empty() && running_ == 0; });
    stop_ = true;
    while (!idle_.empty()) wake_one();
  }
  for (std::thread& t : threads_) t.join();
}

bool copy_pool::lane_has_room(size_t entry) const {
  const lane& l = lanes_[entry];
  return !l.given_up && l.blocks.size() < per_lane_;
}

bool copy_pool::given_up(size_t entry) const { return lanes_[entry].given_up; }

// Does not check max_blocks_ itself; the limit holds because callers test block_free under the
// same lock.
uint8_t* copy_pool::take_block() {
  if (!free_.empty()) {
    uint8_t* b = free_.back();
    free_.pop_back();
    return b;
  }
  // Page-aligned: copies out of the page cache into an unaligned buffer run
  // several times slower.
  auto* b = static_cast<uint8_t*>(std::aligned_alloc(4096, block_bytes_));
  if (!b) throw std::bad_alloc();
  owned_.emplace_back(b, &std::free);
  ++made_;
  return b;
}

void copy_pool::give_back(uint8_t* block) {
  free_.push_back(block);
  changed_.notify_all();
}

void copy_pool::push(size_t entry, uint8_t* data, size_t length) {
  lane& l = lanes_[entry];
  // A reader may have filled its block while the writer gave up, so the block goes straight back
  // to the free ones.
  if (l.given_up || l.ended) {
    give_back(data);
    return;
  }
  // lanes_queued_ changes only when a lane turns from empty to filled or back.
  if (l.blocks.empty()) ++lanes_queued_;
  l.blocks.push_back({data, length});
  kick(entry);
}

void copy_pool::end(size_t entry) {
  lane& l = lanes_[entry];
  // A second call must not raise pending_ again, or the destructor would wait forever.
  if (l.ended) return;
  l.ended = true;
  ++pending_;
  kick(entry);
}

void copy_pool::give_up(lane& l) {
  l.given_up = true;
  // Drops from the back: with five blocks and two written, three go, and the two in front stay for
  // the hasher.
  while (l.blocks.size() > l.written) {
    give_back(l.blocks.back().data);
    l.blocks.pop_back();
    if (l.blocks.empty()) --lanes_queued_;
  }
  // Needed even when no block was dropped, since a reader may be waiting on this lane.
  changed_.notify_all();
}

void copy_pool::release_front(lane& l) {
  give_back(l.blocks.front().data);
  l.blocks.pop_front();
  if (l.blocks.empty()) --lanes_queued_;
}

void copy_pool::kick(size_t entry) {
  lane& l = lanes_[entry];
  if (l.finished) return;
  // An ended lane without blocks is still opened, so an empty recording gets its file too.
  const bool to_write = !l.opened ? (l.ended || !l.blocks.empty())
                                  : (!l.given_up && l.written < l.blocks.size());
  if (!l.writing && to_write) {
    l.writing = true;
    tasks_.push_back({entry, task::write});
    wake_one();
  }
  if (hash_ && !l.hashing && l.written > 0) {
    l.hashing = true;
    tasks_.push_back({entry, task::hash});
    wake_one();
  }
  // Finishing waits until both sides have stopped and no block is left; finished keeps it from
  // being queued twice.
  if (l.ended && l.opened && !l.writing && !l.hashing && l.blocks.empty()) {
    l.finished = true;
    tasks_.push_back({entry, task::finish});
    wake_one();
  }
}

void copy_pool::write_side(std::unique_lock<std::mutex>& held, size_t entry) {
  lane& l = lanes_[entry];
  l.writer_running = true;
  if (!l.opened) {
    held.unlock();
    const int fd = cb_.open(entry);
    held.lock();
    l.opened = true;
    l.fd = fd;
    l.result.opened = fd >= 0 || fd == HASH_ONLY;
    if (!l.result.opened) give_up(l);
  }
  while (!l.given_up && l.written < l.blocks.size()) {
    // While the lock is off the hasher may remove front blocks, but it lowers written with each,
    // so that index still means this block.
    const block b = l.blocks[l.written];
    held.unlock();
    std::string error;
    const bool ok = l.fd == HASH_ONLY || write_all(l.fd, b.data, b.length, &error);
    held.lock();
    if (!ok) {
      l.result.written = false;
      l.result.write_error = error;
      give_up(l);
      break;
    }
    l.result.bytes += b.length;
    *copied_ += b.length;
    // Without hashing written stays 0, and the block just written is the front one.
    if (!hash_) {
      release_front(l);
      continue;
    }
    ++l.written;
    if (l.hashing) {
      if (l.hasher_waiting) l.next_written.notify_one();
    } else {
      l.hashing = true;
      tasks_.push_back({entry, task::hash});
      wake_one();
    }
  }
  // Cleared before the notify, so that a waiting hasher sees the writer gone and leaves its loop.
  l.writing = l.writer_running = false;
  if (l.hasher_waiting) l.next_written.notify_one();
  kick(entry);
}

void copy_pool::hash_side(std::unique_lock<std::mutex>& held, size_t entry) {
  lane& l = lanes_[entry];
  for (;;) {
    while (l.written > 0) {
      // The block stays queued while it is hashed, so no reader can be given its memory meanwhile.
      const block b = l.blocks.front();
      held.unlock();
      l.hash.update(b.data, b.length);
      held.lock();
      release_front(l);
      --l.written;
    }
    // While the entry's writer runs, its next block is hashed on this thread:
    // handing every block to another thread costs a wake-up each. Never
    // for a writer still queued: it may need this thread.
    if (!l.writer_running) break;
    l.hasher_waiting = true;
    l.next_written.wait(held);
    l.hasher_waiting = false;
  }
  l.hashing = false;
  kick(entry);
}

void copy_pool::wake_one() {
  // With nobody idle no wake-up is lost: a thread looks at tasks_ again before it sleeps.
  if (idle_.empty()) return;
  sleeper* s = idle_.back();
  idle_.pop_back();
  s->woken = true;
  s->cv.notify_one();
}

void copy_pool::run() {
  std::unique_lock<std::mutex> held(mutex_);
  sleeper me;
  for (;;) {
    if (tasks_.empty()) {
      if (stop_) return;
      me.woken = false;
      idle_.push_back(&me);
      me.cv.wait(held, [&me] { return me.woken; });
      continue;
    }
    const task t = tasks_.front();
    tasks_.pop_front();
    // Counted before the lock is let go, so the destructor cannot take an empty queue for finished
    // work.
    ++running_;
    switch (t.kind) {
      case task::write: write_side(held, t.entry); break;
      case task::hash: hash_side(held, t.entry); break;
      case task::finish: {
        lane& l = lanes_[t.entry];
        lane_result r = l.result;
        if (hash_ && r.opened) {
          r.hashed = true;
          r.sha256 = l.hash.finish();
        }
        held.unlock();
        cb_.finish(t.entry, r);
        held.lock();
        // Lowered after the callback has returned, so the destructor outlasts it.
        --pending_;
        break;
      }
    }
    --running_;
    changed_.notify_all();
  }
}
