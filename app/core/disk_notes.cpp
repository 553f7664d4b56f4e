/*
 * Asks for the number of notes with index -1 and no buffer, then fetches each by index and puts
 * the 1-based disk number before it.
 */
#include "core/disk_notes.h"

#include "qv_host.h"

std::vector<std::string> unreadable_area_notes(int disk, int part) {
  std::vector<std::string> notes;
  const int count = qv_unreadable_system_notes(disk, part, -1, nullptr, 0);
  for (int i = 0; i < count; ++i) {
    char text[256] = "";
    qv_unreadable_system_notes(disk, part, i, text, sizeof text);
    notes.push_back("Disk" + std::to_string(disk + 1) + ": " + text);
  }
  return notes;
}
