#include "discovery.h"

#include <cstring>

#include "drive_list.h"
#include "sektal.h"

namespace {
constexpr char SIGNATURE[4] = {'Z', 'I', 'Z', 'O'};  // the fifth byte is not examined

bool carries_signature(drive& d) {
  uint8_t first[DRIVE_SECTOR_BYTES];
  return d.read(0, 1, first) && std::memcmp(first, SIGNATURE, sizeof SIGNATURE) == 0;
}
}  // namespace

discovery discover_drives() {
  discovery found;
  const bool read_only = read_only_mode();
  const std::vector<std::string> paths = drive_list();
  for (size_t p = 0; p < paths.size() && p < SEKTAL_MAX_DISKS; ++p) {
    std::string error;
    std::unique_ptr<drive> d = open_drive(paths[p], read_only, &error);
    if (!d) {
      found.problem = "cannot open drive " + std::to_string(p) + " (" + paths[p] + "): " + error;
      break;
    }
    if (carries_signature(*d)) found.drives.push_back(std::move(d));
  }
  return found;
}
