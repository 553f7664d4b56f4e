// A failing disk for tests: runs failing-disk (tests/tools) over an image
// file for the lifetime of the object, so that drive() is a file whose chosen
// sectors fail; attach_loop() puts a read-only loop device over it, which
// makes the same failing disk a block device. Where FUSE or the emulator is
// missing, ready() is false and why_not() says why (tests skip with it).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loop_device.h"
#include "temp_dir.h"

struct emulated_faults {
  std::vector<std::pair<uint64_t, uint64_t>> bad;  // first sector, count
  int fail_times = -1;                             // -1: every read fails
  unsigned delay_ms = 0;
  uint64_t fail_read = 0;  // the N-th read request fails at its first sector
};

struct emulated_reads {
  uint64_t requests = 0, failed = 0, sectors = 0;
  std::map<uint64_t, uint64_t> of_bad_sector;  // reads that touched each bad sector
};

class emulated_disk {
 public:
  emulated_disk(const std::string& image, const emulated_faults& faults);
  ~emulated_disk();
  emulated_disk(const emulated_disk&) = delete;
  emulated_disk& operator=(const emulated_disk&) = delete;

  bool ready() const { return pid_ > 0; }
  const std::string& why_not() const { return why_not_; }
  // The served file: the failing disk as an image file.
  std::string drive() const { return mount_.file("disk"); }
  // The failing disk as a read-only block device; "" with why_not() set.
  std::string attach_loop();
  emulated_reads reads() const;

 private:
  temp_dir mount_;
  int pid_ = -1;
  std::string why_not_;
  std::unique_ptr<loop_device> loop_;
};
