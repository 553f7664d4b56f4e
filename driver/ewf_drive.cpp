// EWF images (.E01, .E02, ...) through libewf: all segments as one read-only
// drive of the image's media size. Sectors that libewf cannot deliver intact
// (a damaged or truncated segment) fail to read instead of reading as zeros.
#include <fcntl.h>
#include <libewf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "drive.h"
#include "segment_names.h"

namespace {
// Gives the error's text and frees it; without an error object the text is empty.
std::string take_message(libewf_error_t** error) {
  char text[512] = "";
  if (*error) {
    libewf_error_sprint(*error, text, sizeof text);
    libewf_error_free(error);
  }
  return text;
}

// The build macro selects which of libewf's two names for a positioned read is called; the
// arguments and the result are the same.
ssize_t read_at(libewf_handle_t* handle, void* buffer, size_t size, off64_t offset, libewf_error_t** error) {
#ifdef RECLIFT_EWF_READ_AT_OFFSET
  return libewf_handle_read_buffer_at_offset(handle, buffer, size, offset, error);
#else
  return libewf_handle_read_random(handle, buffer, size, offset, error);
#endif
}

// Owns the open libewf handle from construction on. read, unreadable and facts hold lock_ while
// they use the handle or bad_ranges_; the private helpers that touch bad_ranges_ rely on their
// caller holding it.
class ewf_drive final : public image_drive {
 public:
  // The size is rounded down to whole drive sectors. A bytes_per_sector of 0 falls back to the
  // drive's sector size, since a factor of 0 would turn every bad range into an empty one.
  ewf_drive(std::string path, libewf_handle_t* handle, std::vector<std::string> segments,
            uint64_t media_bytes, uint32_t bytes_per_sector, bool damaged)
      : path_(std::move(path)),
        handle_(handle),
        segments_(std::move(segments)),
        sectors_(media_bytes / DRIVE_SECTOR_BYTES),
        bytes_per_sector_(bytes_per_sector ? bytes_per_sector : DRIVE_SECTOR_BYTES),
        damaged_(damaged) {}
  // The handle is closed before it is freed. A destructor cannot report a failed close, so that
  // error is only released.
  ~ewf_drive() override {
    libewf_error_t* error = nullptr;
    libewf_handle_close(handle_, &error);
    libewf_error_free(&error);
    libewf_handle_free(&handle_, nullptr);
  }
  ewf_drive(const ewf_drive&) = delete;
  ewf_drive& operator=(const ewf_drive&) = delete;

  // Checks the bad ranges twice: before reading, against those already known, and afterwards,
  // against those this read brought to light. On failure the buffer may already be partly filled.
  bool read(uint64_t sector, uint32_t count, void* buffer) override {
    if (!sectors_in_range(sector, count, sectors_)) {
      errno = ENXIO;
      return false;
    }
    std::lock_guard<std::mutex> hold(lock_);  // a libewf handle is not shared between threads
    auto* out = static_cast<uint8_t*>(buffer);
    const uint64_t first = sector * DRIVE_SECTOR_BYTES;
    const uint64_t bytes = static_cast<uint64_t>(count) * DRIVE_SECTOR_BYTES;
    // Known bad ranges fail at once: libewf would zero-fill them again (and
    // leak a chunk buffer each time).
    if (overlaps_bad_range(first, bytes)) {
      errno = EIO;
      return false;
    }
    // libewf may deliver less than asked, so the loop continues from where the last call ended. A
    // result of 0 counts as failure too, or the loop would never end.
    for (uint64_t done = 0; done < bytes;) {
      libewf_error_t* error = nullptr;
      const ssize_t moved = read_at(handle_, out + done, bytes - done, static_cast<off64_t>(first + done),
                                    &error);
      libewf_error_free(&error);
      if (moved <= 0) {
        errno = EIO;
        return false;
      }
      done += static_cast<uint64_t>(moved);
    }
    // A read over a damaged chunk can still report success with zeros in the buffer; only the list
    // of checksum errors tells, so it is fetched before the result is trusted.
    collect_bad_ranges();
    if (overlaps_bad_range(first, bytes)) {
      errno = EIO;
      return false;
    }
    return true;
  }

  uint64_t size_sectors() const override { return sectors_; }

