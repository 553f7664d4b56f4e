// reclift-cli search: every recording of a disk that matches a channel, a
// record type and a time window, in the order the dialog's walk finds them.
// Each page of results is printed, flushed and let go as soon as the walk
// has it; only the suspect entries' notes are kept for the end.
#include <cstdio>
#include <string>
#include <vector>

#include "search_filter.h"

namespace {
int run_search(const verb_args& args) {
  search_filter filter;
  if (const int status = parse_search_filter(args, true, false, &filter)) return status;
  std::vector<std::string> suspects;
  bool printed = false;
  bool write_failed = false;
  auto print_page = [&](const recording_entry* page, int count, size_t first_index) {
    for (int i = 0; i < count; ++i) {
      const size_t position = first_index + static_cast<size_t>(i);
      const int index = static_cast<int>(position + 1);
      if (filter.json)
        std::printf("%s\n  %s", position ? "," : "[",
                    listing_json(index, page[i], filter.offset, filter.zone).c_str());
      else
        std::printf("%s\n", listing_line(index, page[i], filter.offset, filter.zone).c_str());
      std::string note = suspect_line(page[i]);
      if (!note.empty()) suspects.push_back(std::move(note));
      printed = true;
    }
    if (std::fflush(stdout) != 0) write_failed = true;
  };
  bool incomplete = false;
  const int status = run_search_filter(filter, print_page, &incomplete);
  for (const std::string& note : suspects) std::fprintf(stderr, "%s\n", note.c_str());
  if (filter.json && status != EXIT_USAGE) std::fputs(printed ? "\n]\n" : "[]\n", stdout);
  if (std::fflush(stdout) != 0 || write_failed || incomplete) return EXIT_FAILED;
  return status;
}

const verb_registration registration(
    "search",
    "--disk N [--channel all|1..128] [--type T|R|C|A|M] --from TIME --to TIME [--json] "
    "[--clock-offset +HH:MM:SS|-HH:MM:SS|\"RECORDER=REAL\"] [--recorder-zone ZONE]: list matching "
    "recordings (TIME is \"YYYY-MM-DD HH:MM:SS\", recorder time; the offset adds the real times, the "
    "recorder's zone, an IANA name or +HH:MM, their UTC instants)",
    run_search);
}  // namespace
