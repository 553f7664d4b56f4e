// reclift-cli report --dest DIR: the examiner's report of an existing
// download folder (its manifest, the drives given now, their partitions).
#include <cstdio>
#include <filesystem>

#include "common/le.h"
#include "core/disk_refresh.h"
#include "report_args.h"
#include "sektal.h"

namespace {
// take_report_args works on the copy first; the loop then handles the options that are left and
// refuses the rest. The drives are refreshed only once the whole command line has been accepted.
int run_report(const verb_args& given) {
  verb_args args = given;
  report_args options;
  if (const int status = take_report_args(&args, false, &options)) return status;
  std::string dest;
  clock_offset offset;
  recorder_zone zone;
  for (size_t i = 0; i < args.size(); ++i) {
    // A known option standing last, without its value, fails this test and is reported as an
    // unknown option.
    if ((args[i] == "--dest" || args[i] == "--clock-offset" || args[i] == "--recorder-zone") &&
        i + 1 < args.size()) {
      // After this step the value is at i and the option's name at i - 1, which is where the tests
      // below look for it.
      const std::string& v = args[++i];
      std::string error;
      if (args[i - 1] == "--dest")
        dest = v;
      else if (args[i - 1] == "--recorder-zone" ? !parse_recorder_zone(v, &zone, &error)
                                                : !parse_clock_offset(v, &offset, &error))
        return usage_error(error);
    } else {
      return usage_error("unknown option '" + args[i] + "'");
    }
  }
  if (dest.empty()) return usage_error("--dest is required");
  std::error_code ec;
  dest = std::filesystem::absolute(dest, ec).lexically_normal().string();
  if (ec) return usage_error("--dest: " + ec.message());
  while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
  // Only the number of disks found is passed on to the report; finding none does not stop it here.
  const disk_refresh_result refresh = refresh_disks();
  return write_report_of(dest, options, offset, zone, "",
                         get_i32(refresh.disk_table, disk_table::DISK_COUNT));
}

const verb_registration registration(
    "report",
    "--dest DIR [--case TEXT] [--examiner TEXT] [--notes TEXT] [--hash-evidence] [--clock-offset OFFSET] "
    "[--recorder-zone ZONE]: write DIR/reclift-report.html and .json over a download folder",
    run_report);
}  // namespace
