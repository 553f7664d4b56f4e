// reclift-cli partitions N: the partition table of disk N.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/disk_access.h"
#include "core/json_writer.h"
#include "json_text.h"
#include "qv_host.h"
#include "sektal.h"
#include "verbs.h"

namespace {
// A disk number in 0..31 written as plain decimal digits, or -1.
int parse_disk(const std::string& text) {
  // Allowing digits only refuses signs and spaces, and the limit of two characters keeps atoi far
  // from overflow. "07" is taken as 7, while "32" passes this line and is refused by the range
  // check below.
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  int n = std::atoi(text.c_str());
  return n < SEKTAL_MAX_DISKS ? n : -1;
}

// Opens the drives and reads the table directly instead of calling refresh_disks as format and
// init do. Every return after open_drives closes the drives first.
int run_partitions(const verb_args& args) {
  verb_args rest;
  const bool json = take_json_flag(args, &rest);
  if (rest.size() != 1) return usage_error("partitions needs one disk number");
  const int disk = parse_disk(rest[0]);
  if (disk < 0) return usage_error("bad disk number '" + rest[0] + "'");
  const int count = open_drives();
  if (disk >= count) {
    std::fprintf(stderr, "reclift-cli: no disk %d (%d ZIZO disks found)\n", disk, count);
    ide_close();
    return EXIT_FAILED;
  }
  start_sector_layer();
  partition_pair table[PARTITIONS_PER_DISK];
  const int rc = read_partitions(disk, table);
  // Saved before ide_close, so that the message below tells why the read failed, whatever closing
  // does to the last failure.
  const core_failure why = qv_last_failure();
  // The table is a local copy by now, so the drives need not stay open while it is printed.
  ide_close();
  if (rc != QV_OK) {
    std::fprintf(stderr, "reclift-cli: disk %d: %s\n", disk, qv_result_message(why.result));
    return EXIT_FAILED;
  }
  if (json) {
    std::vector<std::string> objects;
    // Every slot is listed, those of size 0 too, so the number shown is the PART that format
    // takes.
    for (int j = 0; j < PARTITIONS_PER_DISK; ++j) {
      objects.push_back(json_object()
                            .number("partition", j)
                            .number("start", table[j].start)
                            .number("sectors", table[j].size)
                            .done());
    }
    print_json_array(objects);
    return EXIT_OK;
  }
  for (int j = 0; j < PARTITIONS_PER_DISK; ++j) {
    std::printf("%d\t%llu\t%llu\n", j, static_cast<unsigned long long>(table[j].start),
                static_cast<unsigned long long>(table[j].size));
  }
  return EXIT_OK;
}

const verb_registration registration("partitions",
                                     "N [--json]: the partition table of disk N (start, size in sectors)",
                                     run_partitions);
}  // namespace
