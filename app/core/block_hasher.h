// SHA-256 of a stream of blocks computed on a thread of its own, so that
// hashing one block overlaps copying the next.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/sha256.h"

class block_hasher {
 public:
  block_hasher();
  ~block_hasher();
  block_hasher(const block_hasher&) = delete;
  block_hasher& operator=(const block_hasher&) = delete;

  // Queues a block after waiting for the previous one to be hashed; the
  // caller keeps data unchanged until the next submit or finish returns.
  void submit(const uint8_t* data, size_t length);
  // Waits for the last block and returns the digest of all blocks since the
  // previous finish.
  sha256_hash::digest_bytes finish();

 private:
  void run();
  void wait_idle(std::unique_lock<std::mutex>& lock);

  sha256_hash hash_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const uint8_t* data_ = nullptr;  // the block being hashed, or nullptr
  size_t length_ = 0;
  bool stop_ = false;
  std::thread thread_;
};
