// The hosts' side of the drive report: C++ calls over the library's exports
// and the lines the hosts print from a report.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drive_info.h"

drive_report describe_drives() {
  drive_report report;
  ide_describe_drives(&report);
  return report;
}

bool read_whole_disk(int disk, const std::function<bool(const uint8_t*, size_t)>& chunk, std::string* error) {
  uint64_t unreadable = 0;
  auto call = [](void* context, const uint8_t* bytes, size_t size) {
    return (*static_cast<const std::function<bool(const uint8_t*, size_t)>*>(context))(bytes, size) ? 1 : 0;
  };
  if (disk < 0 || ide_read_whole_disk(static_cast<unsigned>(disk), call,
                                      const_cast<std::function<bool(const uint8_t*, size_t)>*>(&chunk),
                                      &unreadable) != 0) {
    *error = "no disk " + std::to_string(disk + 1);
    return false;
  }
  if (unreadable == 0) return true;
  sektal_range first{};
  ide_unreadable(static_cast<unsigned>(disk), 0, UINT64_MAX, &first, 1);
  *error = std::to_string(unreadable) + (unreadable == 1 ? " sector" : " sectors") +
           " cannot be read (the first at sector " + std::to_string(first.first) + "): " + std::strerror(EIO);
  return false;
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
