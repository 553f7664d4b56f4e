// reclift-cli init DISK --yes: one partition over the whole disk, formatted.
#include <cstdio>
#include <string>

#include "common/le.h"
#include "core/disk_refresh.h"
#include "failure_text.h"
#include "destructive_args.h"
#include "sektal.h"
#include "verbs.h"
#include "qv_host.h"

namespace {

int run_init(const verb_args& given) {
  verb_args args = given;
  // Removes --yes from the list, so it may stand before or after the disk number and the count
  // check sees only the number.
  const bool yes = take_yes_flag(args);
  if (args.size() != 1) return usage_error("init needs one disk number");
  const int64_t disk = parse_count(args[0], SEKTAL_MAX_DISKS - 1);
  if (disk < 0) return usage_error("bad disk number '" + args[0] + "'");

  // The result is kept because its disk table holds the capacities read below.
  disk_refresh_result disks = refresh_disks();
  const int count = ide_getinfo64(nullptr);
  if (disk >= count) {
    std::fprintf(stderr, "reclift-cli: no disk %lld (%d ZIZO disks found)\n", static_cast<long long>(disk),
                 count);
    return EXIT_FAILED;
  }
  // Capacities are 64-bit values in a row, 8 bytes for each disk, so disk 2 is read at CAPACITY +
  // 16. The range check above has to come first, since a larger number would read an entry that
  // belongs to no disk found.
  const uint64_t sectors = get_u64(disks.disk_table, disk_table::CAPACITY + 8 * static_cast<int>(disk));
  // Without --yes the run stops here with the usage status, having only told what would be lost.
  if (!yes) {
    std::fprintf(stderr,
                 "reclift-cli: init would erase the whole of disk %lld (%llu sectors): its partition "
                 "table and every recording; add --yes to do it\n",
                 static_cast<long long>(disk), static_cast<unsigned long long>(sectors));
    return EXIT_USAGE;
  }
  if (init_disk(static_cast<int>(disk)) != QV_OK) {
    std::fprintf(stderr, "reclift-cli: init of disk %lld failed%s\n", static_cast<long long>(disk),
                 failure_suffix().c_str());
    return EXIT_FAILED;
  }
  std::printf("initialised disk %lld: one partition of %llu sectors\n", static_cast<long long>(disk),
              static_cast<unsigned long long>(sectors));
  return EXIT_OK;
}

const verb_registration registration("init", "DISK --yes: erase a disk and give it one formatted partition",
                                     run_init, disk_access::writes);
}  // namespace
