// reclift-cli disks [--verbose]: the ZIZO disks the disk library finds; with
// --verbose also what backs each one, whether it is read-only, and the
// drives that could not be examined.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/le.h"
#include "core/disk_access.h"
#include "core/disk_refresh.h"
#include "core/partition_health.h"
#include "drive_info.h"
#include "core/json_writer.h"
#include "json_text.h"
#include "sektal.h"
#include "qv.h"
#include "verbs.h"
#include "qv_host.h"

namespace {
// Mounts every partition to see whether its header can be right; looking
// never writes, so the drives are opened read-only for it.
void mount_quietly() {
  choose_read_only(true);
  refresh_disks();
}

int run_disks(const verb_args& args) {
  bool verbose = false, json = false;
  for (const std::string& arg : args) {
    if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--json") {
      json = true;
    } else {
      return usage_error("disks takes only --verbose and --json");
    }
  }
  open_drives();
  uint8_t table[SEKTAL_DISK_TABLE_SIZE];
  const int count = ide_getinfo64(table);
  const drive_report report = describe_drives();
  ide_close();
  if (json) {
    // Every disk with what backs it; the drives not examined are on stderr.
    std::vector<std::string> objects;
    for (int i = 0; i < count && i < SEKTAL_MAX_DISKS; ++i) {
      const size_t n = static_cast<size_t>(i);
      objects.push_back(json_object()
                            .number("disk", i)
                            .number("sectors", get_u64(table, disk_table::CAPACITY + 8 * i))
                            .text("backing", n < report.disks.size() ? report.disks[n].description : "(gone)")
                            .done());
    }
    print_json_array(objects);
    return EXIT_OK;
  }
  if (verbose) mount_quietly();
  for (int i = 0; i < count && i < SEKTAL_MAX_DISKS; ++i) {
    std::printf("%d\t%llu", i, static_cast<unsigned long long>(get_u64(table, disk_table::CAPACITY + 8 * i)));
    if (verbose) {
      const size_t n = static_cast<size_t>(i);
      std::printf("\t%s", n < report.disks.size() ? report.disks[n].description.c_str() : "(gone)");
      for (const partition_problem& p : partition_problems(i)) {
        if (p.partition < 0)
          std::printf("\tpartition table cannot be read");
        else if (p.unmountable)
          std::printf("\tpartition %d not mounted: none of its recordings can be listed", p.partition);
        else
          std::printf("\tpartition %d suspect: %s", p.partition, p.reason.c_str());
      }
      for (int part = 0; part < PARTITIONS_PER_DISK; ++part) {
        const int unreadable = qv_unreadable_system_notes(i, part, -1, nullptr, 0);
        if (unreadable > 0)
          std::printf("\tpartition %d: %d unreadable system area(s), its listing is not whole", part,
                      unreadable);
      }
    }
    std::printf("\n");
  }
  if (verbose) ide_close();
  // Drives that could not be examined, with the reason (named ones are also on stderr).
  if (verbose) {
    for (const drive_skipped& s : report.skipped) std::printf("-\t-\tskipped %s\n", skipped_line(s).c_str());
  }
  return EXIT_OK;
}

const verb_registration registration(
    "disks", "[--verbose] [--json]: list the ZIZO disks: number, capacity in sectors (and what backs each)",
    run_disks);
}  // namespace
