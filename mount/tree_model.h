// The read-only folder tree a mount shows, independent of FUSE:
//   /ide<letter><part>/DVRWorkDirectory
//   /ide<letter><part>/<YYYY-MM-DD>/<CCC>/<recording name>
//   /ide<letter><part>/recovered/<YYYY-MM-DD>/<CCC>/<recovered recording>
//     (the recordings no listing shows; empty when there are none)
// Paths resolve to nodes; listings are cached for the life of the model
// (a read-only mount sees a disk that does not change); open files are
// numbered handles, each holding its own stream. Errors are -errno values.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tree_source.h"

enum class node_kind {
  root,
  partition,
  work_dir,
  day,
  channel,
  recording,
  recovered,
  recovered_day,
  recovered_channel,
  recovered_recording,
};

// Files: the work-directory record and the recordings, listed or recovered.
inline bool node_is_file(node_kind k) {
  return k == node_kind::work_dir || k == node_kind::recording || k == node_kind::recovered_recording;
}

struct tree_node {
  node_kind kind;
  uint64_t size;  // files only
  int64_t mtime;  // calendar seconds
};

class tree_model {
 public:
  // mount_time dates the folders and files that carry no time of their own.
  tree_model(tree_source& source, int64_t mount_time);
  ~tree_model();
  tree_model(const tree_model&) = delete;
  tree_model& operator=(const tree_model&) = delete;

  // 0, or -ENOENT.
  int lookup(const std::string& path, tree_node* out);
  // Names in a folder; -ENOENT, or -ENOTDIR for a file.
  int list(const std::string& path, std::vector<std::string>* names);
  // The same with the node of each name, as lookup gives it.
  int list_nodes(const std::string& path, std::vector<std::string>* names, std::vector<tree_node>* nodes);
  // Opens a file for reading: a handle, or -EROFS (any write access),
  // -ENOENT, -EISDIR, -EIO (listed but the stream does not open).
  int open(const std::string& path, bool for_writing, uint64_t* handle);
  // Bytes read at offset (short only at the end), or -EBADF, -EIO.
  ssize_t read(uint64_t handle, uint64_t offset, void* buffer, size_t n);
  // Where the bytes a read at offset would give are stored in files: their
  // count (short only at the end) with the pieces that hold them, or
  // -EBADF, or -ENOTSUP when they are not all stored that way (read them).
  ssize_t locate(uint64_t handle, uint64_t offset, size_t n, std::vector<file_piece>* pieces);
  void release(uint64_t handle);
  // A recording's extended attribute (user.reclift.state, .reason, .holes):
  // 0 with its value, -ENODATA for another name or a file that is no
  // recording, -ENOENT, -EIO (the stream does not open).
  int attribute(const std::string& path, const std::string& name, std::string* value);
  // The names attribute answers for a recording's path; none for others.
  std::vector<std::string> attribute_names(const std::string& path);
  // Closes every open stream (unmount).
  void close_all();
  size_t open_handles();

 private:
  struct open_file;
  struct resolved;
  std::shared_ptr<open_file> file_of(uint64_t handle);
  std::optional<resolved> resolve(const std::string& path);
  int list_locked(const std::string& path, std::vector<std::string>* names, std::vector<tree_node>* nodes);
  const std::vector<std::string>& days_of(const std::string& partition_name);
  const std::vector<int>& channels_of(const std::string& partition_name, const std::string& day);
  const std::vector<listed_recording>& recordings_of(const std::string& partition_name,
                                                     const std::string& day, int channel);
  const std::vector<uint8_t>& work_dir_of(const std::string& partition_name);
  const std::vector<recovered_listing>& recovered_of(const std::string& partition_name);
  std::optional<resolved> resolve_recovered(const std::vector<std::string>& parts, resolved r);
  int64_t day_time(const std::string& day) const;

  tree_source& source_;
  const int64_t mount_time_;
  std::mutex mutex_;  // caches and the handle table
  std::map<std::string, partition_id> partitions_;
  std::map<std::string, std::vector<std::string>> days_;
  std::map<std::string, std::vector<int>> channels_;
  std::map<std::string, std::vector<listed_recording>> recordings_;
  std::map<std::string, std::vector<uint8_t>> work_dirs_;  // empty when unreadable
  std::map<std::string, std::vector<recovered_listing>> recovered_;
  std::map<uint64_t, std::shared_ptr<open_file>> handles_;
  uint64_t next_handle_ = 1;
};

// "ide" + letter + partition number.
std::string partition_folder_name(partition_id p);
// "%03d".
std::string channel_folder_name(int channel);
