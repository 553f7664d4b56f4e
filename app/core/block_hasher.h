// SHA-256 of a stream of blocks computed on a thread of its own, so that
// hashing one block overlaps copying the next.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/sha256.h"

class BlockHasher {
 public:
  BlockHasher();
  ~BlockHasher();
  BlockHasher(const BlockHasher&) = delete;
  BlockHasher& operator=(const BlockHasher&) = delete;

  // Queues a block after waiting for the previous one to be hashed; the
  // caller keeps data unchanged until the next Submit or Finish returns.
  void Submit(const uint8_t* data, size_t length);
  // Waits for the last block and returns the digest of all blocks since the
  // previous Finish.
  Sha256::Digest Finish();

 private:
  void Run();
  void WaitIdle(std::unique_lock<std::mutex>& lock);

  Sha256 hash_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const uint8_t* data_ = nullptr;  // the block being hashed, or nullptr
  size_t length_ = 0;
  bool stop_ = false;
  std::thread thread_;
};
