// What backs each disk the disk library finds, for the programs' disk lists
// (reclift-cli disks --verbose, reclift-mount's start line). Part of the
// static library sektal_info, not of libsektal.so: it runs a discovery of its
// own over the same drive list with the same settings as ide_init.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct disk_backing {
  uint64_t sectors = 0;
  std::string description;  // e.g. "EWF image /cases/a.E01, 3 segments, read-only, writes kept in memory"
};

struct drive_report {
  std::vector<disk_backing> disks;  // by disk number
  std::string problem;  // the drive that ended discovery and why, "" when none did
};

drive_report describe_drives();
