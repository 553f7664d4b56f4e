// reclift-cli search: every recording of a disk that matches a channel, a
// record type and a time window, in the order the dialog's walk finds them.
// Each page of results is printed and flushed as soon as the walk has it.
#include <cstdio>

#include "search_filter.h"

namespace {
int run_search(const verb_args& args) {
  search_filter filter;
  if (const int status = parse_search_filter(args, true, false, &filter)) return status;
  std::vector<held_entry> entries;
  bool write_failed = false;
  auto print_page = [&](const std::vector<held_entry>& all, size_t first_new) {
    for (size_t i = first_new; i < all.size(); ++i) {
      const int index = static_cast<int>(i + 1);
      if (filter.json)
        std::printf("%s\n  %s", i ? "," : "[", listing_json(index, all[i].entry, filter.offset).c_str());
      else
        std::printf("%s\n", listing_line(index, all[i].entry, filter.offset).c_str());
    }
    if (std::fflush(stdout) != 0) write_failed = true;
  };
  const int status = run_search_filter(filter, &entries, print_page);
  report_suspects(entries);
  if (filter.json && status != EXIT_USAGE) std::fputs(entries.empty() ? "[]\n" : "\n]\n", stdout);
  if (std::fflush(stdout) != 0 || write_failed) return EXIT_FAILED;
  return status;
}

const verb_registration registration(
    "search",
    "--disk N [--channel all|1..128] [--type T|R|C|A|M] --from TIME --to TIME [--json] "
    "[--clock-offset +HH:MM:SS|-HH:MM:SS|\"RECORDER=REAL\"]: list matching recordings (TIME is "
    "\"YYYY-MM-DD HH:MM:SS\", recorder time; the offset adds the real times)",
    run_search);
}  // namespace
