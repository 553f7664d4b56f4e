/*
 * Hands one block at a time to a hashing thread. data_ is the whole handshake: submit sets it, run
 * clears it after hashing, and both signal changed_.
 */
#include "core/block_hasher.h"

block_hasher::block_hasher() : thread_(&block_hasher::run, this) {}

block_hasher::~block_hasher() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    wait_idle(lock);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void block_hasher::wait_idle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return data_ == nullptr; });
}

void block_hasher::submit(const uint8_t* data, size_t length) {
  // An empty block adds nothing to the digest.
  if (length == 0) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    wait_idle(lock);
    data_ = data;
    length_ = length;
  }
  changed_.notify_all();
}

sha256_hash::digest_bytes block_hasher::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  wait_idle(lock);
  return hash_.finish();
}

void block_hasher::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return data_ != nullptr || stop_; });
    if (data_ == nullptr) return;  // stopping with nothing queued
    const uint8_t* data = data_;
    const size_t length = length_;
    lock.unlock();
    // Runs without the lock; data_ stays set meanwhile, which keeps submit and finish away from
    // the block slot and hash_.
    hash_.update(data, length);
    lock.lock();
    data_ = nullptr;
    changed_.notify_all();
  }
}
