/*
 * Checks a disk's partitions under the core lock and turns what it finds into records, which a
 * second function words as translated lines. A partition gives at most one record, since the
 * suspect test is reached only by mounted ones. An unreadable table gives a single record with
 * partition -1 and ends the check.
 */
#include "core/partition_health.h"

#include "core/core_lock.h"
#include "qv.h"
#include "qv_host.h"

std::vector<partition_problem> partition_problems(int disk) {
  std::vector<partition_problem> problems;
  core_guard guard(core_mutex());
  partition_pair table[PARTITIONS_PER_DISK]{};
  if (read_partitions(disk, table) != QV_OK) {
    problems.push_back({-1, true, std::string()});
    return problems;
  }
  for (int part = 0; part < PARTITIONS_PER_DISK; ++part) {
    // An entry of size zero is an unused slot, not a problem.
    if (table[part].size == 0) continue;
    if (!qv_partition_mounted(disk, part)) {
      problems.push_back({part, true, std::string()});
      continue;
    }
    char why[SUSPECT_REASON_BYTES];
    if (qv_partition_suspect(disk, part, why, sizeof why) == SUSPECT_FOUND)
      problems.push_back({part, false, why});
  }
  return problems;
}

std::string partition_problem_text(int disk, const partition_problem& problem, translate_fn translate) {
  const std::string d = std::to_string(disk + 1), p = std::to_string(problem.partition);
  // Must come before the unmountable test: the record for an unreadable table has that flag set
  // too and would be worded as partition -1.
  if (problem.partition < 0)
    return fill_text(translate, "Disk%1: the partition table cannot be read: no recording can be listed",
                     {d});
  if (problem.unmountable)
    return fill_text(
        translate, "Disk%1 partition %2 could not be mounted: none of its recordings can be listed", {d, p});
  return fill_text(translate, "Disk%1 partition %2 is suspect: %3", {d, p, problem.reason});
}
