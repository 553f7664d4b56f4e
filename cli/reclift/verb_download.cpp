// reclift-cli download: copies every recording a search finds into
// DIR/DiskDD_PartPP/YYYY-MM-DD/CCC/NAME with the dialog's worker, and
// records each copy with its SHA-256 in DIR/reclift-manifest.csv.
#include <filesystem>

#include "core/exporter.h"
#include "core/report_gather.h"
#include "jobs_arg.h"
#include "report_args.h"
#include "search_filter.h"
#include "sektal.h"
#include "worker_run.h"

namespace {
// The search as given on the command line, for the report.
report_selection selection_of(const verb_args& args) {
  report_selection s;
  s.command_line = invoked_command_line();
  s.channel = "all";
  s.type = "T (every type)";
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string& option = args[i];
    const std::string& value = args[i + 1];
    if (option == "--disk") s.disk = value;
    if (option == "--channel") s.channel = value;
    if (option == "--type") s.type = value;
    if (option == "--from") s.from = value;
    if (option == "--to") s.to = value;
    if (option == "--clock-offset") s.clock_offset = value;
    if (option == "--recorder-zone" || option == "--zone") s.recorder_zone = value;
  }
  return s;
}

int run_download(const verb_args& given) {
  verb_args args = given;
  report_args report;
  if (const int status = take_report_args(&args, true, &report)) return status;
  unsigned jobs = 0;
  if (const int status = take_jobs_arg(&args, &jobs)) return status;
  copy_settings settings;
  settings.jobs = jobs;
  if (report.playable) {
    if (const std::string why = mp4_exporter().unavailable(); !why.empty())
      return usage_error("--playable: " + why);
    settings.exports.push_back(&mp4_exporter());
  }
  const std::string work_started = local_time_now();
  search_filter filter;
  if (const int status = parse_search_filter(args, false, true, &filter)) return status;
  std::error_code ec;
  const std::string dest = std::filesystem::absolute(filter.dest, ec).lexically_normal().string();
  if (ec) return usage_error("--dest: " + ec.message());

  std::vector<held_entry> entries;
  bool incomplete = false;
  if (const int status = run_search_filter(filter, &entries, &incomplete)) return status;
  std::vector<const held_entry*> items;
  for (held_entry& e : entries) {
    e.checked = 1;
    items.push_back(&e);
  }
  settings.offset = filter.offset;
  settings.listing_incomplete = incomplete;
  settings.zone = filter.zone;
  // A playable copy that could not be made fails the run as a failed copy
  // does, but the report of what was made is still written.
  return copy_entries(items, dest, settings, [&] {
    return !report.report || write_report_of(dest, report, filter.offset, filter.zone, work_started,
                                             ide_getinfo64(nullptr), selection_of(given)) == EXIT_OK;
  });
}

const verb_registration registration(
    "download",
    "--disk N [--channel all|1..128] [--type T|R|C|A|M] --from TIME --to TIME --dest DIR "
    "[--jobs N] [--clock-offset OFFSET] [--recorder-zone ZONE] [--playable] [--report [--case TEXT] "
    "[--examiner TEXT] [--notes "
    "TEXT] "
    "[--hash-evidence]]: copy matching recordings into DIR with a manifest (and MP4 copies, a report)",
    run_download);
}  // namespace
