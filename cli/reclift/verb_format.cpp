// reclift-cli format DISK PART [--cluster-sectors K] --yes: an empty file
// system in one partition.
#include <cstdio>
#include <string>

#include "core/disk_refresh.h"
#include "failure_text.h"
#include "destructive_args.h"
#include "qv.h"
#include "qv_host.h"
#include "sektal.h"
#include "verbs.h"

namespace {

// Works from the cheapest check to the irreversible step: arguments are parsed before any drive is
// looked at, the partition must exist, --yes must be given, and only then is the partition
// overwritten and mounted again.
int run_format(const verb_args& given) {
  verb_args args = given;
  const bool yes = take_yes_flag(args);
  int64_t k = DEFAULT_SEC_PRE_CLUS;
  // Takes out the option together with its value, so that only DISK and PART remain for the count
  // check below. The loop ends after the erase, so a second --cluster-sectors stays in the list
  // and fails that check.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--cluster-sectors") continue;
    if (i + 1 >= args.size()) return usage_error("--cluster-sectors needs a number");
    k = parse_count(args[i + 1], 1 << 16);
    // A power of two shares no bit with the number below it: 8 & 7 is 0 and passes, 12 & 11 is 8
    // and is refused. The test for k <= 0 is needed as well, because 0 would pass the bit test.
    if (k <= 0 || (k & (k - 1)) != 0)
      return usage_error("--cluster-sectors must be a power of two up to 65536");
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    break;
  }
  if (args.size() != 2) return usage_error("format needs a disk number and a partition number");
  const int64_t disk = parse_count(args[0], SEKTAL_MAX_DISKS - 1);
  const int64_t part = parse_count(args[1], PARTITIONS_PER_DISK - 1);
  if (disk < 0) return usage_error("bad disk number '" + args[0] + "'");
  if (part < 0) return usage_error("bad partition number '" + args[1] + "' (0 to 3)");

  refresh_disks();
  const int count = ide_getinfo64(nullptr);
  // Disks are numbered from 0, so with two disks found the number 2 is already out of range.
  if (disk >= count) {
    std::fprintf(stderr, "reclift-cli: no disk %lld (%d ZIZO disks found)\n", static_cast<long long>(disk),
                 count);
    return EXIT_FAILED;
  }
  partition_pair table[PARTITIONS_PER_DISK];
  // A size of 0 marks a slot without a partition. The table entry is looked at only when the read
  // succeeded.
  if (read_partitions(static_cast<int>(disk), table) != QV_OK || table[part].size == 0) {
    std::fprintf(stderr, "reclift-cli: disk %lld has no partition %lld\n", static_cast<long long>(disk),
                 static_cast<long long>(part));
    return EXIT_FAILED;
  }
  // Stands after the lookups so that the warning can name the real size and start sector; a run
  // without --yes ends here, before the format call.
  if (!yes) {
    std::fprintf(stderr,
                 "reclift-cli: format would erase every recording in partition %lld of disk %lld "
                 "(%llu sectors from sector %llu); add --yes to do it\n",
                 static_cast<long long>(part), static_cast<long long>(disk),
                 static_cast<unsigned long long>(table[part].size),
                 static_cast<unsigned long long>(table[part].start));
    return EXIT_USAGE;
  }
  const int rc = qv_format_driver(static_cast<int>(disk), static_cast<int>(part), static_cast<uint32_t>(k));
  if (rc != QV_OK) {
    std::fprintf(stderr, "reclift-cli: format of disk %lld partition %lld failed%s\n",
                 static_cast<long long>(disk), static_cast<long long>(part), failure_suffix().c_str());
    return EXIT_FAILED;
  }
  // The mount made by refresh_disks dates from before the format, so it is dropped and the
  // partition mounted afresh.
  unmount_partition(static_cast<int>(disk), static_cast<int>(part));
  qv_fs_mount(static_cast<int>(disk), static_cast<int>(part));
  format_layout l{};
  // The cluster counts in the message are worked out from the partition size and k, not read back
  // from the disk.
  compute_format_layout(table[part].size, static_cast<uint32_t>(k), &l);
  std::printf("formatted disk %lld partition %lld: %u clusters of %lld sectors, %u reserved\n",
              static_cast<long long>(disk), static_cast<long long>(part), l.total_clus,
              static_cast<long long>(k), l.rev_clus);
  return EXIT_OK;
}

const verb_registration registration(
    "format", "DISK PART [--cluster-sectors K] --yes: erase a partition and lay out an empty file system",
    run_format, disk_access::writes);
}  // namespace