  // The chunks libewf could not read or verify so far, as whole sectors.
  std::vector<sector_run> unreadable(uint64_t sector, uint64_t count) const override {
    std::vector<sector_run> runs;
    const uint64_t first = sector * DRIVE_SECTOR_BYTES, end = (sector + count) * DRIVE_SECTOR_BYTES;
    std::lock_guard<std::mutex> hold(lock_);
    // upper_bound finds the first range that starts after first; the one before it may still reach
    // past first and then has to be included.
    auto it = bad_ranges_.upper_bound(first);
    if (it != bad_ranges_.begin() && std::prev(it)->second > first) --it;
    for (; it != bad_ranges_.end() && it->first < end; ++it) {
      // Rounds outward, start down and end up, so a partly bad sector counts as bad. With 512-byte
      // sectors, bytes 2048 to 4096 give a = 4 and b = 8, a run of four sectors.
      const uint64_t a = std::max(first, it->first) / DRIVE_SECTOR_BYTES;
      const uint64_t b = (std::min(end, it->second) + DRIVE_SECTOR_BYTES - 1) / DRIVE_SECTOR_BYTES;
      // Rounding can make separate byte ranges touch or share a sector; such runs are joined.
      if (!runs.empty() && runs.back().first + runs.back().count >= a) {
        runs.back().count = std::max(runs.back().count, b - runs.back().first);
      } else {
        runs.push_back({a, b - a});
      }
    }
    return runs;
  }

  std::string describe() const override {
    return "EWF image " + path_ + ", " + std::to_string(segments_.size()) +
           (segments_.size() == 1 ? " segment" : " segments") + (damaged_ ? " (damaged)" : "") +
           ", read-only";
  }

  drive_facts facts() const override {
    drive_facts f;
    f.kind = "EWF image";
    f.path = path_;
    f.pieces = segments_;
    std::lock_guard<std::mutex> hold(lock_);
    uint8_t md5[16], sha1[20];
    // A result other than 1 means no hash was obtained, and the field keeps its default.
    if (libewf_handle_get_md5_hash(handle_, md5, sizeof md5, nullptr) == 1)
      f.stored_md5 = hex(md5, sizeof md5);
    if (libewf_handle_get_sha1_hash(handle_, sha1, sizeof sha1, nullptr) == 1)
      f.stored_sha1 = hex(sha1, sizeof sha1);
    // key is the identifier libewf looks up, name the label shown in the report.
    static const struct {
      const char *key, *name;
    } HEADER_VALUES[] = {{"case_number", "case number"},
                         {"evidence_number", "evidence number"},
                         {"examiner_name", "examiner"},
                         {"acquiry_date", "acquisition date"},
                         {"notes", "notes"},
                         {"description", "description"}};
    for (const auto& v : HEADER_VALUES) {
      const std::string key = v.key;
      // The size includes the closing zero byte, so 1 means an empty value. The upper limit bounds
      // the allocation below.
      size_t size = 0;
      if (libewf_handle_get_utf8_header_value_size(handle_, reinterpret_cast<const uint8_t*>(key.data()),
                                                   key.size(), &size, nullptr) != 1 ||
          size <= 1 || size > 65536)
        continue;
      std::vector<uint8_t> value(size);
      if (libewf_handle_get_utf8_header_value(handle_, reinterpret_cast<const uint8_t*>(key.data()),
                                              key.size(), value.data(), value.size(), nullptr) != 1)
        continue;
      f.acquisition.emplace_back(v.name, std::string(reinterpret_cast<const char*>(value.data())));
    }
    return f;
  }

 private:
  static std::string hex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
      out += digits[bytes[i] >> 4];
      out += digits[bytes[i] & 15];
    }
    return out;
  }

  // libewf fills what it cannot read or verify with zeros and lists it as
  // checksum errors; it widens a listed range in place as it finds more, so
  // every range is taken again. Kept as disjoint byte ranges.
  void collect_bad_ranges() {
    uint32_t listed = 0;
    // If the number cannot be had, the ranges learnt earlier stay in force.
    if (libewf_handle_get_number_of_checksum_errors(handle_, &listed, nullptr) != 1) return;
    for (uint32_t i = 0; i < listed; ++i) {
      uint64_t start = 0, count = 0;
      if (libewf_handle_get_checksum_error(handle_, i, &start, &count, nullptr) != 1) continue;
      // libewf counts in the image's own sectors. With 2048-byte sectors, start 1 and count 1
      // become bytes 2048 to 4096.
      add_bad_range(start * bytes_per_sector_, (start + count) * bytes_per_sector_);
    }
  }

  // Merges the new range with all that overlap or touch it. With 0-512 and 1024-1536 present,
  // adding 512-1024 steps back to the first, absorbs both and leaves 0-1536.
  void add_bad_range(uint64_t first, uint64_t end) {
    auto it = bad_ranges_.upper_bound(first);
    if (it != bad_ranges_.begin() && std::prev(it)->second >= first) --it;
    while (it != bad_ranges_.end() && it->first <= end) {
      first = std::min(first, it->first);
      end = std::max(end, it->second);
      it = bad_ranges_.erase(it);
    }
    bad_ranges_[first] = end;
  }

  bool overlaps_bad_range(uint64_t first, uint64_t bytes) const {
    // Looks at the last range starting before the end of the request. As ranges are disjoint, it
    // also ends last, so if it does not reach past first, no earlier one does.
    auto it = bad_ranges_.lower_bound(first + bytes);
    return it != bad_ranges_.begin() && std::prev(it)->second > first;
  }

  std::string path_;
  libewf_handle_t* handle_;
  std::vector<std::string> segments_;
  uint64_t sectors_;
  uint64_t bytes_per_sector_;
  bool damaged_;
  // mutable because the const methods unreadable and facts lock it too.
  mutable std::mutex lock_;
  // Start byte to end byte, end exclusive; never overlapping or touching, which the lookups depend
  // on.
  std::map<uint64_t, uint64_t> bad_ranges_;
};

