// The filter options shared by the search and download verbs, and the
// search they run (disk refresh, the dialog's checks, the whole walk).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/clock_offset.h"
#include "core/recorder_zone.h"
#include "core/recording_entry.h"
#include "core/search_request.h"
#include "verbs.h"

struct search_filter {
  search_request request;
  bool json = false;
  std::string dest;     // download only
  clock_offset offset;  // --clock-offset: real times beside the recorder's
  recorder_zone zone;   // --recorder-zone: UTC instants beside them
};

// Parses --disk, --channel, --type, --from, --to, --clock-offset,
// --recorder-zone (and --json
// or --dest when allowed). Windows stay in recorder time. Returns EXIT_OK, or EXIT_USAGE after printing what
// is wrong.
int parse_search_filter(const verb_args& args, bool allow_json, bool allow_dest, search_filter* out);

// Refreshes the disks, checks the request as the dialog does and walks it to
// the end. EXIT_OK when something was found; EXIT_FAILED after "No record.";
// EXIT_USAGE after any other message. Messages go to standard error. Each
// page of matches goes to on_page as soon as it is found, with the 0-based
// walk position of its first entry; the page is gone once on_page returns.
using filter_page_fn = std::function<void(const recording_entry* page, int count, size_t first_index)>;
// *incomplete (when given) turns true where sectors of the disk's system
// areas could not be read: the results are then not all the disk holds.
int run_search_filter(const search_filter& filter, const filter_page_fn& on_page, bool* incomplete = nullptr);
// The same, keeping every match, unchecked, in walk order.
int run_search_filter(const search_filter& filter, std::vector<held_entry>* entries,
                      bool* incomplete = nullptr);

// "YYYY-MM-DD HH:MM:SS" of an entry's start or end.
std::string entry_start_text(const recording_entry& e);
std::string entry_end_text(const recording_entry& e);

// The entry's start and end as civil times (recorder clock).
civil_time entry_start(const recording_entry& e);
civil_time entry_end(const recording_entry& e);

// One line of the search listing, tab-separated, without the line break;
// with an offset given, the corrected start and end follow the name, and
// with a zone given, the UTC start and end last.
std::string listing_line(int index, const recording_entry& e, const clock_offset& offset,
                         const recorder_zone& zone = {});
// One JSON object of the search listing; with an offset given, it holds
// "real_start" and "real_end" beside "start" and "end", with a zone given
// "utc_start" and "utc_end"; "state" is "ok", or "suspect" with the
// "reason".
std::string listing_json(int index, const recording_entry& e, const clock_offset& offset,
                         const recorder_zone& zone = {});
// The line on standard error that names a suspect entry, without the line
// break; empty when the entry is not suspect.
std::string suspect_line(const recording_entry& e);
