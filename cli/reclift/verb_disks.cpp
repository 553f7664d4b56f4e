// reclift-cli disks [--verbose]: the ZIZO disks the disk library finds; with
// --verbose also what backs each one and whether it is read-only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/le.h"
#include "common/print.h"
#include "core/disk_refresh.h"
#include "drive_info.h"
#include "sektal.h"
#include "qv.h"
#include "verbs.h"
#include "qv_host.h"

namespace {
void discard(const char*, void*) {}

// Mounts every partition to see whether its header can be right; looking
// never writes, so the drives are opened read-only for it.
void mount_quietly() {
  setenv("SEKTAL_READONLY", "1", 1);
  fs_set_print_sink(discard, nullptr);
  refresh_disks();
  fs_set_print_sink(fs_print_to_stderr, nullptr);
}

int run_disks(const verb_args& args) {
  bool verbose = false;
  for (const std::string& arg : args) {
    if (arg != "--verbose") return usage_error("disks takes no arguments");
    verbose = true;
  }
  ide_init();
  uint8_t table[SEKTAL_DISK_TABLE_SIZE];
  const int count = ide_getinfo64(table);
  ide_close();
  // The library does not say why discovery stopped; a discovery of our own does.
  const drive_report report = describe_drives();
  if (verbose) mount_quietly();
  for (int i = 0; i < count && i < SEKTAL_MAX_DISKS; ++i) {
    std::printf("%d\t%llu", i, static_cast<unsigned long long>(get_u64(table, disk_table::CAPACITY + 8 * i)));
    if (verbose) {
      const size_t n = static_cast<size_t>(i);
      std::printf("\t%s", n < report.disks.size() ? report.disks[n].description.c_str() : "(gone)");
      for (int part = 0; part < PARTITIONS_PER_DISK; ++part) {
        char why[SUSPECT_REASON_BYTES];
        if (qv_partition_suspect(i, part, why, sizeof why) == SUSPECT_FOUND)
          std::printf("\tpartition %d suspect: %s", part, why);
      }
    }
    std::printf("\n");
  }
  if (verbose) ide_close();
  if (!report.problem.empty()) {
    std::fprintf(stderr, "reclift-cli: %s; the drives after it were not examined\n", report.problem.c_str());
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

const verb_registration registration(
    "disks", "[--verbose]: list the ZIZO disks: number, capacity in sectors (and what backs each)", run_disks);
}  // namespace
