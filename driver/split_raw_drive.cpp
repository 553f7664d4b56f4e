// Raw images cut into numbered pieces (img.001, img.002, ...): one read-only
// drive over all pieces. Every piece but the last has the size of the
// largest; a shorter one was truncated, and the bytes it lacks fail to read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "drive.h"
#include "segment_names.h"

namespace {
// Images of thousands of pieces must not use up the process's descriptors.
constexpr size_t MAX_OPEN_PIECES = 64;

// path and bytes stay fixed once the drive is built; only fd changes, and it is -1 while the piece
// is closed.
struct piece {
  std::string path;
  uint64_t bytes = 0;
  int fd = -1;
};

class split_raw_drive final : public image_drive {
 public:
  // Needs at least one piece, and piece_bytes must be the largest size among them, since each
  // piece but the last is given that much address space.
  split_raw_drive(std::string path, std::vector<piece> pieces, uint64_t piece_bytes)
      : path_(std::move(path)), pieces_(std::move(pieces)), piece_bytes_(piece_bytes) {
    const uint64_t bytes = piece_bytes_ * (pieces_.size() - 1) + pieces_.back().bytes;
    // Rounds down, so trailing bytes that do not fill a sector are out of reach: pieces of 1000,
    // 1000 and 300 bytes make 2300 bytes and 4 sectors.
    sectors_ = bytes / DRIVE_SECTOR_BYTES;
    // The last piece is left out because it may be shorter without anything being lost.
    truncated_ = std::any_of(pieces_.begin(), pieces_.end() - 1,
                             [&](const piece& p) { return p.bytes < piece_bytes_; });
  }
  ~split_raw_drive() override {
    for (const piece& p : pieces_) {
      if (p.fd >= 0) ::close(p.fd);
    }
  }
  split_raw_drive(const split_raw_drive&) = delete;
  split_raw_drive& operator=(const split_raw_drive&) = delete;

  bool read(uint64_t sector, uint32_t count, void* buffer) override {
    if (!sectors_in_range(sector, count, sectors_)) {
      errno = ENXIO;
      return false;
    }
    // Held for the whole read, because another thread opening a piece could otherwise close the
    // descriptor in use. The const methods need no lock, as they do not touch fd or open_order_.
    std::lock_guard<std::mutex> hold(lock_);
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t offset = sector * DRIVE_SECTOR_BYTES;
    uint64_t left = static_cast<uint64_t>(count) * DRIVE_SECTOR_BYTES;
    while (left > 0) {
      const size_t index = static_cast<size_t>(offset / piece_bytes_);
      const uint64_t within = offset % piece_bytes_;
      // Stops at the piece boundary, which may fall inside a sector. With 1000-byte pieces, sector
      // 1 (bytes 512 to 1023) takes 488 bytes from piece 0 and 24 from piece 1.
      const uint64_t length = std::min(left, piece_bytes_ - within);
      // On failure the buffer may already hold the bytes of earlier pieces.
      if (!read_piece(index, within, length, out)) return false;
      out += length;
      offset += length;
      left -= length;
    }
    return true;
  }

  uint64_t size_sectors() const override { return sectors_; }

  // The sectors a truncated piece lacks (any sector that reaches past its end).
  std::vector<sector_run> unreadable(uint64_t sector, uint64_t count) const override {
    std::vector<sector_run> runs;
    const uint64_t end = sector + count;
    for (size_t i = 0; i + 1 < pieces_.size(); ++i) {
      if (pieces_[i].bytes >= piece_bytes_) continue;
      // The start rounds down and the end rounds up, so partly missing sectors count. If piece 0
      // has 700 of 1000 bytes, a is 1 and b is 2: sector 1 is unreadable.
      const uint64_t a = (i * piece_bytes_ + pieces_[i].bytes) / DRIVE_SECTOR_BYTES;
      const uint64_t b = ((i + 1) * piece_bytes_ + DRIVE_SECTOR_BYTES - 1) / DRIVE_SECTOR_BYTES;
      // Clips the gap to the range asked for; an empty overlap adds no run.
      const uint64_t x = std::max(sector, a), y = std::min(end, b);
      if (x < y) runs.push_back({x, y - x});
    }
    return runs;
  }

  std::string describe() const override {
    return "split raw image " + path_ + ", " + std::to_string(pieces_.size()) +
           (pieces_.size() == 1 ? " piece" : " pieces") + (truncated_ ? " (truncated)" : "") + ", read-only";
  }

