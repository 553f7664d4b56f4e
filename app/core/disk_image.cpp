/*
 * Copies a disk into an image file in the order of the plan's passes, keeping a rescue map and
 * hashing the result. make_disk_image opens the imager, which loads an earlier map, then sends
 * each range of each pass through read_range and ends with finish. The map is the shared state:
 * only untried bytes are read, and read_chunk marks them finished or bad, so a range named by two
 * passes is read once. Reads jump about the disk while the hashes need stream order, so a frontier
 * follows behind and catches up from the image file.
 */
#include "core/disk_image.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "common/le.h"
#include "core/image_file.h"
#include "core/replace_file.h"
#include "sektal.h"

namespace {
constexpr uint64_t SECTOR = 512;
constexpr uint64_t CHUNK_BYTES = 1 << 20;  // one read of the disk library
constexpr double MAP_EVERY_SECONDS = 2.0;
constexpr double PROGRESS_EVERY_SECONDS = 1.0;

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) {
  return std::chrono::duration<double>(clock_type::now() - t).count();
}

// The run's state: the map, the image file, the hashes' frontier.
class imager {
 public:
  imager(const image_request& request, const image_progress_fn& progress, uint64_t disk_bytes)
      : request_(request), progress_(progress), map_(disk_bytes), buffer_(new uint8_t[CHUNK_BYTES]) {}

  // Must succeed before any other call. An existing map means a resumed run: it has to parse and
  // to cover exactly the size of this disk, else nothing is opened. Without one, map_ stays as the
  // constructor made it.
  bool open(std::string* error, uint64_t* resumed) {
    std::string why;
    struct stat st {};
    if (::stat(request_.map_path.c_str(), &st) == 0) {
      rescue_map earlier;
      if (!read_rescue_map(request_.map_path, &earlier, error)) return false;
      if (earlier.size() != map_.size()) {
        *error = request_.map_path + " maps " + std::to_string(earlier.size()) + " bytes, the disk has " +
                 std::to_string(map_.size()) + ": the map is of another disk";
        return false;
      }
      map_ = std::move(earlier);
    }
    *resumed = map_.bytes_with(rescue_status::finished);
    // True as soon as a single byte of the map is no longer untried, bad bytes included.
    const bool keep = map_.bytes_with(rescue_status::untried) != map_.size();
    if (!file_.open(request_.out_path, map_.size(), request_.segment_bytes, keep, error)) return false;
    started_ = last_map_ = last_progress_ = clock_type::now();
    // Saving at once makes a map path that cannot be written fail here, before the first sector is
    // read.
    return save_map(0, 1, error);
  }

  // Reads the not yet finished, not bad bytes of a range, chunk by chunk.
  bool read_range(const byte_run& range, int pass, std::string* error) {
    for (const byte_run& todo : map_.with_status(range.pos, range.size, rescue_status::untried)) {
      for (uint64_t pos = todo.pos; pos < todo.pos + todo.size;) {
        // A run of 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB; buffer_ holds no more than one
        // such chunk.
        const uint64_t n = std::min(CHUNK_BYTES, todo.pos + todo.size - pos);
        if (!read_chunk(pos, n, error)) return false;
        pos += n;
        done_ += n;
        if (!tick(pos, pass, error)) return false;
      }
    }
    return true;
  }

  // The last bytes of the hashes, the final map.
  bool finish(image_result* out, std::string* error) {
    // The frontier has to reach the end of the disk before hasher_.finish, or the hashes would
    // cover only the part before the first gap.
    if (!advance_frontier(true, error)) return false;
    out->hashes = hasher_.finish();
    out->unreadable = map_.with_status(0, map_.size(), rescue_status::bad);
    if (!file_.sync()) {
      *error = "cannot write " + request_.out_path + ": " + std::strerror(errno);
      return false;
    }
    return save_map(map_.size(), IMAGE_PASSES, error);
  }

  // Counts what the map leaves to do at the moment of the call, so it is asked after open and
  // before the first read.
  uint64_t total_to_read() const { return map_.bytes_with(rescue_status::untried); }
  void set_total(uint64_t total) { total_ = total; }
  uint64_t done() const { return done_; }

