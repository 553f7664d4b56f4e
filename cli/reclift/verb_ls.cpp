// reclift-cli ls PATH: the days of a partition (/mnt/idea0/*) or the
// recordings of a channel on a day (/mnt/idea0/2012-03-14/001/*).
#include <cstdio>
#include <string>
#include <vector>

#include "adapt/find_result_layout.h"
#include "core/disk_refresh.h"
#include "json_text.h"
#include "qv.h"
#include "qv_host.h"
#include "verbs.h"

namespace {

// A day's name, or a recording's name, size in bytes, start (seconds) and,
// in JSON, its state: "ok", or "suspect" with the reason.
std::string entry_text(const find_result& r, bool days, bool json, const char* suspect) {
  const std::string name = r.name;
  if (json) {
    const std::string state = suspect[0] ? ", \"state\": \"suspect\", \"reason\": " + json_string(suspect)
                                         : std::string(", \"state\": \"ok\"");
    return days ? "{\"name\": " + json_string(r.name) + "}"
                : "{\"name\": " + json_string(r.name) + ", \"size\": " + std::to_string(r.size) +
                      ", \"start\": " + std::to_string(r.start) + state + "}";
  }
  return days ? name : name + "\t" + std::to_string(r.size) + "\t" + std::to_string(r.start);
}

int run_ls(const verb_args& args) {
  verb_args rest;
  const bool json = take_json_flag(args, &rest);
  if (rest.size() != 1) return usage_error("ls takes one PATH");
  refresh_disks();
  const char* pattern = rest[0].c_str();
  if (!qv_path_partition_mounted(pattern)) {
    std::fprintf(stderr, "reclift-cli: %s names no mounted partition\n", pattern);
    return EXIT_FAILED;
  }
  const bool days = qv_lists_days(pattern);
  std::vector<std::string> lines;
  uint8_t record[find_result_layout::RECORD_SIZE];
  intptr_t handle = qv_findfirst(pattern, record);
  if (handle != -1) {
    do {
      const find_result r = find_result_decode(record);
      // A suspect recording is listed as it is, and named on standard error.
      char suspect[SUSPECT_REASON_BYTES] = "";
      if (days || qv_findsuspect(handle, suspect, sizeof suspect) != SUSPECT_FOUND) suspect[0] = '\0';
      if (suspect[0]) std::fprintf(stderr, "reclift-cli: %s: suspect: %s\n", r.name, suspect);
      lines.push_back(entry_text(r, days, json, suspect));
    } while (qv_findnext(handle, record) == 0);
    qv_findclose(handle);
  }
  if (json) {
    print_json_array(lines);
  } else {
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  }
  return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_FAILED;
}

const verb_registration ls_verb("ls",
                                "PATH [--json]: list the days (/mnt/idea0/*) or recordings "
                                "(/mnt/idea0/YYYY-MM-DD/CCC/*: name, size, start)",
                                run_ls);
}  // namespace
