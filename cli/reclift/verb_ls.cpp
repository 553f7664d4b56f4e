// reclift-cli ls PATH: the days of a partition (/mnt/idea0/*) or the
// recordings of a channel on a day (/mnt/idea0/2012-03-14/001/*).
#include <cinttypes>
#include <cstdio>

#include "adapt/find_result_layout.h"
#include "common/print.h"
#include "core/disk_refresh.h"
#include "qv.h"
#include "qv_host.h"
#include "verbs.h"

namespace {

void print_entry(const uint8_t* record, bool days) {
  find_result r = find_result_decode(record);
  if (days) {
    std::printf("%s\n", r.name);
  } else {
    std::printf("%s\t%" PRIu64 "\t%" PRId64 "\n", r.name, r.size, r.start);
  }
}

int run_ls(const verb_args& args) {
  if (args.size() != 1) return usage_error("ls takes one PATH");
  fs_set_print_sink(fs_print_to_stderr, nullptr);
  refresh_disks();
  const char* pattern = args[0].c_str();
  if (!qv_path_partition_mounted(pattern)) {
    std::fprintf(stderr, "reclift-cli: %s names no mounted partition\n", pattern);
    return EXIT_FAILED;
  }
  const bool days = qv_lists_days(pattern);
  uint8_t record[find_result_layout::RECORD_SIZE];
  intptr_t handle = qv_findfirst(pattern, record);
  if (handle == -1) return EXIT_OK;
  do {
    print_entry(record, days);
  } while (qv_findnext(handle, record) == 0);
  qv_findclose(handle);
  return EXIT_OK;
}

const verb_registration ls_verb("ls", "PATH: list the days (/mnt/idea0/*) or recordings (/mnt/idea0/YYYY-MM-DD/CCC/*)",
                                run_ls);
}  // namespace
