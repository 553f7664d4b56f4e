// Block devices and raw image files, moved with pread/pwrite. A block device
// is read with O_DIRECT, past the page cache, so that a failing sector spoils
// no neighbour of the same page.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "drive.h"

namespace {
constexpr size_t DIRECT_ALIGNMENT = 4096;  // enough for any device's O_DIRECT buffers
constexpr size_t BOUNCE_BYTES = 1 << 20;

// pread until count bytes moved; a read that ends early is EIO.
bool read_all(int fd, uint8_t* out, size_t left, off_t offset) {
  while (left > 0) {
    ssize_t moved = ::pread(fd, out, left, offset);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return false;
    if (moved == 0) {  // the device ended before its recorded size
      errno = EIO;
      return false;
    }
    out += moved;
    offset += moved;
    left -= static_cast<size_t>(moved);
  }
  return true;
}

// The calling thread's aligned buffer for O_DIRECT reads into a caller's
// buffer that is not aligned.
uint8_t* bounce_buffer() {
  struct freer {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  thread_local std::unique_ptr<uint8_t, freer> buffer(
      static_cast<uint8_t*>(std::aligned_alloc(DIRECT_ALIGNMENT, BOUNCE_BYTES)));
  return buffer.get();
}

class file_drive final : public drive {
 public:
  file_drive(std::string path, int fd, int direct_fd, bool writable, uint64_t sectors, bool block_device)
      : path_(std::move(path)),
        fd_(fd),
        direct_fd_(direct_fd),
        writable_(writable),
        sectors_(sectors),
        block_device_(block_device) {}
  ~file_drive() override {
    ::close(fd_);
    if (direct_fd_ >= 0) ::close(direct_fd_);
  }
  file_drive(const file_drive&) = delete;
  file_drive& operator=(const file_drive&) = delete;

  bool read(uint64_t sector, uint32_t count, void* buffer) override {
    if (!sectors_in_range(sector, count, sectors_)) {
      errno = ENXIO;
      return false;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    const size_t bytes = static_cast<size_t>(count) * DRIVE_SECTOR_BYTES;
    const off_t offset = static_cast<off_t>(sector * DRIVE_SECTOR_BYTES);
    if (direct_fd_ < 0) return read_all(fd_, out, bytes, offset);
    if (reinterpret_cast<uintptr_t>(out) % DIRECT_ALIGNMENT == 0)
      return read_all(direct_fd_, out, bytes, offset);
    uint8_t* bounce = bounce_buffer();
    if (!bounce) return read_all(fd_, out, bytes, offset);
    for (size_t done = 0; done < bytes;) {
      const size_t piece = std::min(BOUNCE_BYTES, bytes - done);
      if (!read_all(direct_fd_, bounce, piece, offset + static_cast<off_t>(done))) return false;
      std::memcpy(out + done, bounce, piece);
      done += piece;
    }
    return true;
  }

  bool write(uint64_t sector, uint32_t count, const void* buffer) override {
    // Checked before the range, so a read-only drive answers EROFS even for sectors past its end.
    if (!writable_) {
      errno = EROFS;
      return false;
    }
    // An image file would grow silently past its end; refuse like a disk does.
    if (!sectors_in_range(sector, count, sectors_)) {
      errno = ENXIO;
      return false;
    }
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t left = static_cast<size_t>(count) * DRIVE_SECTOR_BYTES;
    off_t offset = static_cast<off_t>(sector * DRIVE_SECTOR_BYTES);
    while (left > 0) {
      ssize_t moved = ::pwrite(fd_, in, left, offset);
      if (moved < 0 && errno == EINTR) continue;
      if (moved < 0) return false;
      // A zero return makes no progress and could repeat forever, so it ends the write with EIO.
      if (moved == 0) {
        errno = EIO;
        return false;
      }
      in += moved;
      offset += moved;
      left -= static_cast<size_t>(moved);
    }
    return true;
  }

  uint64_t size_sectors() const override { return sectors_; }

  // Lends out the descriptor without passing ownership: it is valid only while this object lives.
  // A range past the end leaves both outputs untouched.
  bool direct_source(uint64_t sector, uint32_t count, int* fd, uint64_t* offset) const override {
    if (!sectors_in_range(sector, count, sectors_)) return false;
    *fd = fd_;
    *offset = sector * DRIVE_SECTOR_BYTES;
    return true;
  }

  std::string describe() const override {
    return (block_device_ ? "block device " : "image file ") + path_ +
           (writable_ ? ", read-write" : ", read-only");
  }

  drive_facts facts() const override {
    drive_facts f;
    f.kind = block_device_ ? "block device" : "image file";
    f.path = path_;
    f.read_only = !writable_;
    return f;
  }

 private:
  std::string path_;
  int fd_;
  int direct_fd_;  // O_DIRECT for a block device of 512-byte sectors, else -1
  bool writable_;
  uint64_t sectors_;
  bool block_device_;
};

// Errors that mean only writing was refused, after which open_file_drive tries again read-only.
// Others, such as ENOENT, end the attempt.
bool write_refused(int error) { return error == EROFS || error == EACCES || error == EPERM; }

// A block device set read-only can still be opened for writing; its writes
// would only fail later.
bool read_only_device(int fd) {
  struct stat st {};
  int read_only = 0;
  // Regular files and failed queries yield false, which leaves the descriptor in read-write use.
  return ::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) && ::ioctl(fd, BLKROGET, &read_only) == 0 && read_only;
}

// Rounds down to whole sectors: a 1300-byte file has 2, and its last 276 bytes cannot be
// addressed. A failed query counts as 0 sectors.
uint64_t size_in_sectors(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  // st_size does not give the capacity of a block device, so the kernel is asked for it.
  if (S_ISBLK(st.st_mode)) {
    uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) return 0;
    return bytes / DRIVE_SECTOR_BYTES;
  }
  if (S_ISREG(st.st_mode)) return static_cast<uint64_t>(st.st_size) / DRIVE_SECTOR_BYTES;
  return 0;
}

// Only block devices and regular files hold sectors; anything else (a FIFO
// would block open() forever) is refused before it is opened.
std::string not_a_drive(mode_t mode) {
  if (S_ISBLK(mode) || S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "a folder, not a disk or image file";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe), not a disk or image file";
  if (S_ISCHR(mode)) return "a character device, not a disk (name its block device)";
  if (S_ISSOCK(mode)) return "a socket, not a disk or image file";
  return "not a disk or image file";
}

// A second descriptor of the same device, read-only with O_DIRECT, when its
// logical sectors are 512 bytes (else O_DIRECT would need larger units).
int direct_descriptor(int fd) {
  int logical = 0;
  if (::ioctl(fd, BLKSSZGET, &logical) != 0 || logical != static_cast<int>(DRIVE_SECTOR_BYTES)) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_DIRECT);
}