// The segment files of the set path belongs to, in order; path alone when
// its name does not follow the segment naming.
std::vector<std::string> segment_files(const std::string& path) {
  char** names = nullptr;
  int count = 0;
  libewf_error_t* error = nullptr;
  if (libewf_glob(path.c_str(), path.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, &error) != 1 ||
      count <= 0) {
    libewf_error_free(&error);
    // The result is never empty, so open_ewf_drive may call back() on it.
    return {path};
  }
  // Copied into strings first, because the next call frees libewf's array.
  std::vector<std::string> files(names, names + count);
  libewf_glob_free(names, count, nullptr);
  return files;
}

// True when an EWF1 segment ends with a "next" section: more segments follow.
bool ends_with_next_section(const std::string& segment) {
  constexpr size_t SECTION_BYTES = 76;  // type[16], next offset, size, padding, checksum
  const int fd = ::open(segment.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  uint8_t section[SECTION_BYTES];
  const bool read_ok = ::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(SECTION_BYTES) &&
                       ::pread(fd, section, SECTION_BYTES, st.st_size - static_cast<off_t>(SECTION_BYTES)) ==
                           static_cast<ssize_t>(SECTION_BYTES);
  ::close(fd);
  if (!read_ok) return false;
  uint64_t own_offset = 0;
  // The offset is stored low byte first, so it is assembled from byte 23 down to byte 16.
  for (int i = 7; i >= 0; --i) own_offset = own_offset << 8 | section[16 + i];
  // A "next" section names its own position as the next offset. In a 1000-byte file that must be
  // 1000 - 76 = 924; the check keeps chance bytes from passing. The zero after "next" is compared
  // as well, so a longer type name does not match.
  return std::memcmp(section, "next\0", 5) == 0 &&
         own_offset == static_cast<uint64_t>(st.st_size) - SECTION_BYTES;
}
}  // namespace

// Once the handle is initialized, every failure path must free it, and close it first if the open
// succeeded.
std::unique_ptr<drive> open_ewf_drive(const std::string& path, std::string* error) {
  const std::vector<std::string> files = segment_files(path);
  libewf_handle_t* handle = nullptr;
  libewf_error_t* ewf_error = nullptr;
  if (libewf_handle_initialize(&handle, &ewf_error) != 1) {
    *error = "libewf: " + take_message(&ewf_error);
    return nullptr;
  }
  std::vector<char*> names;
  // These pointers lead into files, which must stay unchanged until the open call returns.
  for (const std::string& f : files) names.push_back(const_cast<char*>(f.c_str()));
  if (libewf_handle_open(handle, names.data(), static_cast<int>(names.size()), LIBEWF_OPEN_READ,
                         &ewf_error) != 1) {
    *error = "cannot open EWF image: " + take_message(&ewf_error);
    libewf_handle_free(&handle, nullptr);
    return nullptr;
  }
  // Damage alone does not refuse the image: unless a following segment is missing, the drive
  // opens, is described as damaged, and fails only reads that touch bad ranges.
  const bool damaged = libewf_handle_segment_files_corrupted(handle, nullptr) == 1;
  // A set that stops at a segment announcing another one lacks that segment.
  if (damaged && ends_with_next_section(files.back())) {
    const std::string missing = next_ewf_segment_name(files.back());
    *error = missing.empty() ? "the segment after " + files.back() + " is missing"
                             : "segment " + missing + " is missing";
    libewf_handle_close(handle, nullptr);
    libewf_handle_free(&handle, nullptr);
    return nullptr;
  }
  size64_t media_bytes = 0;
  uint32_t bytes_per_sector = 0;
  if (libewf_handle_get_media_size(handle, &media_bytes, &ewf_error) != 1 ||
      libewf_handle_get_bytes_per_sector(handle, &bytes_per_sector, &ewf_error) != 1) {
    *error = "cannot read the EWF media size: " + take_message(&ewf_error);
    libewf_handle_close(handle, nullptr);
    libewf_handle_free(&handle, nullptr);
    return nullptr;
  }
  // From here the drive owns the handle and releases it in its destructor.
  return std::make_unique<ewf_drive>(path, handle, files, media_bytes, bytes_per_sector, damaged);
}
