// Block devices and raw image files, moved with pread/pwrite.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drive.h"

namespace {
// Serves sectors with positional I/O on one descriptor, which the object owns until its destructor
// closes it. The members stay as the constructor set them, and pread and pwrite leave the file
// position alone, so read and write take no lock.
class file_drive final : public drive {
 public:
  file_drive(std::string path, int fd, bool writable, uint64_t sectors, bool block_device)
      : path_(std::move(path)),
        fd_(fd),
        writable_(writable),
        sectors_(sectors),
        block_device_(block_device) {}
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
    // pread may deliver less than asked, so the loop goes on from where it stopped. Sector 3,
    // count 2 starts at offset 1536 with 1024 bytes left; after 600 bytes it asks for 424 more at
    // 2136.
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

// Takes over fd: it is closed on refusal and otherwise belongs to the new drive. The type is
// checked again on the open descriptor because the path may have come to name something else since
// the stat in open_file_drive.
std::unique_ptr<drive> file_drive_or_refusal(const std::string& path, int fd, bool writable,
                                             std::string* error) {
  struct stat st {};
  *error = ::fstat(fd, &st) != 0 ? std::strerror(errno) : not_a_drive(st.st_mode);
  if (!error->empty()) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<file_drive>(path, fd, writable, size_in_sectors(fd), S_ISBLK(st.st_mode));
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
