// An in-memory stand-in for the path adapter: partitions with their
// work-directory periods and recordings with their bytes, answering the
// listing and stream calls the search walk and the download worker make.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/adapter_io.h"
#include "core/wall_time.h"

struct fake_recording {
  int partition = 0;
  int channel = 0;  // 0-based
  civil_time start{};
  int end_hour = 0, end_minute = 0, end_second = 0;  // time of day of the end
  std::string type = "R";                            // bracketed type text
  uint32_t cluster = 0;                              // unique per recording
  std::vector<uint8_t> data;
  uint64_t listed_size = UINT64_MAX;  // size in the listing; default data.size()
  bool fail_open = false;
  uint64_t fail_read_after = UINT64_MAX;  // reads deliver nothing past this byte
  std::string name_override;              // name as listed, when not empty
  std::string suspect;                    // the core's verdict on it; empty: clean

  std::string name() const;
  int64_t start_time() const;  // wall-clock seconds
  int64_t end_time() const;    // on the next day when the end is earlier
};

class fake_adapter {
 public:
  fake_adapter();
  ~fake_adapter();  // the calls go back to failing
  fake_adapter(const fake_adapter&) = delete;
  fake_adapter& operator=(const fake_adapter&) = delete;

  // A partition with its work-directory period (words 3 and 4; 6 and 7 when
  // given, otherwise unset).
  void add_partition(int part, civil_time first, civil_time last);
  void add_partition(int part, civil_time first, civil_time last, civil_time first_below,
                     civil_time last_below);
  // A partition whose work-directory file does not open.
  void add_partition_without_work_dir(int part);
  // Raw access to a partition's work-directory record.
  uint8_t* work_dir(int part) { return work_dirs_[part]; }
  fake_recording& add(fake_recording r);

  // Called after every block read from a recording with its cluster and the
  // bytes delivered so far.
  std::function<void(uint32_t cluster, uint64_t pos)> on_read;

  const adapter_io& io() const;
  int open_handles() const { return open_handles_; }
  const std::vector<std::string>& patterns() const { return patterns_; }

  // Called by the fake's adapter functions.
  struct stream;
  struct listing;
  int read_partitions(int disk, partition_pair table[PARTITIONS_PER_DISK]);
  file_rec* fopen(const char* path);
  size_t fread(void* buffer, size_t size, size_t count, file_rec* f);
  int fclose(file_rec* f);
  intptr_t findfirst(const char* pattern, void* result);
  int findnext(intptr_t handle, void* result);
  int findclose(intptr_t handle);
  int findsuspect(intptr_t handle, char* reason, size_t size);
  int fsuspect(file_rec* f, char* reason, size_t size);

 private:
  bool has_partition_[PARTITIONS_PER_DISK] = {};
  bool has_work_dir_[PARTITIONS_PER_DISK] = {};
  uint8_t work_dirs_[PARTITIONS_PER_DISK][300] = {};
  std::vector<fake_recording> recordings_;
  std::vector<std::string> patterns_;
  int open_handles_ = 0;
};

// Writes one time record (year, month, day, 0, hour, minute, second, 0).
void put_time_record(uint8_t* record, int offset, civil_time t);
