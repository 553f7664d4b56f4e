/*
 * Keeps paths and numbers in two containers that grow together under mutex_: one finds a path by
 * index, the other a number by path.
 */
#include "inode_table.h"

inode_table::inode_table() {
  paths_.push_back("/");
  numbers_.emplace("/", ROOT);
}

uint64_t inode_table::number_of(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The first path after the root gets 1 + 1 = 2, and index 2 - 1 finds it again.
  auto [it, added] = numbers_.emplace(path, paths_.size() + 1);
  if (added) paths_.push_back(path);
  return it->second;
}

bool inode_table::path_of(uint64_t number, std::string* path) const {
  std::lock_guard<std::mutex> guard(mutex_);
  if (number < ROOT || number > paths_.size()) return false;
  *path = paths_[number - 1];
  return true;
}

std::string child_path(const std::string& parent, const std::string& name) {
  return parent == "/" ? "/" + name : parent + "/" + name;
}

std::string parent_path(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}
