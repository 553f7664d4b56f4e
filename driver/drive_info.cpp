/*
 * Builds the disk report and reads whole disks, each time from a fresh discovery over the drive
 * list. No discovery is kept between calls, so a disk number from describe_drives is only an index
 * that read_whole_disk applies to its own new result. The remaining functions work on a finished
 * report alone and open no drive.
 */
#include "drive_info.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "discovery.h"
#include "drive_list.h"

namespace {
discovery discover_listed_drives() {
  drive_settings settings;
  settings.read_only = read_only_mode();
  return discover_drives(drive_list(), drives_named(), settings);
}
}  // namespace

drive_report describe_drives() {
  discovery found = discover_listed_drives();
  drive_report report;
  for (const std::unique_ptr<drive>& d : found.drives)
    report.disks.push_back({d->size_sectors(), d->describe(), d->facts()});
  for (const skipped_drive& s : found.skipped)
    report.skipped.push_back({static_cast<int>(s.index), s.path, s.reason, s.named, s.no_permission});
  // The report takes over the list; found is local and not used afterwards.
  report.foreign = std::move(found.foreign);
  return report;
}

std::string skipped_line(const drive_skipped& s) {
  return "drive " + std::to_string(s.number) + " (" + (s.path.empty() ? "\"\"" : s.path) + "): " + s.reason;
}

bool named_drive_missing(const drive_report& report) {
  return std::any_of(report.skipped.begin(), report.skipped.end(),
                     [](const drive_skipped& s) { return s.named; });
}

std::string permission_hint(const drive_report& report) {
  if (!report.disks.empty()) return "";
  const auto refused = std::count_if(report.skipped.begin(), report.skipped.end(),
                                     [](const drive_skipped& s) { return s.no_permission; });
  // Root is refused for another reason (a medium that is not there, a
  // device that will not open): a hint to run as root would mislead.
  if (refused == 0 || geteuid() == 0) return "";
  return "no ZIZO disk found, and " + std::to_string(refused) +
         " drive(s) could not be opened for lack of permission: run as root (sudo), or join the group that "
         "owns the disks (usually 'disk': sudo usermod -aG disk $USER, then log in again)";
}

bool read_whole_disk(int disk, const std::function<bool(const uint8_t*, size_t)>& chunk, std::string* error) {
  discovery found = discover_listed_drives();
  // disk counts from 0 but the message counts from 1: disk 0 is reported as "disk 1".
  if (disk < 0 || static_cast<size_t>(disk) >= found.drives.size()) {
    *error = "no disk " + std::to_string(disk + 1);
    return false;
  }
  drive& d = *found.drives[disk];
  constexpr uint32_t CHUNK_SECTORS = 2048;
  std::vector<uint8_t> buffer(static_cast<size_t>(CHUNK_SECTORS) * DRIVE_SECTOR_BYTES);
  const uint64_t total = d.size_sectors();
  // The last piece is cut to what is left: 5000 sectors go out as 2048, 2048 and 904. A disk of
  // size 0 never calls chunk and succeeds.
  for (uint64_t sector = 0; sector < total;) {
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(CHUNK_SECTORS, total - sector));
    if (!d.read(sector, count, buffer.data())) {
      *error = "sector " + std::to_string(sector) + " cannot be read: " + std::strerror(errno);
      return false;
    }
    // A caller that stops early is no failure: the result is true and *error stays untouched.
    if (!chunk(buffer.data(), static_cast<size_t>(count) * DRIVE_SECTOR_BYTES)) return true;
    sector += count;
  }
  return true;
}
