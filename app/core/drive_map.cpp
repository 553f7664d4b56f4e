/*
 * Turns the unread byte ranges of a rescue map into sector marks on one drive, set only once drive
 * and map have both been read.
 */
#include "core/drive_map.h"

#include <sys/stat.h>

#include "core/rescue_map.h"
#include "sektal.h"

namespace {
constexpr uint64_t SECTOR = 512;

// Every sector a byte run touches.
void mark(const std::string& drive_path, const byte_run& r) {
  const uint64_t first = r.pos / SECTOR;
  // Rounded up while first rounds down: 100 bytes at 1000 touch sectors 1 and 2, so end is 3.
  const uint64_t end = (r.pos + r.size + SECTOR - 1) / SECTOR;
  ide_mark_unreadable(drive_path.c_str(), first, end - first);
}
}  // namespace

bool apply_drive_map(const std::string& drive_path, const std::string& map_path, std::string* error) {
  struct stat st {};
  // stat follows links, so a symbolic link to an image counts as a regular file below.
  if (::stat(drive_path.c_str(), &st) != 0) {
    *error = "--map " + map_path + ": no drive " + drive_path;
    return false;
  }
  rescue_map map;
  if (!read_rescue_map(map_path, &map, error)) {
    *error = "--map: " + *error;
    return false;
  }
  const bool image_of_the_run = S_ISREG(st.st_mode);
  if (image_of_the_run) {
    for (const byte_run& r : map.not_finished(0, map.size())) mark(drive_path, r);
  } else {
    // A device can still be asked for sectors the run never reached, so only the bad ones are
    // marked.
    for (const byte_run& r : map.with_status(0, map.size(), rescue_status::bad)) mark(drive_path, r);
  }
  return true;
}
