/*
 * Turns the reports of a download worker into counts and into the lines a host shows at its end.
 * count_outcomes sorts the reports by status; download_summary_lines puts the totals first, then
 * folders, recovered recordings and manifest, and last a line for what went wrong with single
 * recordings. Sentences go through translate as templates with numbered places, so names and
 * numbers are filled in apart from the wording.
 */
#include "core/download_summary.h"

#include <cstdio>
#include <map>
#include <set>

#include "core/exporter.h"
#include "core/manifest.h"
#include "core/recovered.h"

namespace {
std::string file_name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when bytes were kept under a name other than the final one. An empty written_path means
// nothing was left, and one equal to dest_path is the finished file.
bool kept_some(const copy_report& r) { return !r.written_path.empty() && r.written_path != r.dest_path; }

// What was left of an entry that was not copied whole.
std::string left_behind(const copy_report& r, translate_fn translate) {
  if (!kept_some(r)) return fill_text(translate, "nothing written", {});
  return fill_text(translate, "%1 bytes kept as %2",
                   {std::to_string(r.bytes_copied), file_name_of(r.written_path)});
}

std::string count(size_t n) { return std::to_string(n); }

// "Disk2 partition 0 into Disk01_Part00, ..." for the disks and partitions copied from.
std::string folder_line(const std::vector<copy_report>& reports, translate_fn translate) {
  // The set names each disk and partition once, in ascending order, however many recordings came
  // from it.
  std::set<std::pair<int, int>> parts;
  for (const copy_report& r : reports)
    if (r.item) parts.insert({r.item->entry.disk, r.item->entry.partition});
  std::string line;
  for (const auto& [disk, part] : parts) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "Disk%02d_Part%02d", disk, part);
    if (!line.empty()) line += ", ";
    // The text shows the disk 1-based while the folder keeps the 0-based number: disk 1 reads
    // "Disk2" and goes into Disk01. Partitions are 0-based in both.
    line += fill_text(translate, "Disk%1 partition %2 into %3",
                      {count(static_cast<size_t>(disk) + 1), count(static_cast<size_t>(part)), folder});
  }
  return line.empty() ? line : fill_text(translate, "folders: %1", {line});
}

// "recovered: 2 whole, 1 tail-lost"; empty without recovered recordings.
std::string recovered_line(const std::vector<copy_report>& reports, translate_fn translate) {
  // Keyed by the untranslated text, so the order of the parts is the same in every language;
  // translation happens only as the line is built.
  std::map<std::string, size_t> by_completeness;
  for (const copy_report& r : reports)
    if (r.item && r.item->entry.recovered)
      ++by_completeness[completeness_text(r.item->entry.recovered->info.completeness)];
  std::string line;
  for (const auto& [completeness, n] : by_completeness) {
    if (!line.empty()) line += ", ";
    line += count(n) + " " + translate(completeness);
  }
  return line.empty() ? line : fill_text(translate, "recovered recordings: %1", {line});
}
}  // namespace

download_counts count_outcomes(const std::vector<copy_report>& reports) {
  download_counts c;
  for (const copy_report& r : reports) {
    switch (r.status) {
      case copy_status::ok: ++c.copied; break;
      case copy_status::suspect: ++c.copied_suspect; break;
      case copy_status::partial: ++c.partial; break;
      // A failed copy that left bytes under another name counts as partial, so failed holds only
      // those with nothing kept.
      case copy_status::failed: ++(kept_some(r) ? c.partial : c.failed); break;
      case copy_status::cancelled: ++c.cancelled; break;
    }
    // Only whole copies add bytes: ok with 1000, suspect with 500 and partial with 300 give 1500.
    if (r.status == copy_status::ok || r.status == copy_status::suspect) c.bytes += r.bytes_copied;
  }
  return c;
}

std::vector<std::string> download_summary_lines(const download_worker& worker, const std::string& destination,
                                                translate_fn translate) {
  const std::vector<copy_report>& reports = worker.reports();
  const download_counts c = count_outcomes(reports);
  std::vector<std::string> lines;
  // Whole copies count as copied, suspect or not: the folder holds them.
  lines.push_back(fill_text(
      translate, "%1 of %2 recordings copied, %3 bytes, to %4",
      {count(c.copied + c.copied_suspect), count(reports.size()), std::to_string(c.bytes), destination}));
  // Splits the first line's total. With two ok, one suspect and two failed that left nothing, the
  // first line says 3 of 5 and this one 2, 1, 0, 2, 0.
  lines.push_back(fill_text(
      translate, "copied %1, copied but suspect %2, partial %3, failed %4, cancelled %5",
      {count(c.copied), count(c.copied_suspect), count(c.partial), count(c.failed), count(c.cancelled)}));
  // Both helpers return an empty string when they have nothing to tell, and the line is then left
  // out.
  if (const std::string folders = folder_line(reports, translate); !folders.empty()) lines.push_back(folders);
  if (const std::string recovered = recovered_line(reports, translate); !recovered.empty())
    lines.push_back(recovered);
  // Built up in one string, so the earlier manifest's name and a write error follow on the same
  // line.
  std::string manifest = fill_text(translate, "manifest: %1", {MANIFEST_FILE_NAME});
  if (!worker.kept_manifest().empty())
    manifest.append(1, ' ').append(
        fill_text(translate, "(the earlier one kept as %1)", {worker.kept_manifest()}));
  if (!worker.manifest_error().empty())
    manifest.append(1, ' ').append(fill_text(translate, "not written whole: %1", {worker.manifest_error()}));
  lines.push_back(manifest);
  size_t not_started = 0;
  // Recordings with status ok get no line of their own here. A failed one is listed as failed even
  // where the counts have it under partial, and left_behind then names the kept file.
  for (const copy_report& r : reports) {
    const std::string name = file_name_of(r.dest_path);
    if (r.status == copy_status::suspect)
      lines.push_back(fill_text(translate, "copied but suspect: %1: %2", {name, r.reason}));
    else if (r.status == copy_status::failed)
      lines.push_back(
          fill_text(translate, "failed: %1: %2; %3", {name, r.reason, left_behind(r, translate)}));
    else if (r.status == copy_status::partial)
      lines.push_back(fill_text(translate, "partial: %1: %2, zero-filled (bytes %3)",
                                {name, r.reason, holes_text(r.holes)}));
    else if (r.status == copy_status::cancelled && r.written_path.empty())
      ++not_started;
    else if (r.status == copy_status::cancelled)
      lines.push_back(fill_text(translate, "cancelled: %1; %2", {name, left_behind(r, translate)}));
    // Starts at 1, so the first artifact gets no line. The loop runs whatever the recording's
    // status, since a whole copy can still lack a later artifact.
    for (size_t i = 1; i < r.artifacts.size(); ++i) {
      const artifact& a = r.artifacts[i];
      if (a.status == artifact_status::ok) continue;
      // Null when no exporter has that name; the stored name then stands in for the title.
      const exporter* e = exporter_named(a.exporter);
      lines.push_back(fill_text(translate, "not made: %1 of %2: %3",
                                {translate(e ? e->title() : a.exporter), name, a.reason}));
    }
  }
  // Cancelled recordings without a written file are gathered into one line, so that stopping a
  // long download early does not list every one that was waiting.
  if (not_started > 0)
    lines.push_back(fill_text(translate, "not started: %1 recordings (cancelled)", {count(not_started)}));
  return lines;
}
