// SHA-256 of a byte stream, fed in pieces.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/hash_blocks.h"

class sha256_hash {
 public:
  using digest_bytes = std::array<uint8_t, 32>;
  // allow_hw: use the processor's SHA instructions when it has them.
  explicit sha256_hash(bool allow_hw = true);
  void update(const void* data, size_t length);
  digest_bytes finish();  // the object starts over afterwards

  static bool hardware_available();
  static std::string hex(const digest_bytes& digest);

 private:
  void blocks(const uint8_t* data, size_t count);
  uint32_t state_[8];
  hash_blocks buffer_;
  bool hw_;
};
