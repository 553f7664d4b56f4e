#include "core/block_hasher.h"

BlockHasher::BlockHasher() : thread_(&BlockHasher::Run, this) {}

BlockHasher::~BlockHasher() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BlockHasher::WaitIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return data_ == nullptr; });
}

void BlockHasher::Submit(const uint8_t* data, size_t length) {
  if (length == 0) return;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    data_ = data;
    length_ = length;
  }
  changed_.notify_all();
}

Sha256::Digest BlockHasher::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitIdle(lock);
  return hash_.Finish();
}

void BlockHasher::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return data_ != nullptr || stop_; });
    if (data_ == nullptr) return;  // stopping with nothing queued
    const uint8_t* data = data_;
    const size_t length = length_;
    lock.unlock();
    hash_.Update(data, length);
    lock.lock();
    data_ = nullptr;
    changed_.notify_all();
  }
}