 private:
  bool read_chunk(uint64_t pos, uint64_t n, std::string* error) {
    const uint64_t sector = pos / SECTOR;
    const auto count = static_cast<unsigned>(n / SECTOR);
    const int bad = ide_read64_salvage(static_cast<unsigned>(request_.disk), count, sector, buffer_.get());
    // Negative means the call failed as a whole; a positive value counts unreadable sectors, and
    // the chunk is still written and mapped.
    if (bad < 0) {
      *error = "the disk library refused to read sectors " + std::to_string(sector) + "+" +
               std::to_string(count);
      return false;
    }
    if (!file_.write(buffer_.get(), n, pos)) {
      *error = "cannot write " + file_.name_at(pos) + ": " + std::strerror(errno);
      return false;
    }
    // The whole chunk becomes finished first and the bad ranges are then laid over it; the other
    // way round this line would wipe them out.
    map_.set(pos, n, rescue_status::finished);
    if (bad > 0) {
      sektal_range ranges[64];
      const int found = ide_unreadable(static_cast<unsigned>(request_.disk), sector, count, ranges, 64);
      if (found > 64 || found < 0) {
        map_.set(pos, n, rescue_status::bad);  // too scattered to list: the chunk counts as bad
      } else {
        // The ranges carry sector numbers of the disk, not of the chunk: first 1000 with count 2
        // marks 1024 bytes from byte 512000 as bad.
        for (int i = 0; i < found; ++i)
          map_.set(ranges[i].first * SECTOR, ranges[i].count * SECTOR, rescue_status::bad);
      }
      // Three bad sectors add 1536 bytes. Bad bytes known from an earlier run's map are not in
      // this figure.
      bad_ += static_cast<uint64_t>(bad) * SECTOR;
    }
    // In stream order, the chunk goes to the hashes straight from memory.
    if (pos == frontier_ && bad == 0) {
      if (!feed_in_order(static_cast<size_t>(n), error)) return false;
      frontier_ += n;
    }
    // This may overwrite buffer_, so the chunk must have been written and hashed before. It also
    // picks up chunks read earlier that now adjoin the frontier.
    return advance_frontier(false, error);
  }

  // The next bytes of the stream, in buffer_, to the hashes and the sink.
  bool feed_in_order(size_t n, std::string* error) {
    hasher_.feed(buffer_.get(), n);
    return !request_.in_order || request_.in_order(buffer_.get(), n, error);
  }

  // Feeds the finished bytes from the frontier on, read back from the
  // image; at the end every byte is final (bad ones are zeros there).
  bool advance_frontier(bool at_end, std::string* error) {
    while (frontier_ < map_.size()) {
      const rescue_status s = map_.at(frontier_);
      // Before the end, the frontier waits at the first byte that is untried or bad. If sector 10
      // is bad, it stops at byte 5120 and everything behind it is hashed in finish.
      if (!at_end && s != rescue_status::finished) return true;
      const uint64_t end = at_end ? map_.size() : map_.run_end(frontier_);
      while (frontier_ < end) {
        const uint64_t n = std::min(CHUNK_BYTES, end - frontier_);
        if (!file_.read(buffer_.get(), static_cast<size_t>(n), frontier_))
          std::memset(buffer_.get(), 0, static_cast<size_t>(n));
        if (!feed_in_order(static_cast<size_t>(n), error)) return false;
        frontier_ += n;
      }
    }
    return true;
  }

