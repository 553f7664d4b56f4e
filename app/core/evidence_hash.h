// MD5, SHA-1 and SHA-256 of one byte stream in one pass, each hash on its
// own thread: the evidence hashes of a whole drive, comparable with what an
// EWF image stores (MD5, SHA-1) and with what a report recorded (SHA-256).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct evidence_hashes {
  std::string md5, sha1, sha256;  // lower-case hex
  uint64_t bytes = 0;
};

class triple_hasher {
 public:
  triple_hasher();
  ~triple_hasher();  // stops the threads when finish() was not called
  triple_hasher(const triple_hasher&) = delete;
  triple_hasher& operator=(const triple_hasher&) = delete;

  // Copies the bytes into a free slot of a small ring; waits while the
  // slowest hash is a ring behind.
  void feed(const uint8_t* data, size_t length);
  // Waits for the three hashes and returns them; call once.
  evidence_hashes finish();

 private:
  static constexpr size_t SLOTS = 8;
  static constexpr size_t SLOT_BYTES = 1 << 20;
  struct slot {
    std::unique_ptr<uint8_t[]> data;
    size_t length = 0;
  };
  void run(int which);

  std::mutex mutex_;
  std::condition_variable filled_, emptied_;
  std::vector<slot> slots_;
  uint64_t produced_ = 0;      // slots filled so far
  uint64_t consumed_[3] = {};  // slots each hash has done
  bool ended_ = false;
  std::string digest_[3];
  uint64_t bytes_ = 0;
  std::vector<std::thread> threads_;
};

// The three hashes of every sector of disk n (0-based), with the bytes done
// so far and the total after each piece; false with *error set when a
// sector cannot be read or the drive ends early.
bool hash_whole_disk(int disk, uint64_t total_bytes, const std::function<void(uint64_t, uint64_t)>& progress,
                     evidence_hashes* out, std::string* error);
