// reclift-cli status: the program's disk refresh; the core prints its
// start-up lines and status dump on standard output. Then, for every
// partition with recordings whose start time is no date, their count.
#include <cstdio>

#include "common/print.h"
#include "core/disk_refresh.h"
#include "qv.h"
#include "qv_host.h"
#include "sektal.h"
#include "verbs.h"

namespace {
int run_status(const verb_args& args) {
  if (!args.empty()) return usage_error("status takes no arguments");
  fs_set_print_sink(nullptr, nullptr);  // the report is this verb's data
  const disk_refresh_result result = refresh_disks();
  for (int disk = 0; disk < SEKTAL_MAX_DISKS; ++disk) {
    for (int part = 0; part < PARTITIONS_PER_DISK; ++part) {
      const int bad = qv_count_bad_start_times(disk, part);
      if (bad > 0)
        std::printf(
            "partition %d.%d: %d recording(s) whose start time is no date, left out of every listing\n", disk,
            part, bad);
      // System-area sectors that could not be read, each with what it holds.
      const int unreadable = qv_unreadable_system_notes(disk, part, -1, nullptr, 0);
      if (unreadable > 0)
        std::printf("partition %d.%d: %d unreadable system area(s), its listing is not whole\n", disk, part,
                    unreadable);
      for (int i = 0; i < unreadable; ++i) {
        char line[256] = "";
        qv_unreadable_system_notes(disk, part, i, line, sizeof line);
        std::printf("  %s\n", line);
      }
    }
  }
  return result.init_result == QV_OK ? EXIT_OK : EXIT_FAILED;
}

const verb_registration status_verb("status", "refresh the disks and print the start-up and status dump",
                                    run_status);
}  // namespace
