// reclift-cli disks: the ZIZO disks the disk library finds.
#include <cstdint>
#include <cstdio>

#include "common/le.h"
#include "sektal.h"
#include "verbs.h"

namespace {
int run_disks(const verb_args& args) {
  if (!args.empty()) return usage_error("disks takes no arguments");
  ide_init();
  uint8_t table[SEKTAL_DISK_TABLE_SIZE];
  const int count = ide_getinfo64(table);
  for (int i = 0; i < count && i < SEKTAL_MAX_DISKS; ++i) {
    std::printf("%d\t%llu\n", i, static_cast<unsigned long long>(get_u64(table, disk_table::CAPACITY + 8 * i)));
  }
  ide_close();
  return EXIT_OK;
}

const verb_registration registration("disks", "list the ZIZO disks: number, capacity in sectors", run_disks);
}  // namespace
