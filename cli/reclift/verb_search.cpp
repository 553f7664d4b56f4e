// reclift-cli search: every recording of a disk that matches a channel, a
// record type and a time window, in the order the dialog's walk finds them.
#include <cstdio>

#include "search_filter.h"

namespace {
int run_search(const verb_args& args) {
  search_filter filter;
  if (const int status = parse_search_filter(args, true, false, &filter)) return status;
  std::vector<HeldEntry> entries;
  const int status = run_search_filter(filter, &entries);
  if (filter.json && status != EXIT_USAGE) {
    std::fputs("[", stdout);
    for (size_t i = 0; i < entries.size(); ++i)
      std::printf("%s\n  %s", i ? "," : "", listing_json(static_cast<int>(i + 1), entries[i].entry, filter.offset).c_str());
    std::fputs(entries.empty() ? "]\n" : "\n]\n", stdout);
  } else {
    for (size_t i = 0; i < entries.size(); ++i)
      std::printf("%s\n", listing_line(static_cast<int>(i + 1), entries[i].entry, filter.offset).c_str());
  }
  if (std::fflush(stdout) != 0) return EXIT_FAILED;
  return status;
}

const verb_registration registration(
    "search",
    "--disk N [--channel all|1..128] [--type T|R|C|A|M] --from TIME --to TIME [--json] "
    "[--clock-offset +HH:MM:SS|-HH:MM:SS|\"RECORDER=REAL\"]: list matching recordings (TIME is "
    "\"YYYY-MM-DD HH:MM:SS\", recorder time; the offset adds the real times)",
    run_search);
}  // namespace
