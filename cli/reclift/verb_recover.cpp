// reclift-cli recover: the recordings a disk still holds but no listing
// shows (behind the write head, dropped by crash restore, lost index bytes,
// first clusters overwritten); with --dest, copies them into
// DIR/DiskDD_PartPP/recovered/YYYY-MM-DD/CCC/NAME through the download
// worker, with their SHA-256 and cluster runs in DIR/reclift-manifest.csv.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/le.h"
#include "core/disk_access.h"
#include "core/disk_refresh.h"
#include "core/recovered.h"
#include "jobs_arg.h"
#include "core/json_writer.h"
#include "json_text.h"
#include "sektal.h"
#include "verbs.h"
#include "worker_run.h"

namespace {

// parse() fills this in and returns 0 only once disk lies between 1 and SEKTAL_MAX_DISKS, so later
// code can subtract 1 from it without another check. Whether that many disks are really present is
// known only after the refresh.
struct recover_args {
  int disk = 0;  // as --disk, from 1
  bool json = false;
  std::string dest;    // absolute; empty without --dest
  unsigned jobs = 0;   // --jobs, 0 when not given
  recorder_zone zone;  // --recorder-zone: UTC instants beside the times
};

// args is passed by value because take_jobs_arg works on it in place before the loop reads it. The
// loop has no case for --jobs and refuses whatever it does not know. A return of 0 means parsed;
// anything else is the exit status to hand on.
int parse(verb_args args, recover_args* out) {
  if (const int status = take_jobs_arg(&args, &out->jobs)) return status;
  bool have_disk = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      out->json = true;
    } else if (a == "--recorder-zone") {
      if (i + 1 >= args.size()) return usage_error(a + " needs a value");
      std::string error;
      if (!parse_recorder_zone(args[++i], &out->zone, &error)) return usage_error(error);
    } else if (a == "--dest") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return usage_error("--dest needs a folder");
      std::error_code ec;
      // "/data/x/../out/" normalizes to "/data/out/", and the loop after the check drops the last
      // slash to give "/data/out"; a lone "/" is kept. Without this, joining "/" and a folder name
      // later would double the slash. The error_code overload does not throw on a failed lookup,
      // so ec has to be looked at.
      out->dest = std::filesystem::absolute(args[++i], ec).lexically_normal().string();
      if (ec) return usage_error("--dest: " + ec.message());
      while (out->dest.size() > 1 && out->dest.back() == '/') out->dest.pop_back();
    } else if (a == "--disk") {
      if (i + 1 >= args.size()) return usage_error(a + " needs a value");
      const std::string& v = args[++i];
      // Digits only and at most two of them keep atoi away from signs, blanks and overflow. "07"
      // is accepted as 7, while "0", "00" and "007" are refused.
      if (v.empty() || v.size() > 2 || v.find_first_not_of("0123456789") != std::string::npos ||
          std::atoi(v.c_str()) < 1 || std::atoi(v.c_str()) > SEKTAL_MAX_DISKS)
        return usage_error("--disk takes a number from 1");
      out->disk = std::atoi(v.c_str());
      have_disk = true;
    } else {
      return usage_error("unknown option '" + a + "'");
    }
  }
  if (!have_disk) return usage_error("--disk is required");
  // 0 stands for "not given", so a nonzero count without a destination has no copy to apply to.
  if (out->jobs && out->dest.empty()) return usage_error("--jobs belongs to --dest");
  return EXIT_OK;
}

// One found recording as a JSON object. The caller passes path because it depends on --dest; the
// channel is stored from 0 and shown from 1.
std::string json_line(int disk, const recovered_recording& r, const std::string& path,
                      const recorder_zone& zone) {
  const qv_recovered& i = r.info;
  // Indexed by record_type: 2 gives "M", and 5 or more falls back to "R" instead of reading past
  // the end of the array.
  static const char* const letters[] = {"R", "A", "M", "C", "H"};
  json_object o;
  o.number("disk", disk)
      .number("partition", r.partition)
      .number("channel", i.channel + 1)
      .text("type", i.record_type < 5 ? letters[i.record_type] : "R")
      .text("start", packed_time_text(i.start_time))
      .text("end", packed_time_text(i.end_time));
  if (zone.given)
    o.text("utc_start", utc_text_of(packed_civil(i.start_time), {}, zone))
        .text("utc_end", utc_text_of(packed_civil(i.end_time), {}, zone));
  return o.raw("clusters", cluster_runs_text(r.runs))
      .number("bytes", i.bytes)
      .text("completeness", completeness_text(i.completeness))
      .text("reason", recover_reason_text(i.reason))
      .text("directory_copy", dir_copy_text(i.dir_copy))
      .text("name", recovered_name(r))
      .text("path", path)
      .done();
}

