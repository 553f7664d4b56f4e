// Discovery of ZIZO disks among the drives of the drive list.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "drive.h"

// A drive of the list that could not be examined.
struct skipped_drive {
  size_t index = 0;  // in the drive list
  std::string path;
  std::string reason;          // e.g. "Permission denied", "sector 0 cannot be read: Input/output error"
  bool named = false;          // listed by the user (SEKTAL_DRIVES), not found by the scan
  bool no_permission = false;  // open() refused for lack of permission
};

struct discovery {
  std::vector<std::unique_ptr<drive>> drives;  // disk n is drives[n]
  std::vector<skipped_drive> skipped;          // in drive-list order
  std::vector<std::string> foreign;            // read, but without the ZIZO signature
};

// Opens drive p = 0, 1, ... of paths (at most 32) and keeps those whose
// first sector begins with "ZIZO"; a drive that cannot be opened or whose
// first sector cannot be read is skipped and discovery goes on. named: the
// user listed the paths.
discovery discover_drives(const std::vector<std::string>& paths, bool named, const drive_settings& settings);
