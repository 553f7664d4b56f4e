// reclift-cli status: the program's disk refresh; the core prints its
// start-up lines and status dump on standard output.
#include "common/print.h"
#include "core/disk_refresh.h"
#include "verbs.h"

namespace {
int run_status(const verb_args& args) {
  if (!args.empty()) return usage_error("status takes no arguments");
  fs_set_print_sink(nullptr, nullptr);  // the report is this verb's data
  const disk_refresh_result result = refresh_disks();
  return result.init_result == 0 ? EXIT_OK : EXIT_FAILED;
}

const verb_registration status_verb("status", "refresh the disks and print the start-up and status dump",
                                    run_status);
}  // namespace