// One found recording as tab-separated columns. The two UTC columns go after the name, so the ten
// columns before them keep their positions with and without --recorder-zone.
std::string text_line(int index, int disk, const recovered_recording& r, const recorder_zone& zone) {
  const qv_recovered& i = r.info;
  std::string utc;
  if (zone.given) {
    utc += '\t';
    utc += utc_text_of(packed_civil(i.start_time), {}, zone);
    utc += '\t';
    utc += utc_text_of(packed_civil(i.end_time), {}, zone);
  }
  return std::to_string(index) + "\tDisk" + std::to_string(disk) + "\t" + packed_time_text(i.start_time) +
         "\t" + packed_time_text(i.end_time) + "\t" + std::to_string(i.channel + 1) + "\t" +
         std::to_string(i.bytes) + "\t" + std::to_string(r.partition) + "\t" +
         completeness_text(i.completeness) + "\t" + recover_reason_text(i.reason) + "\t" + recovered_name(r) +
         utc;
}

// Lists first and copies second: the same scan result feeds the printed lines and the copy, so
// what is copied is exactly what was listed. Options are checked before any disk is touched.
int run_recover(const verb_args& args) {
  recover_args a;
  if (const int status = parse(args, &a)) return status;
  // Recovering is reading: repairs at mount stay in memory whatever was asked.
  choose_read_only(true);
  const disk_refresh_result refresh = refresh_disks();
  const int disk_count = get_i32(refresh.disk_table, disk_table::DISK_COUNT);
  // With no disk found the count is 0 and every number is refused here, before a.disk - 1 is used
  // as a position from 0.
  if (a.disk > disk_count) {
    std::fprintf(stderr, "reclift-cli: no disk %d (%d ZIZO disks found)\n", a.disk, disk_count);
    return EXIT_FAILED;
  }
  const std::vector<recovered_recording> found = scan_recovered(a.disk - 1);
  // Where --dest puts each one (relative to the destination without it).
  const std::string base = a.dest.empty() ? std::string() : a.dest + "/";
  if (a.json) {
    std::vector<std::string> objects;
    for (const recovered_recording& r : found)
      objects.push_back(json_line(a.disk, r, base + recovered_folder(r) + recovered_name(r), a.zone));
    print_json_array(objects);
  } else {
    for (size_t k = 0; k < found.size(); ++k)
      std::printf("%s\n", text_line(static_cast<int>(k + 1), a.disk, found[k], a.zone).c_str());
  }
  // Flushing here puts the whole listing out before a possibly long copy starts, and a listing
  // that cannot be written ends the run before anything is copied.
  if (std::fflush(stdout) != 0) return EXIT_FAILED;
  // Finding nothing counts as success; with --dest the worker is then not started at all.
  if (a.dest.empty() || found.empty()) return EXIT_OK;
  std::vector<held_entry> entries;
  for (const recovered_recording& r : found) entries.push_back({recovered_entry(r), 1});
  // Addresses are taken in a second pass, once entries has stopped growing: a push_back may move
  // the elements and leave earlier pointers dangling. entries must also stay alive and unchanged
  // until copy_entries returns.
  std::vector<const held_entry*> items;
  for (const held_entry& e : entries) items.push_back(&e);
  copy_settings settings;
  settings.jobs = a.jobs;
  settings.zone = a.zone;
  return copy_entries(items, a.dest, settings);
}

const verb_registration registration(
    "recover",
    "--disk N [--json] [--recorder-zone ZONE] [--dest DIR [--jobs N]]: recordings the disk holds that no "
    "listing shows (the zone adds their UTC instants); --dest copies them into DIR/DiskDD_PartPP/recovered/ "
    "with a manifest",
    run_recover);
}  // namespace
