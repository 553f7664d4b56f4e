// Block devices and raw image files, moved with pread/pwrite.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "drive.h"

namespace {
class file_drive final : public drive {
 public:
  file_drive(std::string path, int fd, bool writable, uint64_t sectors, bool block_device)
      : path_(std::move(path)), fd_(fd), writable_(writable), sectors_(sectors), block_device_(block_device) {}
  ~file_drive() override { ::close(fd_); }
  file_drive(const file_drive&) = delete;
  file_drive& operator=(const file_drive&) = delete;

  bool read(uint64_t sector, uint32_t count, void* buffer) override {
    if (!sectors_in_range(sector, count, sectors_)) {
      errno = ENXIO;
      return false;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    size_t left = static_cast<size_t>(count) * DRIVE_SECTOR_BYTES;
    off_t offset = static_cast<off_t>(sector * DRIVE_SECTOR_BYTES);
    while (left > 0) {
      ssize_t moved = ::pread(fd_, out, left, offset);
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

  bool write(uint64_t sector, uint32_t count, const void* buffer) override {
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

  std::string describe() const override {
    return (block_device_ ? "block device " : "image file ") + path_ + (writable_ ? ", read-write" : ", read-only");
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
  bool writable_;
  uint64_t sectors_;
  bool block_device_;
};

bool write_refused(int error) { return error == EROFS || error == EACCES || error == EPERM; }

// A block device set read-only can still be opened for writing; its writes
// would only fail later.
bool read_only_device(int fd) {
  struct stat st {};
  int read_only = 0;
  return ::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) && ::ioctl(fd, BLKROGET, &read_only) == 0 && read_only;
}

bool is_block_device(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode);
}

uint64_t size_in_sectors(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  if (S_ISBLK(st.st_mode)) {
    uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) return 0;
    return bytes / DRIVE_SECTOR_BYTES;
  }
  if (S_ISREG(st.st_mode)) return static_cast<uint64_t>(st.st_size) / DRIVE_SECTOR_BYTES;
  return 0;
}
}  // namespace

std::unique_ptr<drive> open_file_drive(const std::string& path, bool read_only) {
  int fd = -1;
  bool writable = false;
  if (!read_only) {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && !write_refused(errno)) return nullptr;
    if (fd >= 0 && read_only_device(fd)) {
      ::close(fd);
      fd = -1;
    }
    writable = fd >= 0;
  }
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<file_drive>(path, fd, writable, size_in_sectors(fd), is_block_device(fd));
}
