// What MD5, SHA-1 and SHA-256 share around their 64-byte block function:
// bytes wait until a block is whole, whole blocks go straight through, and
// the end is padded with 0x80, zeros and the length in bits (little-endian
// for MD5, big-endian for the SHA hashes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class hash_blocks {
 public:
  enum class length_order { little_endian, big_endian };

  // Hands every whole block of the stream so far to blocks(data, count).
  template <typename Blocks>
  void update(const void* data, size_t length, Blocks&& blocks) {
    if (length == 0) return;  // data may be null then
    const uint8_t* p = static_cast<const uint8_t*>(data);
    total_ += length;
    if (pending_len_ > 0) {
      const size_t take = length < 64 - pending_len_ ? length : 64 - pending_len_;
      std::memcpy(pending_ + pending_len_, p, take);
      pending_len_ += take;
      p += take;
      length -= take;
      if (pending_len_ < 64) return;
      blocks(pending_, size_t{1});
      pending_len_ = 0;
    }
    if (length >= 64) {
      blocks(p, length / 64);
      p += length / 64 * 64;
      length %= 64;
    }
    std::memcpy(pending_, p, length);
    pending_len_ = length;
  }

  // The padded last one or two blocks; the buffer starts over afterwards.
  template <typename Blocks>
  void finish(length_order order, Blocks&& blocks) {
    const uint64_t bits = total_ * 8;
    uint8_t tail[128] = {};
    std::memcpy(tail, pending_, pending_len_);
    tail[pending_len_] = 0x80;
    const size_t tail_len = pending_len_ < 56 ? 64 : 128;
    for (int i = 0; i < 8; ++i) {
      const size_t at = order == length_order::little_endian ? tail_len - 8 + static_cast<size_t>(i)
                                                             : tail_len - 1 - static_cast<size_t>(i);
      tail[at] = static_cast<uint8_t>(bits >> (8 * i));
    }
    blocks(tail, tail_len / 64);
    pending_len_ = 0;
    total_ = 0;
  }

 private:
  uint8_t pending_[64];
  size_t pending_len_ = 0;
  uint64_t total_ = 0;
};

// Lower-case hexadecimal of a digest.
inline std::string hex_digest(const uint8_t* digest, size_t size) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}
