// What the mounted tree is made of: the partitions, their day and recording
// listings, work-directory records and recording streams. The real source
// is the path adapter (core_source.h); tests use an in-memory one.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapt/work_dir_layout.h"  // WORK_DIR_BYTES

struct partition_id {
  int disk;  // 0-based; the folder letter is 'a' + disk
  int part;
};

struct listed_recording {
  std::string name;
  int64_t start;  // calendar seconds
  uint64_t size;  // bytes, as the listing gives them
};

// A recording the file system no longer lists, found by the recover scan.
struct recovered_listing {
  std::string day;  // "YYYY-MM-DD" of its start
  int channel;      // 1-based folder
  std::string name;
  int64_t start;  // calendar seconds
  uint64_t size;
};

// Bytes of a stream stored as they are in an open file: length bytes at
// offset of descriptor fd.
struct file_piece {
  int fd;
  uint64_t offset;
  size_t length;
};

// What a recording is, as its extended attributes give it: "ok",
// "suspect" or "partial" (some of its sectors are known to be unreadable),
// why, and the byte ranges that cannot be read ("first-last ...").
struct stream_state {
  std::string state = "ok";
  std::string reason;
  std::string holes;
};

// An open recording stream; destroying it closes the stream.
class source_stream {
 public:
  virtual ~source_stream() = default;
  virtual stream_state state() { return {}; }
  // Bytes the stream delivers from its start.
  virtual uint64_t length() const = 0;
  // Reads up to n bytes at offset; the bytes read, or -1 on a failure.
  virtual ssize_t read(uint64_t offset, void* buffer, size_t n) = 0;
  // The pieces of files that hold exactly the n bytes at offset, in order,
  // so that a host can move them without copying; false when they are not
  // all stored that way (read them with read).
  virtual bool locate(uint64_t offset, size_t n, std::vector<file_piece>* pieces) {
    (void)offset, (void)n, (void)pieces;
    return false;
  }
};

class tree_source {
 public:
  virtual ~tree_source() = default;
  virtual std::vector<partition_id> partitions() = 0;
  // Day names ("YYYY-MM-DD") of a partition, in listing order.
  virtual std::vector<std::string> days(partition_id p) = 0;
  // Recordings of a channel folder (1-based) on a day.
  virtual std::vector<listed_recording> recordings(partition_id p, const std::string& day, int channel) = 0;
  // Highest channel folder number a listing accepts.
  virtual int max_channel() const = 0;
  // The partition's work-directory record; false when it cannot be read.
  virtual bool work_dir(partition_id p, uint8_t record[WORK_DIR_BYTES]) = 0;
  // A recording's stream by its path under the partition folder
  // ("<day>/<CCC>/<name>"); nullptr when it does not open.
  virtual std::unique_ptr<source_stream> open(partition_id p, const std::string& relative_path) = 0;
  // The recordings a partition holds that no listing shows, in start-time
  // order; a source without a recover scan has none.
  virtual std::vector<recovered_listing> recovered(partition_id) { return {}; }
  // The stream of one of them; nullptr when it does not open.
  virtual std::unique_ptr<source_stream> open_recovered(partition_id, const recovered_listing&) {
    return nullptr;
  }
};
