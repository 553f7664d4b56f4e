/*
 * Turns the shared filter options into a search request, runs it over freshly read disks and
 * formats the matches as text or JSON. parse_search_filter comes first, since run_search_filter
 * relies on its zero-based disk position and time window. Matches reach the caller page by page
 * through a callback, while everything that may hide recordings is told on standard error after
 * the walk. The text and JSON listings take their times from the same helpers, so they agree.
 */
#include "search_filter.h"

#include <cstdio>
#include <cstdlib>

#include "common/le.h"
#include "core/damaged_sections.h"
#include "core/disk_notes.h"
#include "core/disk_refresh.h"
#include "core/json_writer.h"
#include "core/wall_time.h"
#include "core/messages.h"
#include "core/partition_health.h"
#include "core/recording_name.h"
#include "qv.h"
#include "qv_host.h"
#include "sektal.h"

namespace {
// Accepts plain digits only, so "+5", "-1" and " 7" are refused. The limit of six characters keeps
// atoi within int, and also refuses "0000001". *out is set only on success.
bool parse_number(const std::string& text, int low, int high, int* out) {
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const int v = std::atoi(text.c_str());
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// The text must both parse as a civil time and convert to a wall time; either failure refuses it.
bool parse_when(const std::string& text, int64_t* out) {
  civil_time t{};
  return parse_civil_time(text.c_str(), &t) && wall_time_of(t, out);
}

std::string civil_text(const civil_time& t) {
  // Room for the 19 characters of "2024-03-14 08:00:00" and the terminating null.
  char text[20];
  format_civil_time(t, text);
  return text;
}
}  // namespace

int parse_search_filter(const verb_args& args, bool allow_json, bool allow_dest, search_filter* out) {
  // Filled locally and copied to *out only after every check, so a usage error leaves the caller's
  // filter untouched.
  search_filter f;
  bool have_disk = false, have_from = false, have_to = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--clock-offset") {
      if (!has_value) return usage_error(a + " needs a value");
      std::string error;
      if (!parse_clock_offset(args[++i], &f.offset, &error)) return usage_error(error);
    } else if (a == "--recorder-zone") {
      if (!has_value) return usage_error(a + " needs a value");
      std::string error;
      if (!parse_recorder_zone(args[++i], &f.zone, &error)) return usage_error(error);
    } else if (a == "--json" && allow_json) {
      // Where JSON is not allowed, the flag falls through to the unknown option error; --dest is
      // treated the same way.
      f.json = true;
    } else if (a == "--disk" || a == "--channel" || a == "--type" || a == "--from" || a == "--to" ||
               (a == "--dest" && allow_dest)) {
      if (!has_value) return usage_error(a + " needs a value");
      // An option given twice keeps its last value.
      const std::string& v = args[++i];
      if (a == "--disk") {
        int n = 0;
        if (!parse_number(v, 1, 999999, &n)) return usage_error("--disk takes a number from 1");
        // The user counts disks from 1 and the request from 0, so --disk 1 becomes position 0.
        f.request.disk_position = n - 1;
        have_disk = true;
      } else if (a == "--channel") {
        int n = 0;
        if (v == "all") {
          // 0 stands for all channels, which is why a channel number must be at least 1.
          f.request.channel_choice = 0;
        } else if (parse_number(v, 1, 999999, &n)) {
          f.request.channel_choice = n;  // above 128: "Channel Error!" after the refresh
        } else {
          return usage_error("--channel takes all or 1..128");
        }
      } else if (a == "--type") {
        // The length is tested first, so v[0] exists and a longer text such as "TR" is refused
        // rather than cut to its first letter.
        if (v.size() != 1 || !is_type_letter(v[0])) return usage_error("--type takes one of T, R, C, A, M");
        f.request.type_letter = v[0];
      } else if (a == "--from" || a == "--to") {
        int64_t t = 0;
        if (!parse_when(v, &t)) return usage_error(a + " takes \"YYYY-MM-DD HH:MM:SS\"");
        (a == "--from" ? f.request.query_start : f.request.query_end) = t;
        (a == "--from" ? have_from : have_to) = true;
      } else {
        if (v.empty()) return usage_error("--dest needs a folder");
        f.dest = v;
      }
    } else {
      // Nothing unknown is passed over, so a caller with options of its own has to take them out
      // first, as take_report_args does.
      return usage_error("unknown option '" + a + "'");
    }
  }
  if (!have_disk) return usage_error("--disk is required");
  if (!have_from || !have_to) return usage_error("--from and --to are required");
  // Real times outside the years a time is written in would come out empty:
  // the offset is refused with its cause instead.
  if (f.offset.given) {
    // Both ends of the window are tried, as either can leave the range: an offset of 3600 seconds
    // moves 9999-12-31 23:30:00 into the year 10000. The shifted value itself is not used; the
    // window stays in recorder time.
    civil_time from{}, to{}, shifted{};
    if (wall_civil(f.request.query_start, &from) && wall_civil(f.request.query_end, &to) &&
        (!shift_civil_time(from, f.offset.seconds, &shifted) ||
         !shift_civil_time(to, f.offset.seconds, &shifted)))
      return usage_error("--clock-offset " + f.offset.text +
                         ": the real times of the window would fall outside the years 1900 to 9999");
  }
  // An explicit empty --dest was refused above, so an empty folder here means the option was
  // missing.
  if (allow_dest && f.dest.empty()) return usage_error("--dest is required");
  *out = f;
  return EXIT_OK;
}

