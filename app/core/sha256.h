// SHA-256 of a byte stream, fed in pieces.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;
  // allow_hw: use the processor's SHA instructions when it has them.
  explicit Sha256(bool allow_hw = true);
  void Update(const void* data, size_t length);
  Digest Finish();  // the object starts over afterwards

  static bool HardwareAvailable();
  static std::string Hex(const Digest& digest);

 private:
  void Blocks(const uint8_t* data, size_t count);
  uint32_t state_[8];
  uint8_t pending_[64];
  size_t pending_len_ = 0;
  uint64_t total_len_ = 0;
  bool hw_;
};