  // Called between chunks, so the intervals are minimums: one slow read delays both the progress
  // report and the map.
  bool tick(uint64_t pos, int pass, std::string* error) {
    if (progress_ && seconds_since(last_progress_) >= PROGRESS_EVERY_SECONDS) {
      last_progress_ = clock_type::now();
      image_progress p;
      p.pass = pass;
      p.done_bytes = done_;
      p.total_bytes = total_;
      p.bad_bytes = bad_;
      // The speed is the average since open, over this run's bytes only. With 40 of 100 MB done in
      // 20 seconds it is 2 MB/s, and 30 seconds are left. The min keeps the unsigned subtraction
      // from wrapping should done_ pass total_.
      const double elapsed = seconds_since(started_);
      p.bytes_per_second = elapsed > 0 ? static_cast<double>(done_) / elapsed : 0;
      p.seconds_left = p.bytes_per_second > 0
                           ? static_cast<double>(total_ - std::min(total_, done_)) / p.bytes_per_second
                           : 0;
      progress_(p);
    }
    // A killed run loses only the map changes since the last save; those chunks are still untried
    // in the saved map and are read again.
    if (seconds_since(last_map_) < MAP_EVERY_SECONDS) return true;
    return save_map(pos, pass, error);
  }

  // The image's bytes reach its file before the map says they are there.
  bool save_map(uint64_t pos, int pass, std::string* error) {
    last_map_ = clock_type::now();
    if (!file_.sync()) {
      *error = "cannot write " + request_.out_path + ": " + std::strerror(errno);
      return false;
    }
    return replace_file(request_.map_path, map_.text(request_.command_line, pos, pass), error);
  }

  // Both are references to the caller's objects, which must outlive the imager.
  const image_request& request_;
  const image_progress_fn& progress_;
  rescue_map map_;
  std::unique_ptr<uint8_t[]> buffer_;
  triple_hasher hasher_;
  image_file file_;
  // Starts at 0 in a resumed run too: the hash state is not saved, so bytes finished earlier are
  // read back from the image and hashed again.
  uint64_t frontier_ = 0;  // bytes hashed so far
  uint64_t done_ = 0, total_ = 0, bad_ = 0;
  clock_type::time_point started_, last_map_, last_progress_;
};
}  // namespace

// The table holds an 8-byte sector count per disk, for 32 disks. Disk 2 is read at CAPACITY + 16,
// and a count of 2048 gives 1048576 bytes.
uint64_t disk_image_bytes(int disk) {
  if (disk < 0 || disk >= 32) return 0;
  uint8_t table[SEKTAL_DISK_TABLE_SIZE]{};
  ide_getinfo64(table);
  return get_u64(table, disk_table::CAPACITY + 8 * static_cast<size_t>(disk)) * SECTOR;
}

bool make_disk_image(const image_request& request, const image_progress_fn& progress, image_result* out,
                     std::string* error) {
  const uint64_t sectors = disk_image_bytes(request.disk) / SECTOR;
  if (sectors == 0) {
    *error = "no such disk";
    return false;
  }
  const image_plan plan = plan_disk_image(request.disk, sectors * SECTOR, request.first, request.all);
  imager run(request, progress, sectors * SECTOR);
  if (!run.open(error, &out->resumed_bytes)) return false;
  // After open, so that a resumed run's total leaves out what the earlier map already settles.
  run.set_total(run.total_to_read());
  for (int pass = 0; pass < IMAGE_PASSES; ++pass) {
    for (const byte_run& range : plan.passes[pass])
      if (!run.read_range(range, pass + 1, error)) return false;
    // A running total, not the pass's own share: passes that read 10 and 30 bytes store 10 and 40.
    out->pass_done_at[pass] = run.done();
  }
  return run.finish(out, error);
}

std::string image_hashes_text(const std::string& image_name, const image_result& result) {
  std::string text = "# " + image_name + ": hashes of the whole image; unreadable sectors count as zeros\n";
  text += "MD5 " + result.hashes.md5 + "\nSHA1 " + result.hashes.sha1 + "\nSHA256 " + result.hashes.sha256 +
          "\n";
  text += "bytes " + std::to_string(result.hashes.bytes) + "\n";
  if (result.unreadable.empty()) return text + "unreadable none\n";
  for (const byte_run& r : result.unreadable) {
    char line[80];
    // Both ends are inclusive: 512 bytes from position 1024 give "unreadable 1024-1535".
    std::snprintf(line, sizeof line, "unreadable %" PRIu64 "-%" PRIu64 "\n", r.pos, r.pos + r.size - 1);
    text += line;
  }
  return text;
}
