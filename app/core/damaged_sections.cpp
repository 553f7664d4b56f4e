/*
 * Asks the core about each partition slot of one disk and words each damaged section it reports as
 * a line of text.
 */
#include "core/damaged_sections.h"

#include "qv.h"
#include "qv_host.h"

std::vector<std::string> damaged_section_notes(int disk) {
  std::vector<std::string> notes;
  for (int part = 0; part < PARTITIONS_PER_DISK; ++part) {
    char why[SUSPECT_REASON_BYTES];
    if (qv_damaged_section(disk, part, why, sizeof why) != SUSPECT_FOUND) continue;
    // The disk is shown counted from 1 and the partition from 0, so disk 0 gives "Disk1".
    notes.push_back("Disk" + std::to_string(disk + 1) + " partition " + std::to_string(part) +
                    ": damaged: " + why + "; the search cannot reach its recordings");
  }
  return notes;
}
