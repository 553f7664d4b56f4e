/*
 * Builds a report in memory from a download folder and, as a separate step, writes it there.
 * make_report reads the manifest first, because the offset and zone settled from it shape the
 * recordings, which then receive their verification results, previews, evidence runs and charts.
 * An unreadable or unparsable manifest ends it; other trouble becomes a line in the report.
 * write_report sets the earlier report aside before replacing the files, and adds the history row
 * last, once all of them are written.
 */
#include "core/report_writer.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "core/manifest.h"
#include "core/replace_file.h"
#include "core/report_dfxml.h"
#include "core/report_history.h"
#include "core/report_timeline.h"
#include "core/media.h"
#include "core/report_render.h"
#include "core/sha256.h"

#ifndef RECLIFT_VERSION
#define RECLIFT_VERSION "unknown"
#endif

namespace {
bool slurp(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string host_name() {
  char name[256] = "";
  // One byte less than the buffer is offered, so the zero it was filled with still ends a name
  // that gethostname cut short.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

bool make_report(const report_request& request, report* out, std::string* error) {
  // Built in a local and moved to *out only at the end, so a failed call leaves the caller's
  // report as it was.
  report r;
  r.work_started = request.work_started.empty() ? local_time_now() : request.work_started;
  // A field not given now keeps what the folder's last report said.
  const report_case before = previous_case_fields(request.dest);
  r.case_fields = request.case_fields;
  if (r.case_fields.case_name.empty()) r.case_fields.case_name = before.case_name;
  if (r.case_fields.examiner.empty()) r.case_fields.examiner = before.examiner;
  if (r.case_fields.notes.empty()) r.case_fields.notes = before.notes;
  r.program_version = RECLIFT_VERSION;
  r.folder = request.dest;
  r.command_line = request.command_line.empty() ? "desktop program" : request.command_line;
  // Taken whole from one side, unlike the case fields, so a selection never mixes two downloads.
  // An empty command_line is what marks it as not given.
  r.selection = request.selection.command_line.empty() ? previous_selection(request.dest) : request.selection;
  r.ffmpeg_version = media_library_versions();
  r.host = host_name();
  r.manifest_path = request.dest + "/" + MANIFEST_FILE_NAME;
  std::string text;
  if (!slurp(r.manifest_path, &text)) {
    *error = "cannot read " + r.manifest_path;
    return false;
  }
  manifest_contents manifest;
  if (!parse_manifest(text, &manifest, error)) {
    *error = r.manifest_path + ": " + *error;
    return false;
  }
  sha256_hash hash;
  // Hashes the very bytes that were parsed, so the hash fits the contents reported even if the
  // file changes on disk meanwhile.
  hash.update(text.data(), text.size());
  r.manifest_sha256 = sha256_hash::hex(hash.finish());
  // An offset given now wins over the manifest's; a difference between the two is reported but
  // does not stop the run.
  r.offset = request.offset.given ? request.offset : manifest.offset;
  if (request.offset.given && manifest.offset.given && request.offset.seconds != manifest.offset.seconds)
    r.problems.push_back("the clock offset given (" + format_offset(request.offset.seconds) +
                         ") differs from the manifest's (" + format_offset(manifest.offset.seconds) + ")");
  r.zone = request.zone;
  if (!r.zone.given && !manifest.recorder_zone.empty()) {
    std::string why;
    if (!parse_recorder_zone(manifest.recorder_zone, &r.zone, &why))
      r.problems.push_back("the manifest's recorder time zone '" + manifest.recorder_zone +
                           "' is not in this workstation's zone database: no UTC instants");
  }
  // The zones are compared as text, so two spellings of one zone count as a difference.
  if (request.zone.given && !manifest.recorder_zone.empty() && request.zone.text != manifest.recorder_zone)
    r.problems.push_back("the recorder's time zone given (" + request.zone.text +
                         ") differs from the manifest's (" + manifest.recorder_zone + ")");
  // Offset and zone must be settled by here, since the corrected and UTC times are derived from
  // them.
  r.recordings = recordings_of(manifest, r.offset, r.zone);
  // Paths as they are now, below the folder the manifest is in, and each
  // file read again.
  std::string why_not;
  if (!verify_files(request.dest, manifest, 0, nullptr, &r.files_now, &why_not))
    r.problems.push_back("the files were not read again: " + why_not);
  // Points into r.files_now.files, which must not grow or be reassigned while this map is in use.
  std::map<std::string, const file_check*> checked;
  for (const file_check& c : r.files_now.files) checked[c.path] = &c;
  // Recordings and manifest rows are paired by position, so r.recordings must not be sorted or
  // filtered before this loop.
  for (size_t i = 0; i < r.recordings.size() && i < manifest.rows.size(); ++i) {
    report_recording& rec = r.recordings[i];
    const auto folder = manifest.rows[i].find("folder");
    const std::string disk_folder = folder == manifest.rows[i].end() ? "" : folder->second;
    const std::string relative = path_in_folder(rec.destination, disk_folder);
    // The previews below open rec.destination, so it has to hold the present path by then. The
    // relative path stays the key for the check results and the name used in problem lines.
    rec.destination = request.dest + "/" + relative;
    if (const auto it = checked.find(relative); it != checked.end()) {
      rec.now = it->second->verdict;
      rec.now_detail = it->second->detail;
    }
    for (artifact& a : rec.exports) {
      if (!a.path.empty()) a.path = request.dest + "/" + path_in_folder(a.path, disk_folder);
      // A copy asked for and not made is a problem of the run, named.
      if (a.status != artifact_status::ok)
        r.copy_problems.push_back(relative + ": " + a.exporter + " copy not made: " +
                                  (a.reason.empty() ? artifact_status_text(a.status) : a.reason));
    }
    if (rec.status == "suspect")
      r.copy_problems.push_back(relative +
                                ": suspect: " + (rec.reason.empty() ? "no reason recorded" : rec.reason));
  }
  if (media_support_built()) {
    // Partial and suspect recordings get no preview. When none can be made for another, the reason
    // is dropped and no problem is listed.
    for (report_recording& rec : r.recordings)
      if (rec.status == "ok" || rec.status == "listed" || rec.status == "recovered") {
        std::string why;
        make_preview_png(rec.destination, &rec.preview_png, &why);
      }
  } else {
    r.problems.push_back("previews: " + std::string(MEDIA_NOT_BUILT));
  }
  r.drives = gather_drives(request.hash_evidence, request.progress);
  r.evidence_examined = !r.drives.empty();
  // Without drives the runs stay empty. A recording also needs a source and a size before its
  // place on the disk can be looked up.
  if (r.evidence_examined)
    for (report_recording& rec : r.recordings)
      if (!rec.source.empty() && rec.bytes > 0) rec.runs = evidence_runs_of(rec.source, rec.bytes);
  // Read before write_report appends this run's row, so the report shows only what came before it.
  r.history = read_history(request.dest);
  r.partitions = gather_partitions(request.disk_count, r.offset);
  // Reads each recording's times, channel, type and status, so it comes after recordings_of has
  // filled them.
  r.exported_chart = exported_timeline(r.recordings, r.offset);
  r.coverage_charts = coverage_timelines(request.disk_count);
  r.work_ended = local_time_now();
  *out = std::move(r);
  return true;
}

bool write_report(const std::string& dest, const report& made, std::string* error) {
  int kept = 0;
  // Must come before any replace_file, which would otherwise overwrite the earlier report under
  // its plain name.
  if (!keep_earlier_reports(dest, &kept, error)) return false;
  report r = made;
  // Listed after the step above, so that the report just set aside is named too. It goes into a
  // copy because the caller's report is const.
  r.earlier_reports = earlier_reports(dest);
  // The first failure skips the remaining files; those already replaced stay replaced, and no
  // history row is added.
  if (!replace_file(dest + "/" + REPORT_JSON_NAME, report_json(r), error) ||
      !replace_file(dest + "/" + REPORT_HTML_NAME, report_html(r), error) ||
      !replace_file(dest + "/" + REPORT_DFXML_NAME, report_dfxml(r), error))
    return false;
  std::string detail = files_summary(r.files_now);
  detail += r.evidence_examined ? "; " + std::to_string(r.drives.size()) + " evidence drive(s)"
                                : "; evidence not examined in this run";
  if (kept > 0) detail += "; the earlier report kept as reclift-report." + std::to_string(kept) + ".*";
  std::string ignored;  // the report itself is written; a history it cannot add to is no reason to fail
  append_history(dest, {r.work_ended, "report", r.files_now.all_match() ? "all match" : "mismatch", detail},
                 &ignored);
  return true;
}