  drive_facts facts() const override {
    drive_facts f;
    f.kind = "split raw image";
    f.path = path_;
    for (const piece& p : pieces_) f.pieces.push_back(p.path);
    return f;
  }

 private:
  bool read_piece(size_t index, uint64_t within, uint64_t length, uint8_t* out) {
    piece& p = pieces_[index];
    // Checked before opening, so a read into the missing part costs no descriptor. It also refuses
    // a range that only partly lies past the end.
    if (within + length > p.bytes) {  // beyond the end of a truncated piece
      errno = EIO;
      return false;
    }
    if (p.fd < 0 && !open_piece(index)) return false;
    while (length > 0) {
      // pread takes its own offset, so a piece that stays open needs no seek between reads. It may
      // return less than asked, hence the loop.
      ssize_t moved = ::pread(p.fd, out, length, static_cast<off_t>(within));
      if (moved < 0 && errno == EINTR) continue;
      if (moved < 0) return false;
      if (moved == 0) {  // the piece shrank since it was opened
        errno = EIO;
        return false;
      }
      out += moved;
      within += static_cast<uint64_t>(moved);
      length -= static_cast<uint64_t>(moved);
    }
    return true;
  }

  bool open_piece(size_t index) {
    // Makes room by closing the piece opened longest ago, even if it was used recently. The piece
    // being opened cannot be the victim, since only open pieces are queued.
    if (open_order_.size() >= MAX_OPEN_PIECES) {
      piece& oldest = pieces_[open_order_.front()];
      ::close(oldest.fd);
      oldest.fd = -1;
      open_order_.pop_front();
    }
    pieces_[index].fd = ::open(pieces_[index].path.c_str(), O_RDONLY | O_CLOEXEC);
    if (pieces_[index].fd < 0) return false;
    // Queued only after a successful open, so open_order_ holds exactly the pieces with a valid
    // fd; closing from the front relies on that.
    open_order_.push_back(index);
    return true;
  }

  std::string path_;
  std::vector<piece> pieces_;
  uint64_t piece_bytes_;
  uint64_t sectors_ = 0;
  bool truncated_ = false;
  std::mutex lock_;
  std::deque<size_t> open_order_;
};

bool regular_file(const std::string& path, uint64_t* bytes) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts as a piece.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *bytes = static_cast<uint64_t>(st.st_size);
  return true;
}

// The highest piece number in the folder of the image, so that a gap in the
// numbering is found: pieces after a missing one would be silently lost.
uint64_t highest_piece_number(const split_raw_name& first) {
  const size_t slash = first.stem.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : first.stem.substr(0, slash + 1);
  const std::string prefix = first.stem.substr(slash == std::string::npos ? 0 : slash + 1);
  uint64_t highest = first.number;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return highest;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // The length must match exactly, so with three-digit numbers a name ending in .0004 is not
    // taken for a piece of this image.
    if (name.size() != prefix.size() + first.width || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    highest = std::max<uint64_t>(highest, std::stoull(digits));
  }
  ::closedir(dir);
  return highest;
}
}  // namespace

std::unique_ptr<drive> open_split_raw_drive(const std::string& path, std::string* error) {
  split_raw_name first;
  if (!parse_first_split_piece(path, &first)) {
    *error = "not the first piece of a split raw image";
    return nullptr;
  }
  std::vector<piece> pieces;
  for (uint64_t n = first.number;; ++n) {
    piece p{split_piece_name(first, n), 0, -1};
    // The first name that is not a regular file ends the list. Whether that is the true end or a
    // gap is decided below.
    if (!regular_file(p.path, &p.bytes)) break;
    if (::access(p.path.c_str(), R_OK) != 0) {
      *error = "cannot read piece " + p.path + ": " + std::strerror(errno);
      return nullptr;
    }
    pieces.push_back(std::move(p));
  }
  if (pieces.empty()) {
    *error = std::strerror(ENOENT);
    return nullptr;
  }
  const uint64_t after_last = first.number + pieces.size();
  // With pieces 1, 2 and 4 the loop stops after two, so after_last is 3. The highest number found
  // is 4, and the open fails naming piece 3.
  if (highest_piece_number(first) >= after_last) {
    *error = "piece " + split_piece_name(first, after_last) + " is missing";
    return nullptr;
  }
  uint64_t piece_bytes = 0;
  // The largest piece sets the common size, so a truncated first piece does not shift the offsets
  // of those behind it.
  for (const piece& p : pieces) piece_bytes = std::max(piece_bytes, p.bytes);
  return std::make_unique<split_raw_drive>(path, std::move(pieces), piece_bytes);
}
