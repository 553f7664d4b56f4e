/*
 * Computes SHA-256 over a stream fed in pieces, and holds the processor check that SHA-1 shares.
 * update and finish pass bytes through buffer_, which calls blocks with whole 64-byte blocks.
 * blocks picks the hardware or the portable routine by hw_, fixed at construction; both keep
 * state_ in the same plain order between calls, so they are interchangeable.
 */
#include "core/sha256.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {
// One constant per round, in round order; blocks_hw loads them four at a time.
const uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const uint32_t INITIAL[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31, since a shift by 32 is undefined.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The additions are meant to wrap modulo 2^32, which unsigned arithmetic guarantees. count may be
// 0 and then leaves the state as it is.
void blocks_portable(uint32_t state[8], const uint8_t* data, size_t count) {
  for (; count > 0; --count, data += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = (uint32_t{data[4 * i]} << 24) | (uint32_t{data[4 * i + 1]} << 16) |
             (uint32_t{data[4 * i + 2]} << 8) | data[4 * i + 3];
    // Each further word depends on those 16, 15, 7 and 2 places back, so the words must be made in
    // ascending order.
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The order of these moves matters: each variable is copied on before it is overwritten, and
      // e takes the old d before d changes.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The block's result is added to the state it started from, which chains the blocks together.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#if defined(__x86_64__)
// The processor's SHA extensions: four rounds per pair of sha256rnds2.
__attribute__((target("sha,sse4.1,ssse3"))) void blocks_hw(uint32_t state[8], const uint8_t* data,
                                                           size_t count) {
  // Swaps the bytes inside each 32-bit word but keeps the words in order, with the first in the
  // lowest lane.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // sha256rnds2 wants the state split as ABEF and CDGH, while memory holds it as ABCD and EFGH;
  // the next steps regroup it.
  tmp = _mm_shuffle_epi32(tmp, 0xB1);                // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);          // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH

  for (; count > 0; --count, data += 64) {
    const __m128i abef_save = state0;
    const __m128i cdgh_save = state1;
    __m128i w[4];
    for (int i = 0; i < 16; ++i) {
      __m128i words;
      if (i < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byte_swap);
      } else {
        // W[t..t+3] from W[t-16..t-1], kept in a ring of four vectors.
        const __m128i m16 = w[i % 4], m12 = w[(i + 1) % 4], m8 = w[(i + 2) % 4], m4 = w[(i + 3) % 4];
        // Adds to W[t-16] the small sigma of W[t-15], for four words at once.
        words = _mm_sha256msg1_epu32(m16, m12);
        // The shift by 4 bytes across m8 and m4 picks W[t-7..t-4].
        words = _mm_add_epi32(words, _mm_alignr_epi8(m4, m8, 4));
        // Adds the sigma of the words two places back. The upper two results need the lower two
        // just made, which the instruction handles itself.
        words = _mm_sha256msg2_epu32(words, m4);
      }
      // Replaces the oldest vector: for i = 4 the new words 16 to 19 take the place of words 0 to
      // 3.
      w[i % 4] = words;
      __m128i msg = _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&K[4 * i])));
      // Two rounds use the low two lanes of msg. The result is the new ABEF, and the old ABEF
      // serves as the new CDGH, so the second call swaps the roles of state0 and state1 and each
      // name ends up with its own half again.
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      // Brings the upper two words down for the next two rounds.
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
    }
    state0 = _mm_add_epi32(state0, abef_save);
    state1 = _mm_add_epi32(state1, cdgh_save);
  }

  // Undoes the regrouping, so that state is back in memory order for the next call or for finish.
  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

bool cpu_has_sha() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  // Must be read before the next query overwrites b.
  const bool sha = (b >> 29) & 1;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // blocks_hw also uses shuffle, align, blend and extract instructions from these two sets, so the
  // SHA bit alone is not enough.
  const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
  return sha && ssse3 && sse41;
}
#endif
}  // namespace

bool sha256_hash::hardware_available() {
#if defined(__x86_64__)
  // The processor is asked once; initialising a local static is thread-safe in C++.
  static const bool available = cpu_has_sha();
  return available;
#else
  return false;
#endif
}

sha256_hash::sha256_hash(bool allow_hw) : hw_(allow_hw && hardware_available()) {
  std::memcpy(state_, INITIAL, sizeof state_);
}

void sha256_hash::blocks(const uint8_t* data, size_t count) {
#if defined(__x86_64__)
  if (hw_) {
    blocks_hw(state_, data, count);
    return;
  }
#endif
  blocks_portable(state_, data, count);
}

void sha256_hash::update(const void* data, size_t length) {
  buffer_.update(data, length,
                 [this](const uint8_t* blocks_data, size_t count) { blocks(blocks_data, count); });
}

sha256_hash::digest_bytes sha256_hash::finish() {
  // SHA-256 ends the padding with the message length in big-endian order.
  buffer_.finish(hash_blocks::length_order::big_endian,
                 [this](const uint8_t* blocks_data, size_t count) { blocks(blocks_data, count); });
  digest_bytes digest{};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
  // Back to the starting values, so the next update begins a new digest.
  std::memcpy(state_, INITIAL, sizeof state_);
  return digest;
}

std::string sha256_hash::hex(const digest_bytes& digest) { return hex_digest(digest.data(), digest.size()); }
