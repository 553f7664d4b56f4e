/*
 * Presents one file, or a row of pieces, as a single range of bytes. open checks or creates each
 * file in order and sizes it, so an index into fds_ is the piece's place in the image and names_
 * runs in step with it. write and read turn an image offset into a piece and a position within it,
 * and carry on into the next piece.
 */
#include "core/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

std::string image_piece_name(const std::string& out, uint64_t number, uint64_t count) {
  int width = 3;
  // 1000 pieces need four digits, so the first becomes .0001; up to 999, three are enough.
  for (uint64_t c = count; c >= 1000; c /= 10) ++width;
  char digits[32];
  std::snprintf(digits, sizeof digits, ".%0*llu", width, static_cast<unsigned long long>(number));
  return out + digits;
}

image_file::~image_file() {
  for (int fd : fds_) close(fd);
}

bool image_file::open(const std::string& path, uint64_t total, uint64_t piece_bytes, bool keep,
                      std::string* error) {
  piece_ = piece_bytes;
  // Rounds up: 2500 bytes in pieces of 1000 make 3, the last of 500. An empty image still gets one
  // file.
  const uint64_t count = piece_ ? std::max<uint64_t>(1, (total + piece_ - 1) / piece_) : 1;
  for (uint64_t i = 0; i < count; ++i) {
    const std::string name = piece_ ? image_piece_name(path, i + 1, count) : path;
    const uint64_t bytes = piece_ ? std::min(piece_, total - i * piece_) : total;
    struct stat st {};
    const bool there = ::stat(name.c_str(), &st) == 0;
    // Must come before the open below, whose O_CREAT would make a missing piece and hide the loss.
    if (keep && (!there || static_cast<uint64_t>(st.st_size) != bytes)) {
      *error = name + (there ? " has another size" : " is gone") +
               " but the map says bytes of the image were read: resume with the same --segment-size, or "
               "remove the map to image the disk again";
      return false;
    }
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (keep ? 0 : O_TRUNC), 0644);
    if (fd < 0) {
      *error = "cannot write " + name + ": " + std::strerror(errno);
      return false;
    }
    fds_.push_back(fd);
    names_.push_back(name);
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
      *error = "cannot size " + name + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool image_file::write(const uint8_t* data, size_t n, uint64_t offset) {
  while (n) {
    const size_t piece = piece_of(offset);
    const uint64_t at = offset - piece * piece_;
    // Stops at the piece's end: with pieces of 1000, 300 bytes at offset 900 put 100 in the first
    // and 200 in the second.
    const size_t len = piece_ ? static_cast<size_t>(std::min<uint64_t>(n, piece_ - at)) : n;
    const ssize_t w = pwrite(fds_[piece], data, len, static_cast<off_t>(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
    offset += static_cast<uint64_t>(w);
  }
  return true;
}

bool image_file::read(uint8_t* data, size_t n, uint64_t offset) {
  while (n) {
    const size_t piece = piece_of(offset);
    const uint64_t at = offset - piece * piece_;
    const size_t len = piece_ ? static_cast<size_t>(std::min<uint64_t>(n, piece_ - at)) : n;
    const ssize_t r = pread(fds_[piece], data, len, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    // Zero is the end of the file, so a range running past it fails rather than coming back short.
    if (r <= 0) return false;
    data += r;
    n -= static_cast<size_t>(r);
    offset += static_cast<uint64_t>(r);
  }
  return true;
}

bool image_file::sync() {
  // EINVAL is let through, as it means the file does not support syncing.
  for (int fd : fds_)
    if (fdatasync(fd) != 0 && errno != EINVAL) return false;
  return true;
}
