// What an imaging run knows of each byte of the disk, kept as a map in
// GNU ddrescue's format (readable by ddrescuelog): untried, finished, or
// bad, in runs of one status. Written as the work goes so that a killed run
// resumes where it stopped, and read by every command given --map.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class rescue_status : char {
  untried = '?',
  untrimmed = '*',
  unscraped = '/',
  bad = '-',
  finished = '+',
};

struct byte_run {
  uint64_t pos = 0;
  uint64_t size = 0;
};

class rescue_map {
 public:
  rescue_map() = default;
  explicit rescue_map(uint64_t size);  // every byte untried

  uint64_t size() const { return size_; }
  // Sets the status of [pos, pos + size), clipped to the map.
  void set(uint64_t pos, uint64_t size, rescue_status status);
  rescue_status at(uint64_t pos) const;
  // The first position from pos whose status is not `status` (size() when none).
  uint64_t run_end(uint64_t pos) const;
  // The stretches of [pos, pos + size) that have the status, in order.
  std::vector<byte_run> with_status(uint64_t pos, uint64_t size, rescue_status status) const;
  // The stretches of [pos, pos + size) that are not finished (untried, bad
  // or anything between), in order.
  std::vector<byte_run> not_finished(uint64_t pos, uint64_t size) const;
  uint64_t bytes_with(rescue_status status) const;

  // The whole map file: comment lines, the status line, one line a run.
  std::string text(const std::string& command_line, uint64_t current_pos, int current_pass) const;
  // Reads a map file's text; false with *error set when it is not one.
  static bool parse(const std::string& text, rescue_map* out, std::string* error);

 private:
  uint64_t size_ = 0;
  std::map<uint64_t, rescue_status> starts_;  // a run from each key to the next
};

// Reads a map file; false with *error set when it cannot be read or parsed.
bool read_rescue_map(const std::string& path, rescue_map* out, std::string* error);
