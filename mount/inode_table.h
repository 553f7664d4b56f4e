// The inode numbers the kernel knows the tree's paths by: 1 is the root, and
// a path keeps its number for the life of the mount (the tree never changes,
// so numbers are never taken back). Safe to use from several threads.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class inode_table {
 public:
  static constexpr uint64_t ROOT = 1;
  inode_table();
  // The path's number, given it now when it has none.
  uint64_t number_of(const std::string& path);
  // False for a number never given out.
  bool path_of(uint64_t number, std::string* path) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;  // by number - 1
  std::unordered_map<std::string, uint64_t> numbers_;
};

// "/" joined with a name, or parent + "/" + name.
std::string child_path(const std::string& parent, const std::string& name);
// The folder holding path ("/" for the root itself).
std::string parent_path(const std::string& path);
