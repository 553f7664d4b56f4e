// reclift-cli ls PATH: the days of a partition (/mnt/idea0/*) or the
// recordings of a channel on a day (/mnt/idea0/2012-03-14/001/*).
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "adapt/find_result_layout.h"
#include "adapt/path_name.h"
#include "core/disk_refresh.h"
#include "qv.h"
#include "verbs.h"
#include "volume/mount.h"

namespace {

// The partition a listing pattern names, read from its first "/ide".
bool names_mounted_partition(const char* pattern) {
  const char* s = std::strstr(pattern, "/ide");
  if (!s) return false;
  const char* end = std::strchr(s + 1, '/');
  size_t length = end ? static_cast<size_t>(end - s - 1) : std::strlen(s + 1);
  partition_name name;
  return parse_partition_part({s + 1, length}, &name) && get_pdp(name.disk, name.part) != nullptr;
}

void print_entry(const uint8_t* record, bool days) {
  find_result r = find_result_decode(record);
  if (days) {
    std::printf("%s\n", r.name.c_str());
  } else {
    std::printf("%s\t%" PRIu64 "\t%" PRId64 "\n", r.name.c_str(), r.size, r.start);
  }
}

int run_ls(const verb_args& args) {
  if (args.size() != 1) return usage_error("ls takes one PATH");
  refresh_disks();
  const char* pattern = args[0].c_str();
  if (!names_mounted_partition(pattern)) {
    std::fprintf(stderr, "reclift-cli: %s names no mounted partition\n", pattern);
    return EXIT_FAILED;
  }
  const char* s = std::strstr(pattern, "/ide");
  bool days = std::strlen(s) <= 13;  // the adapter tells the two listings apart by length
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
