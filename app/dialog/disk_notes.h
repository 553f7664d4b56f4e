// What the disk list tells beyond "Disk N": what backs each disk, and why a
// search found no record disk.
#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "core/partition_health.h"
#include "drive_info.h"

// What backs disk (0-based) and its size, e.g. "Disk 1: image file
// /cases/a.img, read-only" and "268435456 bytes (256.00 MiB), 524288 sectors".
// Then the folders its recordings are copied into (Disk00_PartPP for Disk 1:
// the folder numbers count from 0) and each partition problem, one a line.
QString disk_tool_tip(const drive_report& report, int disk, uint64_t sectors,
                      const std::vector<partition_problem>& problems = {});

// The partition problems of a disk, one translated line each.
QStringList partition_problem_lines(int disk, const std::vector<partition_problem>& problems);

// The cause beside "No record disk.", one line each: the chosen disk is gone
// (disk_count disks remain), or no disk was found and each drive that was not
// taken is missing, not readable or not a ZIZO disk, with what to do about a
// refused permission.
QString no_disk_cause(const drive_report& report, int disk_count, int chosen);
