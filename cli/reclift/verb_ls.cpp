// reclift-cli ls PATH: the days of a partition (/mnt/idea0/*) or the
// recordings of a channel on a day (/mnt/idea0/2012-03-14/001/*).
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "adapt/find_result_layout.h"
#include "common/print.h"
#include "core/disk_refresh.h"
#include "qv.h"
#include "qv_host.h"
#include "verbs.h"

namespace {

// A JSON string literal.
std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// One listed entry; a suspect recording also gets a line on standard error.
void print_entry(intptr_t handle, const uint8_t* record, bool days, bool json, bool first) {
  find_result r = find_result_decode(record);
  char why[SUSPECT_REASON_BYTES] = "";
  const bool suspect = !days && qv_findsuspect(handle, why, sizeof why) == SUSPECT_FOUND;
  if (suspect) std::fprintf(stderr, "reclift-cli: %s: suspect: %s\n", r.name, why);
  if (json) {
    std::printf("%s\n  {\"name\": %s", first ? "" : ",", json_text(r.name).c_str());
    if (!days) {
      std::printf(", \"size\": %" PRIu64 ", \"start\": %" PRId64 ", \"state\": \"%s\"", r.size,
                  r.start, suspect ? "suspect" : "ok");
      if (suspect) std::printf(", \"reason\": %s", json_text(why).c_str());
    }
    std::printf("}");
  } else if (days) {
    std::printf("%s\n", r.name);
  } else {
    std::printf("%s\t%" PRIu64 "\t%" PRId64 "\n", r.name, r.size, r.start);
  }
}

int run_ls(const verb_args& args) {
  bool json = false;
  std::vector<std::string> paths;
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 1) return usage_error("ls takes one PATH");
  fs_set_print_sink(fs_print_to_stderr, nullptr);
  refresh_disks();
  const char* pattern = paths[0].c_str();
  if (!qv_path_partition_mounted(pattern)) {
    std::fprintf(stderr, "reclift-cli: %s names no mounted partition\n", pattern);
    return EXIT_FAILED;
  }
  const bool days = qv_lists_days(pattern);
  uint8_t record[find_result_layout::RECORD_SIZE];
  intptr_t handle = qv_findfirst(pattern, record);
  if (json) std::printf("[");
  bool first = true;
  for (int more = handle == -1 ? -1 : 0; more == 0; more = qv_findnext(handle, record)) {
    print_entry(handle, record, days, json, first);
    first = false;
  }
  if (handle != -1) qv_findclose(handle);
  if (json) std::printf(first ? "]\n" : "\n]\n");
  return EXIT_OK;
}

const verb_registration ls_verb("ls", "PATH [--json]: list the days (/mnt/idea0/*) or recordings (/mnt/idea0/YYYY-MM-DD/CCC/*)",
                                run_ls);
}  // namespace
