/*
 * Hashes one stream three ways at once: the caller's thread copies it into a ring of slots, and
 * three worker threads each read every slot, one hash per thread. The counters produced_ and
 * consumed_, guarded by mutex_, decide who may touch a slot, so the bytes themselves are copied
 * and hashed without the lock. Feed from a single thread, then call finish once; hash_whole_disk
 * does this with what read_whole_disk delivers.
 */
#include "core/evidence_hash.h"

#include <algorithm>
#include <cstring>

#include "core/md5.h"
#include "core/sha1.h"
#include "core/sha256.h"
#include "drive_info.h"

triple_hasher::triple_hasher() : slots_(SLOTS) {
  for (slot& s : slots_) s.data.reset(new uint8_t[SLOT_BYTES]);
  for (int i = 0; i < 3; ++i) threads_.emplace_back(&triple_hasher::run, this, i);
}

triple_hasher::~triple_hasher() {
  {
    // Set under the lock, so a worker cannot test ended_ and then fall asleep just after the
    // notify.
    std::lock_guard<std::mutex> held(mutex_);
    ended_ = true;
  }
  filled_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

void triple_hasher::feed(const uint8_t* data, size_t length) {
  bytes_ += length;
  while (length > 0) {
    const size_t take = std::min(length, SLOT_BYTES);
    std::unique_lock<std::mutex> held(mutex_);
    // Waits on the slowest hash: with 10 slots produced and the slowest at 2 the ring is full;
    // once it reaches 3, slot 10 % 8 = 2 is free to overwrite.
    emptied_.wait(held, [this] {
      return produced_ - *std::min_element(std::begin(consumed_), std::end(consumed_)) < SLOTS;
    });
    slot& s = slots_[produced_ % SLOTS];
    held.unlock();
    // Only this thread writes a slot no hash is still reading.
    std::memcpy(s.data.get(), data, take);
    s.length = take;
    held.lock();
    ++produced_;
    held.unlock();
    filled_.notify_all();
    data += take;
    length -= take;
  }
}

void triple_hasher::run(int which) {
  md5_hash md5;
  sha1_hash sha1;
  sha256_hash sha256;
  for (uint64_t next = 0;; ++next) {
    std::unique_lock<std::mutex> held(mutex_);
    filled_.wait(held, [&] { return produced_ > next || ended_; });
    // Ends only when no slot is left, so slots filled before ended_ was set are still hashed.
    if (produced_ <= next) break;
    const slot& s = slots_[next % SLOTS];
    held.unlock();
    if (which == 0) md5.update(s.data.get(), s.length);
    if (which == 1) sha1.update(s.data.get(), s.length);
    if (which == 2) sha256.update(s.data.get(), s.length);
    held.lock();
    consumed_[which] = next + 1;
    held.unlock();
    emptied_.notify_one();
  }
  const std::string digest = which == 0   ? md5_hash::hex(md5.finish())
                             : which == 1 ? sha1_hash::hex(sha1.finish())
                                          : sha256_hash::hex(sha256.finish());
  std::lock_guard<std::mutex> held(mutex_);
  digest_[which] = digest;
}

evidence_hashes triple_hasher::finish() {
  {
    std::lock_guard<std::mutex> held(mutex_);
    ended_ = true;
  }
  filled_.notify_all();
  for (std::thread& t : threads_) t.join();
  evidence_hashes h;
  h.md5 = digest_[0];
  h.sha1 = digest_[1];
  h.sha256 = digest_[2];
  h.bytes = bytes_;
  return h;
}

bool hash_whole_disk(int disk, uint64_t total_bytes, const std::function<void(uint64_t, uint64_t)>& progress,
                     evidence_hashes* out, std::string* error) {
  triple_hasher hasher;
  uint64_t done = 0;
  const bool read = read_whole_disk(
      disk,
      [&](const uint8_t* data, size_t n) {
        hasher.feed(data, n);
        done += n;
        if (progress) progress(done, total_bytes);
        return true;
      },
      error);
  // Runs after a failed read too, since it joins the workers; *out stays untouched unless the byte
  // count matches.
  const evidence_hashes h = hasher.finish();
  if (!read) return false;
  if (h.bytes != total_bytes) {
    *error = "the drive ended after " + std::to_string(h.bytes) + " of " + std::to_string(total_bytes) +
             " bytes";
    return false;
  }
  *out = h;
  return true;
}
