// The raw image the imager writes at any offset: one file, or numbered
// pieces OUT.001, OUT.002 ... of a fixed size (the last one shorter), as a
// split raw image is read back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class image_file {
 public:
  image_file() = default;
  ~image_file();
  image_file(const image_file&) = delete;
  image_file& operator=(const image_file&) = delete;

  // Opens or makes the image of total bytes (pieces of piece_bytes, or one
  // file when 0). keep: an earlier run's bytes stay, and every file must be
  // there at its full size. False with *error set.
  bool open(const std::string& path, uint64_t total, uint64_t piece_bytes, bool keep, std::string* error);
  // False with errno set.
  bool write(const uint8_t* data, size_t n, uint64_t offset);
  bool read(uint8_t* data, size_t n, uint64_t offset);
  bool sync();
  // The file that holds offset, for messages.
  const std::string& name_at(uint64_t offset) const { return names_[piece_of(offset)]; }

 private:
  size_t piece_of(uint64_t offset) const { return piece_ ? static_cast<size_t>(offset / piece_) : 0; }
  std::vector<int> fds_;
  std::vector<std::string> names_;
  uint64_t piece_ = 0;
};

// The name of piece number (from 1) of OUT split into count pieces: OUT.001,
// with more digits when there are more than 999 pieces.
std::string image_piece_name(const std::string& out, uint64_t number, uint64_t count);
