// What backs each disk the disk library finds, for the programs' disk lists
// (reclift-cli disks --verbose, reclift-mount's start line). Part of the
// static library sektal_info, not of libsektal.so: it runs a discovery of its
// own over the same drive list with the same settings as ide_init.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drive.h"

struct disk_backing {
  uint64_t sectors = 0;
  std::string description;  // e.g. "EWF image /cases/a.E01, 3 segments, read-only, writes kept in memory"
  drive_facts facts;
};

// A drive of the list that was not examined, and why.
struct drive_skipped {
  int number = 0;  // physical drive number (place in the drive list)
  std::string path;
  std::string reason;
  bool named = false;  // the user named it (--drive, SEKTAL_DRIVES)
  bool no_permission = false;
};

struct drive_report {
  std::vector<disk_backing> disks;     // by disk number
  std::vector<drive_skipped> skipped;  // in drive-list order
  std::vector<std::string> foreign;    // drives read that are not ZIZO disks
};

drive_report describe_drives();

// Reads every sector of disk n, opened afresh (never the writes another
// discovery keeps in memory), handing chunk the bytes in order; chunk
// returns false to stop. False with *error set when a read fails.
bool read_whole_disk(int disk, const std::function<bool(const uint8_t*, size_t)>& chunk, std::string* error);
// "drive 1 (/x.img): No such file or directory"
std::string skipped_line(const drive_skipped& s);
// A named drive could not be examined.
bool named_drive_missing(const drive_report& report);
// When no ZIZO disk was found and drives were refused for lack of
// permission: what to do about it; "" otherwise.
std::string permission_hint(const drive_report& report);
