// What keeps a disk's partitions from showing all their recordings: a
// partition the file system could not mount, or one whose header cannot
// describe its disk (suspect). Asked after a disk refresh, under its mounts.
#pragma once
#include <string>
#include <vector>

#include "core/text_template.h"

struct partition_problem {
  int partition = -1;        // 0-based; -1: the disk's partition table itself
  bool unmountable = false;  // not mounted: none of its recordings can be listed
  std::string reason;        // why it is suspect; empty when unmountable
};

// The problems of a disk (0-based), partition by partition; empty when every
// partition of its table mounted and is sound.
std::vector<partition_problem> partition_problems(int disk);

// One line for a problem, e.g. "Disk2 partition 0 could not be mounted: none
// of its recordings can be listed" or "Disk2 partition 1 is suspect: ...".
std::string partition_problem_text(int disk, const partition_problem& problem,
                                   translate_fn translate = untranslated);
