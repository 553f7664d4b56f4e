// One drive behind a physical drive number: the seam between the exported
// entry points and the ways a drive can be stored (block device, image
// file, EWF image, split raw image, in-memory overlay). Internal to the
// library: hosts see public/ only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drive_info.h"
#include "sector_map.h"

class drive {
 public:
  virtual ~drive() = default;
  // Move count whole sectors; false with errno set unless all of them moved.
  virtual bool read(uint64_t sector, uint32_t count, void* buffer) = 0;
  virtual bool write(uint64_t sector, uint32_t count, const void* buffer) = 0;
  // Reads what it can of count sectors: every unreadable one is zero-filled
  // and counted in *unreadable. False with errno set only when the range
  // lies outside the drive. Without a read policy below: all or nothing.
  virtual bool salvage(uint64_t sector, uint32_t count, void* buffer, uint32_t* unreadable);
  // The ranges known to be unreadable within count sectors from sector, in
  // order and clipped to them: what the read policy has mapped, or what an
  // image knows without reading (an EWF chunk that failed its checksum, the
  // missing end of a truncated piece).
  virtual std::vector<sector_run> unreadable(uint64_t sector, uint64_t count) const {
    (void)sector, (void)count;
    return {};
  }
  // Whole 512-byte sectors; 0 when the size cannot be learned.
  virtual uint64_t size_sectors() const = 0;
  // What backs the drive, its path and whether it is read-only, as the
  // verbose disk list shows it.
  virtual std::string describe() const = 0;
  virtual drive_facts facts() const = 0;
  // The drive as stored, without the writes kept in memory above it.
  virtual drive& stored() { return *this; }
  // When sectors sector .. sector + count - 1 are stored as they are in one
  // open file, its descriptor and their byte offset in it: reading there
  // gives what read gives. False for a drive that transforms its bytes.
  virtual bool direct_source(uint64_t sector, uint32_t count, int* fd, uint64_t* offset) const {
    (void)sector, (void)count, (void)fd, (void)offset;
    return false;
  }
};

// An evidence image: never written (the overlay above it keeps the writes).
class image_drive : public drive {
 public:
  bool write(uint64_t, uint32_t, const void*) override;
};

// Opens a block device or image file for reading and writing, or read-only
// when writing is refused or read_only is set (writable says which).
// Anything else (folder, FIFO, character device) is refused unopened.
// nullptr with a message on failure.
std::unique_ptr<drive> open_file_drive(const std::string& path, bool read_only, bool* writable,
                                       std::string* error);

// How a drive is read when reads fail.
struct read_policy {
  int retries = 2;                 // see sektal_options::retries
  uint32_t area_budget_ms = 5000;  // see sektal_options::area_budget_ms
};

// How the drives of one discovery are opened.
struct drive_settings {
  bool read_only = false;
  read_policy policy;
};

// Sectors of the drive at path that are known to be unreadable (a map of an
// earlier run): they are never read, as if they had failed in this run.
void mark_unreadable(const std::string& path, uint64_t first, uint64_t count);

// Any drive-list path, opened as the backend it needs, read through the
// policy with the map of unreadable sectors kept for that drive (the same
// map for as long as the process runs and the drive is unchanged). EWF and
// split raw images are always read-only, everything else when read_only is
// set or when the drive refuses writing; a read-only drive keeps its writes
// in memory. nullptr with a message.
std::unique_ptr<drive> open_drive(const std::string& path, const drive_settings& settings,
                                  std::string* error);

// All segments of the EWF image that path belongs to (built with libewf only).
std::unique_ptr<drive> open_ewf_drive(const std::string& path, std::string* error);

// All pieces of the split raw image whose first piece path names.
std::unique_ptr<drive> open_split_raw_drive(const std::string& path, std::string* error);

// Reads below through the policy: a failed read is split until the failing
// sectors are found, each is read at most policy.retries + 1 times in all
// (at least twice), and what stays unreadable goes into map and is never
// read again.
std::unique_ptr<drive> with_read_policy(std::unique_ptr<drive> below, const read_policy& policy,
                                        std::shared_ptr<sector_map> map);

// Keeps every write in memory; reads see those writes, the drive below
// is never written.
std::unique_ptr<drive> with_memory_overlay(std::unique_ptr<drive> below);

// True when sector .. sector + count - 1 lie inside a drive of size sectors.
inline bool sectors_in_range(uint64_t sector, uint32_t count, uint64_t size) {
  return count <= size && sector <= size - count;
}
