// Discovery of ZIZO disks among the drives of the drive list.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "drive.h"

struct discovery {
  std::vector<std::unique_ptr<drive>> drives;  // disk n is drives[n]
  std::vector<drive_skipped> skipped;          // in drive-list order
  std::vector<std::string> foreign;            // read, but without the ZIZO signature
};

// Opens drive p = 0, 1, ... of paths (at most 32) and keeps those whose
// first sector begins with "ZIZO"; a drive that cannot be opened or whose
// first sector cannot be read is skipped and discovery goes on. named: the
// user listed the paths.
discovery discover_drives(const std::vector<std::string>& paths, bool named, const drive_settings& settings);
