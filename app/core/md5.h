// MD5 of a byte stream, fed in pieces: for comparing with the hash an EWF
// image stores, never as evidence of its own.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/hash_blocks.h"

class md5_hash {
 public:
  using digest_bytes = std::array<uint8_t, 16>;
  md5_hash();
  void update(const void* data, size_t length);
  digest_bytes finish();  // the object starts over afterwards

  static std::string hex(const digest_bytes& digest);

 private:
  void blocks(const uint8_t* data, size_t count);
  uint32_t state_[4];
  hash_blocks buffer_;
};
