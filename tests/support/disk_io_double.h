// The one test double for the core's disk I/O binding: it holds the
// disks in memory (sparse, indexed by disk number) or passes transfers on to
// the entry bound before (normally the disk library); either way it fails
// chosen sectors and counts transfers. The old binding returns when the
// object goes away; doubles may be stacked and go away in reverse order.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "volume/cache.h"

// Sectors [first, last] of one disk.
using sector_range = std::pair<uint64_t, uint64_t>;

// One in-memory disk: only the sectors ever touched are held.
struct sparse_disk {
  uint64_t capacity = 0;  // sectors
  std::map<uint64_t, std::array<uint8_t, 512>> sectors;
  // Sector ranges [first, last] whose reads fail.
  std::vector<sector_range> bad_reads;
  uint64_t reads = 0;   // sectors read through the I/O table
  uint64_t writes = 0;  // sectors written through the I/O table

  uint8_t* sector(uint64_t n);            // created zeroed on first use
  const uint8_t* find(uint64_t n) const;  // nullptr for a zero sector
};

class disk_io_double {
 public:
  disk_io_double();  // passes transfers on to the entry bound before
  // Transfers go to the given disks; sectors never written read as zeros,
  // transfers past a disk's capacity, or to a disk not in the list, fail.
  explicit disk_io_double(std::vector<sparse_disk>* disks);
  ~disk_io_double();
  disk_io_double(const disk_io_double&) = delete;
  disk_io_double& operator=(const disk_io_double&) = delete;

  // A transfer that touches a failing sector fails with -1 (errno EIO) and
  // moves nothing.
  void fail_read(unsigned disk, uint64_t sector) { fail_reads(disk, {sector, sector}); }
  void fail_write(unsigned disk, uint64_t sector) { fail_writes(disk, {sector, sector}); }
  void fail_reads(unsigned disk, sector_range range) { read_failures_[disk].push_back(range); }
  void fail_writes(unsigned disk, sector_range range) { write_failures_[disk].push_back(range); }
  void heal();

  // Transfers that reached the table (failed ones included), and how often
  // a successful write covered a sector.
  int read_calls() const { return read_calls_; }
  int write_calls() const { return write_calls_; }
  int writes_of(unsigned disk, uint64_t sector) const;
  // Also zeroes the sector counts of the in-memory disks.
  void clear_counters();

 private:
  static int bound_read(unsigned disk, unsigned count, uint64_t sector, void* buffer);
  static int bound_write(unsigned disk, unsigned count, uint64_t sector, const void* buffer);
  int read(unsigned disk, unsigned count, uint64_t sector, void* buffer);
  int write(unsigned disk, unsigned count, uint64_t sector, const void* buffer);
  int read_below(unsigned disk, unsigned count, uint64_t sector, void* buffer);
  int write_below(unsigned disk, unsigned count, uint64_t sector, const void* buffer);
  sparse_disk* held_disk(unsigned disk, unsigned count, uint64_t sector) const;

  std::vector<sparse_disk>* disks_ = nullptr;  // nullptr: pass transfers on
  std::map<unsigned, std::vector<sector_range>> read_failures_;
  std::map<unsigned, std::vector<sector_range>> write_failures_;
  std::map<std::pair<unsigned, uint64_t>, int> written_;
  int read_calls_ = 0;
  int write_calls_ = 0;
  disk_io_entry saved_{};
  disk_io_double* below_ = nullptr;  // the double bound before, if any
};
