// Recordings that the file system no longer lists, found by the core's
// recover scan: the host's copy of each, its name and folder, and a reader
// of its bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/wall_time.h"
#include "core/recording_entry.h"
#include "qv.h"

struct recovered_recording {
  int disk = 0;       // 0-based
  int partition = 0;  // 0-based
  qv_recovered info{};
  std::vector<qv_cluster_run> runs;  // chain order
};

// Every recovered recording of the mounted partitions of a disk, partition
// by partition, each in start-time order.
std::vector<recovered_recording> scan_recovered(int disk);
// Those of one partition (none when it is not mounted).
std::vector<recovered_recording> scan_recovered_partition(int disk, int part);

// "whole", "head-lost", "tail-lost", "partial".
const char* completeness_text(int completeness);
// "gap-behind-head", "cleared-by-restore", "index-lost", "head-overwritten",
// "start-not-a-date".
const char* recover_reason_text(int reason);
// "first", "second", "both".
const char* dir_copy_text(int dir_copy);

// "YYYY-MM-DD HH:MM:SS" of a packed time (the recorder's wall-clock time).
std::string packed_time_text(uint32_t packed);
// The fields of a packed time as a wall-clock date and time.
civil_time packed_civil(uint32_t packed);
// "YYYY-MM-DD" of the recording's start.
std::string recovered_day(const recovered_recording& r);
// The listing's name plus the completeness:
// HH.MM.SS-HH.MM.SS[T][@first][repeat][completeness].ext
std::string recovered_name(const recovered_recording& r);
// DiskDD_PartPP/recovered/YYYY-MM-DD/CCC/ (disk and partition 0-based,
// channel 1-based), relative to a download's destination.
std::string recovered_folder(const recovered_recording& r);
// "[[first, last], ...]"
std::string cluster_runs_text(const std::vector<qv_cluster_run>& runs);

// The entry a search or download handles for a recovered recording; it
// points at r, which must outlive it.
recording_entry recovered_entry(const recovered_recording& r);

struct search_request;
// The recovered recordings of the request's disk whose channel and type it
// takes and whose time span meets its window.
std::vector<recovered_recording> recovered_for_search(const search_request& request);

// Reads a recovered recording's bytes in order. A cluster that cannot be
// read ends the reading with failed() set: its bytes are never made up.
class recovered_reader {
 public:
  explicit recovered_reader(const recovered_recording& r) : r_(r) {}
  // Up to n bytes (n a multiple of 512); 0 at the end or after a failure.
  size_t read(uint8_t* out, size_t n);
  // Moves to a byte offset (a multiple of 512) of the recording's bytes;
  // false beyond its end.
  bool seek(uint64_t offset);
  bool failed() const { return failed_; }
  // The cluster that could not be read.
  uint32_t failed_cluster() const { return failed_cluster_; }

 private:
  const recovered_recording& r_;
  size_t run_ = 0;
  uint32_t cluster_ = 0;  // cluster of the position (valid once started)
  uint32_t index_ = 0;    // its place in the recording (0 = first cluster)
  uint32_t sector_ = 0;   // sector within the cluster
  uint64_t skipped_ = 0;  // header sectors passed over so far
  bool started_ = false;
  bool done_ = false;
  bool failed_ = false;
  uint32_t failed_cluster_ = 0;
};
