// reclift-cli download: copies every recording a search finds into
// DIR/DiskDD_PartPP/YYYY-MM-DD/CCC/NAME with the dialog's worker, and
// records each copy with its SHA-256 in DIR/reclift-manifest.csv.
#include <filesystem>

#include "core/manifest.h"
#include "core/media.h"
#include "core/messages.h"
#include "core/playable.h"
#include "core/replace_file.h"
#include "core/report_gather.h"
#include "jobs_arg.h"
#include "report_args.h"
#include "search_filter.h"
#include "sektal.h"
#include "worker_run.h"

namespace {
// The step after the copies: an MP4 beside every complete one, and the
// manifest written again with their hashes. False when the manifest cannot
// be replaced; *all_made turns false when a complete copy got no MP4 (each
// such copy is named on standard error).
bool add_playable_copies(const std::string& dest, std::vector<copy_report>& reports,
                         const clock_offset& offset, const recorder_zone& zone, bool* all_made) {
  make_playable_copies(reports, offset);
  for (const copy_report& r : reports)
    if (r.status == copy_status::ok && r.playable.empty()) {
      std::fprintf(stderr, "reclift-cli: %s: %s\n", r.dest_path.c_str(), r.playable_status.c_str());
      *all_made = false;
    }
  std::string error;
  if (replace_file(dest + "/" + MANIFEST_FILE_NAME, manifest_text(reports, {offset, true, zone}), &error))
    return true;
  std::fprintf(stderr, "reclift-cli: %s\n", error.c_str());
  return false;
}

int run_download(const verb_args& given) {
  verb_args args = given;
  report_args report;
  if (const int status = take_report_args(&args, true, &report)) return status;
  unsigned jobs = 0;
  if (const int status = take_jobs_arg(&args, &jobs)) return status;
  if (report.playable && !media_support_built())
    return usage_error(std::string("--playable: ") + MEDIA_NOT_BUILT);
  const std::string work_started = local_time_now();
  search_filter filter;
  if (const int status = parse_search_filter(args, false, true, &filter)) return status;
  std::error_code ec;
  const std::string dest = std::filesystem::absolute(filter.dest, ec).lexically_normal().string();
  if (ec) return usage_error("--dest: " + ec.message());

  std::vector<held_entry> entries;
  if (const int status = run_search_filter(filter, &entries)) return status;
  std::vector<const held_entry*> items;
  for (held_entry& e : entries) {
    e.checked = 1;
    items.push_back(&e);
  }
  return copy_entries(items, dest, jobs, filter.offset, filter.zone, [&](std::vector<copy_report>& reports) {
    // A playable copy that could not be made fails the run as a failed copy
    // does, but the report of what was made is still written.
    bool manifest_written = true, playable_made = true, report_written = true;
    if (report.playable)
      manifest_written = add_playable_copies(dest, reports, filter.offset, filter.zone, &playable_made);
    if (report.report && manifest_written)
      report_written = write_report_of(dest, report, filter.offset, filter.zone, work_started,
                                       ide_getinfo64(nullptr)) == EXIT_OK;
    return manifest_written && playable_made && report_written;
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
