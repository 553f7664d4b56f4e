// What the disk library knows of the drives of its last discovery, for the
// hosts: what backs each disk, the drives it skipped and why, the sectors
// found unreadable so far, and a whole-disk read for hashing evidence. The
// answers come from the very drives that ide_init opened, so disk n is the
// disk that was read.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sektal.h"

constexpr uint32_t DRIVE_SECTOR_BYTES = 512;

inline bool operator==(const sektal_range& a, const sektal_range& b) {
  return a.first == b.first && a.count == b.count;
}

// What backs a drive, for an examiner's report.
struct drive_facts {
  std::string kind;  // "block device", "image file", "EWF image", "split raw image"
  std::string path;
  std::vector<std::string> pieces;      // segment files of an EWF or split raw image
  std::string stored_md5, stored_sha1;  // hex; the hashes an EWF image carries, "" when none
  // What an EWF image's header says of its acquisition (case number,
  // evidence number, examiner, acquisition date, notes, description), in
  // that order, as (name, value); only the values it holds.
  std::vector<std::pair<std::string, std::string>> acquisition;
  bool read_only = true;
  bool writes_in_memory = false;  // read-only through the in-memory overlay
};

struct disk_backing {
  uint64_t sectors = 0;
  std::string description;  // e.g. "EWF image /cases/a.E01, 3 segments, read-only, writes kept in memory"
  drive_facts facts;
  std::vector<sektal_range> unreadable;  // sectors found unreadable so far, in order
};

// A drive of the list that was not examined, and why.
struct drive_skipped {
  int number = 0;  // physical drive number (place in the drive list)
  std::string path;
  std::string reason;  // e.g. "Permission denied", "sector 0 cannot be read: Input/output error"
  bool named = false;  // the user named it (--drive, SEKTAL_DRIVES)
  bool no_permission = false;
};

struct drive_report {
  std::vector<disk_backing> disks;     // by disk number
  std::vector<drive_skipped> skipped;  // in drive-list order
  std::vector<std::string> foreign;    // drives read that are not ZIZO disks
};

// The report of the last ide_init (empty before the first).
SEKTAL_API void ide_describe_drives(drive_report* report);
// Reads every sector of disk n as stored (never the writes kept in memory),
// through the read policy, handing chunk the bytes in order; unreadable
// sectors are zero-filled and counted in *unreadable. chunk returns 0 to
// stop. 0, or -1 for no such disk.
SEKTAL_API int ide_read_whole_disk(unsigned int disk,
                                   int (*chunk)(void* context, const uint8_t* bytes, size_t size),
                                   void* context, uint64_t* unreadable);

drive_report describe_drives();

// ide_read_whole_disk: false with *error set when sectors stayed unreadable
// (they reach chunk as zeros) or there is no such disk.
bool read_whole_disk(int disk, const std::function<bool(const uint8_t*, size_t)>& chunk, std::string* error);
// "drive 1 (/x.img): No such file or directory"
std::string skipped_line(const drive_skipped& s);
// A named drive could not be examined.
bool named_drive_missing(const drive_report& report);
// When no ZIZO disk was found and drives were refused for lack of
// permission: what to do about it; "" otherwise.
std::string permission_hint(const drive_report& report);
