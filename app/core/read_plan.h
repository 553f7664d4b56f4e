// Where the bytes of the recordings a download copies lie on their drive,
// and the order one reader of that drive takes them in: ascending on the
// disk, so that a spinning disk streams instead of jumping over the
// clusters of the channels recorded at the same time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "core/adapter_io.h"

// Reads hand over whole blocks of this many bytes of a recording's stream,
// counted from its first byte, as the one-block-at-a-time copy reads them.
constexpr uint64_t PLAN_BLOCK_BYTES = 1 << 20;

// A stretch of a recording's stream that lies unchanged in a file.
struct stream_piece {
  uint64_t sector;  // its first disk sector: the order of reading
  int fd;           // owned by the disk library
  uint64_t offset;  // byte offset in fd
  uint64_t length;  // bytes, a whole number of sectors
};

// How one recording is read.
struct entry_plan {
  bool direct = false;  // every byte lies in pieces, in stream order
  std::vector<stream_piece> pieces;
  // Where the recording begins on its disk, as far as it could be mapped;
  // 0 when not known. A recording read through the core is read whole at
  // this place of the order.
  uint64_t first_sector = 0;
};

// Maps the rest of an open recording stream (moving it to its end). Not
// direct when a piece is not stored as it is in a file (an EWF or split
// image, sectors changed in memory), the chain cannot be mapped to the end
// (a damaged chain reads through the core, which reports it), or io cannot
// map at all.
entry_plan map_stream(const adapter_io& io, file_rec* stream);

// One read of a reader: len bytes of a piece, within one block.
struct read_step {
  size_t entry = 0;    // index of the recording's plan
  bool whole = false;  // read the whole recording through the core
  int fd = -1;
  uint64_t offset = 0;  // in fd
  uint64_t length = 0;
  uint64_t stream_pos = 0;  // bytes of the stream before this read
  bool last = false;        // the recording's last read
};

// The order of the reads of the recordings of one drive. Of the recordings
// it may take, it takes the one whose next byte lies lowest on the disk,
// so that each recording's bytes come in stream order and the drive is
// read in ascending order wherever the recordings themselves are. A
// recording that cannot take more now (its hasher is behind) is passed
// over until it can; at most max_open recordings are started and not
// finished at a time.
class read_schedule {
 public:
  read_schedule(const std::vector<entry_plan>& plans, size_t max_open);

  enum class next_result { step, wait, done };
  // The next read: of the recording lowest on the disk for which
  // can_take(entry, started) holds, asked in ascending order; step, or wait
  // (none can take now), or done (nothing left).
  next_result next(const std::function<bool(size_t entry, bool started)>& can_take, read_step* out);
  // Stops reading a recording (it failed or is read another way).
  void drop(size_t entry);
  bool started(size_t entry) const { return state_[entry].started; }
  size_t open_count() const { return open_.size(); }

 private:
  struct entry_state {
    size_t piece = 0;
    uint64_t in_piece = 0;  // bytes of the current piece already read
    uint64_t stream_pos = 0;
    bool started = false;
    bool finished = false;
  };
  uint64_t key_of(size_t entry) const;
  read_step take(size_t entry);

  const std::vector<entry_plan>& plans_;
  std::vector<entry_state> state_;
  size_t max_open_;
  // (disk sector of the next byte, entry) of the started and unfinished
  // recordings and of those not started yet.
  std::set<std::pair<uint64_t, size_t>> open_, waiting_;
};
