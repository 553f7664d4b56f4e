#include "drive_env.h"

#include "core/disk_access.h"
#include "sektal.h"

drive_env::drive_env(const std::vector<std::string>& paths, bool read_only) {
  // No drive at all would be the machine's own block devices.
  choose_drives(paths.empty() ? std::vector<std::string>{"/nonexistent/no-drive"} : paths);
  choose_read_only(read_only);
  rediscover();
}

drive_env::~drive_env() {
  ide_close();
  forget_disk_choices();
}

int drive_env::rediscover() {
  disk_count_ = open_drives();
  return disk_count_;
}