int run_search_filter(const search_filter& filter, const filter_page_fn& on_page, bool* incomplete) {
  // The refresh comes first because the request is checked against the disk count it returns.
  const disk_refresh_result refresh = refresh_disks();
  const int disk_count = get_i32(refresh.disk_table, disk_table::DISK_COUNT);
  if (const char* message = check_search_request(disk_count, filter.request)) {
    std::fprintf(stderr, "%s\n", message);
    return EXIT_USAGE;
  }
  search_context context;
  size_t found = 0;
  walk_search_pages(context, filter.request, [&](const recording_entry* page, int count) {
    // The count before this page is the walk position of its first entry: pages of 10, 10 and 4
    // entries arrive with 0, 10 and 20. It must be passed on before it is increased.
    on_page(page, count, found);
    found += static_cast<size_t>(count);
  });
  // A time section whose times are damaged hides its recordings from the
  // walk: say so, as the results are not all the disk holds.
  for (const std::string& note : damaged_section_notes(filter.request.disk_position))
    std::fprintf(stderr, "reclift-cli: %s (recover --disk %d lists them)\n", note.c_str(),
                 filter.request.disk_position + 1);
  // A recording whose start time is no date fits no day of any listing.
  for (int part = 0; part < PARTITIONS_PER_DISK; ++part) {
    // Counted per partition and only reported: such recordings are not added to found, so they do
    // not turn an empty search into a successful one.
    const int undated = qv_count_bad_start_times(filter.request.disk_position, part);
    if (undated > 0)
      std::fprintf(
          stderr,
          "reclift-cli: Disk%d partition %d: %d recording(s) whose start time is no date, left out of "
          "the search (recover --disk %d lists them)\n",
          filter.request.disk_position + 1, part, undated, filter.request.disk_position + 1);
  }
  // A partition that could not be mounted hides all it holds: named, and
  // when nothing was found it is the cause instead of "No record.".
  bool cause_named = false;
  for (const partition_problem& p : partition_problems(filter.request.disk_position)) {
    // Problems that still let the partition be mounted are not printed here.
    if (!p.unmountable) continue;
    std::fprintf(stderr, "reclift-cli: %s\n",
                 partition_problem_text(filter.request.disk_position, p).c_str());
    cause_named = true;
  }
  // System-area sectors that could not be read hide what they describe:
  // named, and the walk's results are not all the disk holds.
  for (const std::string& note : unreadable_area_notes(filter.request.disk_position)) {
    std::fprintf(stderr, "reclift-cli: %s\n", note.c_str());
    cause_named = true;
    // Only ever set to true, so the caller has to start it at false. The pointer may be null.
    if (incomplete) *incomplete = true;
  }
  // An empty result is a failure even when its cause was named; "No record." is printed only when
  // no cause was.
  if (found == 0) {
    if (!cause_named) std::fprintf(stderr, "%s\n", MSG_NO_RECORD);
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

// Runs the search above with a callback that appends to *entries, which is not cleared first.
// Entries already added stay there whatever status is returned.
int run_search_filter(const search_filter& filter, std::vector<held_entry>* entries, bool* incomplete) {
  return run_search_filter(
      filter,
      [entries](const recording_entry* page, int count, size_t) {
        // Each entry is copied out, because the page does not outlive this call.
        for (int i = 0; i < count; ++i) entries->push_back(held_entry{page[i], 0});
      },
      incomplete);
}

civil_time entry_start(const recording_entry& e) {
  return {e.start_year, e.start_month, e.start_day, e.start_hour, e.start_minute, e.start_second};
}

civil_time entry_end(const recording_entry& e) {
  return {e.end_year, e.end_month, e.end_day, e.end_hour, e.end_minute, e.end_second};
}

std::string suspect_line(const recording_entry& e) {
  // An empty suspect text is the mark of an entry that is not suspect.
  if (!e.suspect[0]) return std::string();
  return std::string("reclift-cli: ") + e.result.name + ": suspect: " + e.suspect;
}

std::string entry_start_text(const recording_entry& e) { return civil_text(entry_start(e)); }

std::string entry_end_text(const recording_entry& e) { return civil_text(entry_end(e)); }

// Disk and channel are held from 0 and shown from 1, while the partition is shown as held. The
// first eight columns are fixed; optional ones go after the name, so a reader of the basic columns
// is not disturbed by them.
std::string listing_line(int index, const recording_entry& e, const clock_offset& offset,
                         const recorder_zone& zone) {
  std::string line = std::to_string(index) + "\tDisk" + std::to_string(e.disk + 1) + "\t" +
                     entry_start_text(e) + "\t" + entry_end_text(e) + "\t" + std::to_string(e.channel + 1) +
                     "\t" + std::to_string(e.result.size) + "\t" + std::to_string(e.partition) + "\t" +
                     e.result.name;
  if (offset.given) {
    line += '\t';
    line += corrected_text(entry_start(e), offset);
    line += '\t';
    line += corrected_text(entry_end(e), offset);
  }
  // The UTC pair moves with the options: columns 9 and 10 with a zone alone, 11 and 12 when an
  // offset is given too. The offset is passed along in both cases.
  if (zone.given) {
    line += '\t';
    line += utc_text_of(entry_start(e), offset, zone);
    line += '\t';
    line += utc_text_of(entry_end(e), offset, zone);
  }
  return line;
}

// Holds the same values as listing_line, with the same shift of disk and channel to count from 1.
// Times that were not asked for are left out as keys, not written empty.
std::string listing_json(int index, const recording_entry& e, const clock_offset& offset,
                         const recorder_zone& zone) {
  json_object o;
  o.number("index", index)
      .text("disk", "Disk" + std::to_string(e.disk + 1))
      .text("start", entry_start_text(e))
      .text("end", entry_end_text(e));
  if (offset.given)
    o.text("real_start", corrected_text(entry_start(e), offset))
        .text("real_end", corrected_text(entry_end(e), offset));
  if (zone.given)
    o.text("utc_start", utc_text_of(entry_start(e), offset, zone))
        .text("utc_end", utc_text_of(entry_end(e), offset, zone));
  o.number("channel", e.channel + 1)
      .number("size", e.result.size)
      .number("partition", e.partition)
      .text("name", e.result.name);
  // "reason" exists only beside the state "suspect", so a reader should test "state" first.
  if (e.suspect[0])
    o.text("state", "suspect").text("reason", e.suspect);
  else
    o.text("state", "ok");
  return o.done();
}