std::unique_ptr<drive> file_drive_or_refusal(const std::string& path, int fd, bool writable,
                                             std::string* error) {
  struct stat st {};
  *error = ::fstat(fd, &st) != 0 ? std::strerror(errno) : not_a_drive(st.st_mode);
  if (!error->empty()) {
    ::close(fd);
    return nullptr;
  }
  const bool block_device = S_ISBLK(st.st_mode);
  return std::make_unique<file_drive>(path, fd, block_device ? direct_descriptor(fd) : -1, writable,
                                      size_in_sectors(fd), block_device);
}
}  // namespace

std::unique_ptr<drive> open_file_drive(const std::string& path, bool read_only, bool* writable,
                                       std::string* error) {
  *writable = false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  if (std::string refusal = not_a_drive(st.st_mode); !refusal.empty()) {
    *error = refusal;
    return nullptr;
  }
  // O_NONBLOCK: should the path become a FIFO after the check, open() returns.
  int fd = -1;
  if (!read_only) {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && !write_refused(errno)) {
      *error = std::strerror(errno);
      return nullptr;
    }
    // Dropping the descriptor here leads to the read-only open below and leaves *writable false.
    if (fd >= 0 && read_only_device(fd)) {
      ::close(fd);
      fd = -1;
    }
    *writable = fd >= 0;
  }
  // Reached with fd still -1 when read_only was asked for, writing was refused or the device is
  // set read-only.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  return file_drive_or_refusal(path, fd, *writable, error);
}
