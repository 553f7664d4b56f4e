// Which backend a drive-list path needs: EWF images by their file signature,
// split raw images by the name of their first piece, anything else as a
// block device or image file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "drive.h"
#include "segment_names.h"

namespace {
bool regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first eight bytes of an EWF segment: EWF1 and EWF2, media and logical.
bool has_ewf_signature(const std::string& path) {
  static const uint8_t signatures[][8] = {
      {'E', 'V', 'F', 0x09, 0x0D, 0x0A, 0xFF, 0x00},
      {'L', 'V', 'F', 0x09, 0x0D, 0x0A, 0xFF, 0x00},
      {'E', 'V', 'F', '2', 0x0D, 0x0A, 0x81, 0x00},
      {'L', 'E', 'F', '2', 0x0D, 0x0A, 0x81, 0x00},
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t first[8];
  const bool read_ok = ::pread(fd, first, sizeof first, 0) == static_cast<ssize_t>(sizeof first);
  ::close(fd);
  if (!read_ok) return false;
  for (const auto& signature : signatures) {
    if (std::memcmp(first, signature, sizeof first) == 0) return true;
  }
  return false;
}

// The kernel's sequence number of the medium in a block device: it changes
// when a disk is swapped or a loop device attached anew. "" when unknown.
std::string disk_sequence(dev_t device) {
  char path[64];
  std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u/diskseq", major(device), minor(device));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char text[32] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  std::string seq(text, n > 0 ? static_cast<size_t>(n) : 0);
  while (!seq.empty() && (seq.back() == '\n' || seq.back() == ' ')) seq.pop_back();
  return seq;
}

// What tells one drive from another at the same path: the device with its
// medium, or the file with its size and last change.
std::string identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return path;
  char key[128];
  if (S_ISBLK(st.st_mode)) {
    std::snprintf(key, sizeof key, "b%ju:", static_cast<uintmax_t>(st.st_rdev));
    return key + disk_sequence(st.st_rdev) + " " + path;
  }
  std::snprintf(key, sizeof key, "f%ju:%ju:%jd:%jd.%ld ", static_cast<uintmax_t>(st.st_dev),
                static_cast<uintmax_t>(st.st_ino), static_cast<intmax_t>(st.st_size),
                static_cast<intmax_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
  return key + path;
}

// The map of unreadable sectors of a drive, learnt once for the whole run.
std::shared_ptr<sector_map> map_of(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<sector_map>> maps;
  std::lock_guard<std::mutex> hold(lock);
  std::shared_ptr<sector_map>& map = maps[identity(path)];
  if (!map) map = std::make_shared<sector_map>();
  return map;
}

std::unique_ptr<drive> open_image_set(const std::string& path, bool ewf, std::string* error) {
  if (ewf) {
#ifdef RECLIFT_HAVE_LIBEWF
    return open_ewf_drive(path, error);
#else
    *error = "an EWF image, and this build has no EWF support (libewf was not found)";
    return nullptr;
#endif
  }
  return open_split_raw_drive(path, error);
}
}  // namespace

void mark_unreadable(const std::string& path, uint64_t first, uint64_t count) {
  if (count) map_of(path)->add(first, count);
}

bool image_drive::write(uint64_t, uint32_t, const void*) {
  errno = EROFS;
  return false;
}

std::unique_ptr<drive> open_drive(const std::string& path, const drive_settings& settings,
                                  std::string* error) {
  split_raw_name first;
  const bool ewf = regular_file(path) && has_ewf_signature(path);
  if (ewf || (regular_file(path) && parse_first_split_piece(path, &first))) {
    std::unique_ptr<drive> set = open_image_set(path, ewf, error);
    if (!set) return nullptr;
    return with_memory_overlay(with_read_policy(std::move(set), settings.policy, map_of(path)));
  }
  bool writable = false;
  std::unique_ptr<drive> d = open_file_drive(path, settings.read_only, &writable, error);
  if (!d) return nullptr;
  d = with_read_policy(std::move(d), settings.policy, map_of(path));
  // A drive that refuses writes (write blocker, read-only device or file)
  // repairs in memory, exactly as in read-only mode.
  return writable ? std::move(d) : with_memory_overlay(std::move(d));
}
