// Discovery of ZIZO disks among the drives of the drive list.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "drive.h"

struct discovery {
  std::vector<std::unique_ptr<drive>> drives;  // disk n is drives[n]
  std::string problem;  // why the drive that ended discovery could not be opened, "" when none did
};

// Opens drive p = 0, 1, ... of the drive list (at most 32) and keeps those
// whose first sector begins with "ZIZO"; the first drive that cannot be
// opened ends discovery.
discovery discover_drives();
