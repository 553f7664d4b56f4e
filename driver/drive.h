// One drive behind a physical drive number: the seam between the exported
// entry points and the ways a drive can be stored (block device, image
// file, in-memory overlay). Internal to the library.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

constexpr uint32_t DRIVE_SECTOR_BYTES = 512;

class drive {
 public:
  virtual ~drive() = default;
  // Move count whole sectors; false with errno set unless all of them moved.
  virtual bool read(uint64_t sector, uint32_t count, void* buffer) = 0;
  virtual bool write(uint64_t sector, uint32_t count, const void* buffer) = 0;
  // Whole 512-byte sectors; 0 when the size cannot be learned.
  virtual uint64_t size_sectors() const = 0;
  // The path and how it is opened, for diagnostics.
  virtual std::string describe() const = 0;
};

// Opens a block device or image file for reading and writing, or read-only
// when writing is refused or read_only is set. nullptr with errno on failure.
std::unique_ptr<drive> open_file_drive(const std::string& path, bool read_only);

// Keeps every write in memory; reads see those writes, the drive below
// is never written.
std::unique_ptr<drive> with_memory_overlay(std::unique_ptr<drive> below);

// True when sector .. sector + count - 1 lie inside a drive of size sectors.
inline bool sectors_in_range(uint64_t sector, uint32_t count, uint64_t size) {
  return count <= size && sector <= size - count;
}
