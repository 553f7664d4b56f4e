/*
 * Sorts a list of drive paths into ZIZO disks, foreign drives and skipped ones. Each path is
 * opened and its first sector read; a failure at either step is recorded with its reason and the
 * loop moves on, so one bad drive does not hide the others.
 */
#include "discovery.h"

#include <cerrno>
#include <cstring>

#include "sektal.h"

namespace {
constexpr char SIGNATURE[4] = {'Z', 'I', 'Z', 'O'};  // the fifth byte is not examined

bool permission_error(int error) { return error == EACCES || error == EPERM; }
}  // namespace

discovery discover_drives(const std::vector<std::string>& paths, bool named, const drive_settings& settings) {
  discovery found;
  for (size_t p = 0; p < paths.size() && p < SEKTAL_MAX_DISKS; ++p) {
    drive_skipped skip;
    skip.number = static_cast<int>(p);
    skip.path = paths[p];
    skip.named = named;
    if (paths[p].empty()) {
      skip.reason = "an empty path names no drive";
      found.skipped.push_back(skip);
      continue;
    }
    // Cleared so that a refusal that sets no errno is not taken for a permission problem left over
    // from an earlier call.
    errno = 0;
    std::string error;
    std::unique_ptr<drive> d = open_drive(paths[p], settings, &error);
    if (!d) {
      skip.no_permission = permission_error(errno);
      skip.reason = error;
      found.skipped.push_back(skip);
      continue;
    }
    // An unreadable first sector is a damaged drive, not a foreign one.
    uint8_t first[DRIVE_SECTOR_BYTES];
    if (!d->read(0, 1, first)) {
      skip.reason = std::string("sector 0 cannot be read: ") + std::strerror(errno);
      found.skipped.push_back(skip);
      continue;
    }
    // Disks are numbered by their place in found.drives, not in paths: if path 0 is foreign and
    // path 1 carries the signature, path 1 becomes disk 0.
    if (std::memcmp(first, SIGNATURE, sizeof SIGNATURE) == 0)
      found.drives.push_back(std::move(d));
    else
      found.foreign.push_back(paths[p]);
  }
  return found;
}
