/*
 * Computes SHA-1 over a stream fed in pieces. update and finish hand the bytes to buffer_, which
 * calls back into blocks with whole 64-byte blocks; blocks advances state_ either with the
 * processor's SHA instructions or with portable code. Both ways read and write the same five
 * words, so the digest does not depend on the choice made in the constructor.
 */
#include "core/sha1.h"

#include <cstring>

#include "core/sha256.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
const uint32_t INITIAL[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// n must be 1 to 31, since a shift by 32 is undefined.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
// Bytes 01 02 03 04 give 0x01020304 whatever the host's byte order.
inline uint32_t load_be(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

#if defined(__x86_64__)
// The processor's SHA extensions: four rounds per sha1rnds4, the message
// schedule in a ring of four vectors (the last groups compute words they
// never use, which costs less than telling them apart).
#define SHA1_GROUP(k, f)                                        \
  {                                                             \
    const __m128i a = m[(k) % 4];                               \
    __m128i& e_next = ((k) % 2) ? e1 : e0;                      \
    __m128i& e_other = ((k) % 2) ? e0 : e1;                     \
    e_next = _mm_sha1nexte_epu32(e_next, a);                    \
    e_other = abcd;                                             \
    m[((k) + 1) % 4] = _mm_sha1msg2_epu32(m[((k) + 1) % 4], a); \
    abcd = _mm_sha1rnds4_epu32(abcd, e_next, f);                \
    m[((k) + 3) % 4] = _mm_sha1msg1_epu32(m[((k) + 3) % 4], a); \
    m[((k) + 2) % 4] = _mm_xor_si128(m[((k) + 2) % 4], a);      \
  }

// The target attribute lets the compiler use these instructions in this function alone, so it may
// be called only after the processor check behind hw_.
__attribute__((target("sha,sse4.1,ssse3"))) void blocks_hw(uint32_t state[5], const uint8_t* data,
                                                           size_t count) {
  // Reverses all 16 bytes: each word becomes big-endian and the first message word lands in the
  // top lane, where the SHA-1 instructions expect it.
  const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
  // Reverses the lanes so that a is on top; e likewise sits in the top lane of its own vector.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; count > 0; --count, data += 64) {
    const __m128i abcd_save = abcd, e0_save = e0;
    __m128i m[4], e1;
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byte_swap);
    // The first group adds e directly. Later groups use sha1nexte, which derives e by rotating the
    // a of four rounds earlier, and so abcd is saved before each group.
    e0 = _mm_add_epi32(e0, m[0]);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    e1 = _mm_sha1nexte_epu32(e1, m[1]);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    m[0] = _mm_sha1msg1_epu32(m[0], m[1]);
    e0 = _mm_sha1nexte_epu32(e0, m[2]);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    m[1] = _mm_sha1msg1_epu32(m[1], m[2]);
    m[0] = _mm_xor_si128(m[0], m[2]);
    // Group k covers rounds 4k to 4k+3, and the second argument picks the round function and
    // constant. It changes every 20 rounds: group 5 starts at round 20 and is the first to use 1.
    SHA1_GROUP(3, 0)
    SHA1_GROUP(4, 0)
    SHA1_GROUP(5, 1)
    SHA1_GROUP(6, 1)
    SHA1_GROUP(7, 1)
    SHA1_GROUP(8, 1)
    SHA1_GROUP(9, 1)
    SHA1_GROUP(10, 2)
    SHA1_GROUP(11, 2)
    SHA1_GROUP(12, 2)
    SHA1_GROUP(13, 2)
    SHA1_GROUP(14, 2)
    SHA1_GROUP(15, 3)
    SHA1_GROUP(16, 3)
    SHA1_GROUP(17, 3)
    SHA1_GROUP(18, 3)
    SHA1_GROUP(19, 3)
    e0 = _mm_sha1nexte_epu32(e0, e0_save);
    // e0 held abcd from before the last group, so the sha1nexte above both produced the final e
    // and added the saved one; the other four words are added here.
    abcd = _mm_add_epi32(abcd, abcd_save);
  }
  abcd = _mm_shuffle_epi32(abcd, 0x1B);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), abcd);
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}
#undef SHA1_GROUP
#endif
}  // namespace

// The SHA-256 check also covers SSSE3 and SSE4.1, which blocks_hw is compiled for.
sha1_hash::sha1_hash(bool allow_hw) : hw_(allow_hw && sha256_hash::hardware_available()) {
  std::memcpy(state_, INITIAL, sizeof state_);
}

void sha1_hash::blocks(const uint8_t* data, size_t count) {
#if defined(__x86_64__)
  // The same processor feature as SHA-256's.
  if (hw_) {
    blocks_hw(state_, data, count);
    return;
  }
#endif
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (; count > 0; --count, data += 64) {
    // The message schedule in a ring of 16 words.
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be(data + 4 * i);
    const uint32_t sa = a, sb = b, sc = c, sd = d, se = e;
    for (int i = 0; i < 80; ++i) {
      // The offsets stand for words i-3, i-8, i-14 and i-16 modulo 16. For i = 16 they are words
      // 13, 8, 2 and 0, and word 0 is then replaced, as no later round needs it.
      if (i >= 16) w[i & 15] = rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
      uint32_t f, k;
      if (i < 20) {
        // Takes the bit of c where b is 1 and that of d where b is 0.
        f = d ^ (b & (c ^ d));
        k = 0x5a827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ed9eba1;
      } else if (i < 60) {
        // Each bit is the majority of b, c and d.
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
  buffer_.update(data, length,
                 [this](const uint8_t* blocks_data, size_t count) { blocks(blocks_data, count); });
}

sha1_hash::digest_bytes sha1_hash::finish() {
  // SHA-1 ends the padding with the message length in big-endian order.
  buffer_.finish(hash_blocks::length_order::big_endian,
                 [this](const uint8_t* blocks_data, size_t count) { blocks(blocks_data, count); });
  digest_bytes digest{};
  // The top byte of each word goes first: 0x67452301 becomes 67 45 23 01.
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
  std::memcpy(state_, INITIAL, sizeof state_);
  return digest;
}

std::string sha1_hash::hex(const digest_bytes& digest) { return hex_digest(digest.data(), digest.size()); }
