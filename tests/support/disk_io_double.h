// A test double for entry 0 of the core's disk I/O table: forwards to the
// entry that was bound before (normally the disk library), counts the
// sectors moved and fails chosen sectors. The old binding returns when the
// object goes away.
#pragma once
#include <cstdint>
#include <set>
#include <utility>

class disk_io_double {
 public:
  disk_io_double();
  ~disk_io_double();
  disk_io_double(const disk_io_double&) = delete;
  disk_io_double& operator=(const disk_io_double&) = delete;

  // A transfer that touches (disk, sector) fails with -1.
  void fail_read(unsigned disk, uint64_t sector) { read_failures_.insert({disk, sector}); }
  void fail_write(unsigned disk, uint64_t sector) { write_failures_.insert({disk, sector}); }
  void heal() {
    read_failures_.clear();
    write_failures_.clear();
  }
  // Transfers that reached the table (failed ones included), and sectors.
  int read_calls() const { return read_calls_; }
  int write_calls() const { return write_calls_; }
  int writes_of(unsigned disk, uint64_t sector) const;
  void clear_counters();

 private:
  static int read(unsigned disk, unsigned count, uint64_t sector, void* buffer);
  static int write(unsigned disk, unsigned count, uint64_t sector, const void* buffer);
  bool touches(const std::set<std::pair<unsigned, uint64_t>>& set, unsigned disk, unsigned count,
               uint64_t sector) const;

  std::set<std::pair<unsigned, uint64_t>> read_failures_;
  std::set<std::pair<unsigned, uint64_t>> write_failures_;
  std::multiset<std::pair<unsigned, uint64_t>> written_;
  int read_calls_ = 0;
  int write_calls_ = 0;
};
