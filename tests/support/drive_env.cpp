/*
 * Joins the image paths with colons into SEKTAL_DRIVES and has the disk library discover its
 * drives again. The variables must be set before rediscover(), because ide_init runs there; the
 * destructor closes the drives before clearing them.
 */
#include "drive_env.h"

#include <cstdlib>

#include "sektal.h"

drive_env::drive_env(const std::vector<std::string>& paths, bool read_only) {
  std::string list;
  for (const std::string& path : paths) list += (list.empty() ? "" : ":") + path;
  // An empty list would fall back to the machine's own block devices.
  if (list.empty()) list = "/nonexistent/no-drive";
  setenv("SEKTAL_DRIVES", list.c_str(), 1);
  if (read_only) {
    setenv("SEKTAL_READONLY", "1", 1);
  } else {
    unsetenv("SEKTAL_READONLY");
  }
  rediscover();
}

drive_env::~drive_env() {
  ide_close();
  unsetenv("SEKTAL_DRIVES");
  unsetenv("SEKTAL_READONLY");
}

int drive_env::rediscover() {
  ide_close();
  ide_init();
  disk_count_ = ide_getinfo64(nullptr);
  return disk_count_;
}
