#include "core/sha1.h"

#include <cstring>

namespace {
const uint32_t INITIAL[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t load_be(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
}  // namespace

sha1_hash::sha1_hash() { std::memcpy(state_, INITIAL, sizeof state_); }

void sha1_hash::blocks(const uint8_t* data, size_t count) {
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (; count > 0; --count, data += 64) {
    // The message schedule in a ring of 16 words.
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be(data + 4 * i);
    const uint32_t sa = a, sb = b, sc = c, sd = d, se = e;
    for (int i = 0; i < 80; ++i) {
      if (i >= 16) w[i & 15] = rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
      uint32_t f, k;
      if (i < 20) {
        f = d ^ (b & (c ^ d));
        k = 0x5a827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ed9eba1;
      } else if (i < 60) {
        f = (b & c) | (d & (b | c));
        k = 0x8f1bbcdc;
      } else {
        f = b ^ c ^ d;
        k = 0xca62c1d6;
      }
      const uint32_t t = rotl(a, 5) + f + e + k + w[i & 15];
      e = d;
      d = c;
      c = rotl(b, 30);
      b = a;
      a = t;
    }
    a += sa;
    b += sb;
    c += sc;
    d += sd;
    e += se;
  }
  state_[0] = a;
  state_[1] = b;
  state_[2] = c;
  state_[3] = d;
  state_[4] = e;
}

void sha1_hash::update(const void* data, size_t length) {
  if (length == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  total_len_ += length;
  if (pending_len_ > 0) {
    const size_t take = length < 64 - pending_len_ ? length : 64 - pending_len_;
    std::memcpy(pending_ + pending_len_, p, take);
    pending_len_ += take;
    p += take;
    length -= take;
    if (pending_len_ < 64) return;
    blocks(pending_, 1);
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

sha1_hash::digest_bytes sha1_hash::finish() {
  const uint64_t bits = total_len_ * 8;
  uint8_t tail[128] = {};
  std::memcpy(tail, pending_, pending_len_);
  tail[pending_len_] = 0x80;
  const size_t tail_len = pending_len_ < 56 ? 64 : 128;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  blocks(tail, tail_len / 64);
  digest_bytes digest{};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
  std::memcpy(state_, INITIAL, sizeof state_);
  pending_len_ = 0;
  total_len_ = 0;
  return digest;
}

std::string sha1_hash::hex(const digest_bytes& digest) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}
