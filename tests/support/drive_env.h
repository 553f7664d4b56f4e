// Points the disk library at a list of image files for the lifetime of the
// object: chooses them (and read-only) as a host would, runs ide_close and
// ide_init; the destructor closes the drives and forgets the choices.
#pragma once
#include <string>
#include <vector>

class drive_env {
 public:
  explicit drive_env(const std::vector<std::string>& paths, bool read_only = false);
  ~drive_env();
  drive_env(const drive_env&) = delete;
  drive_env& operator=(const drive_env&) = delete;
  int disk_count() const { return disk_count_; }
  // Rediscovers with the same choices (ide_close, ide_init).
  int rediscover();

 private:
  int disk_count_ = 0;
};
