#include "core/download_summary.h"

#include "core/exporter.h"
#include "core/manifest.h"

namespace {
std::string file_name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What was left of an entry that was not copied whole.
std::string left_behind(const copy_report& r) {
  if (r.written_path.empty() || r.written_path == r.dest_path) return "nothing written";
  return std::to_string(r.bytes_copied) + " bytes kept as " + file_name_of(r.written_path);
}
}  // namespace

std::vector<std::string> download_summary_lines(const download_worker& worker,
                                                const std::string& destination) {
  const std::vector<copy_report>& reports = worker.reports();
  size_t copied = 0;
  uint64_t bytes = 0;
  for (const copy_report& r : reports) {
    if (r.status != copy_status::ok) continue;
    ++copied;
    bytes += r.bytes_copied;
  }
  std::vector<std::string> lines;
  lines.push_back(std::to_string(copied) + " of " + std::to_string(reports.size()) + " recordings copied, " +
                  std::to_string(bytes) + " bytes, to " + destination);
  std::string manifest = "manifest: " + std::string(MANIFEST_FILE_NAME);
  if (!worker.kept_manifest().empty())
    manifest += " (the earlier one kept as " + worker.kept_manifest() + ")";
  if (!worker.manifest_error().empty()) manifest += " not written whole: " + worker.manifest_error();
  lines.push_back(manifest);
  size_t not_started = 0;
  for (const copy_report& r : reports) {
    const std::string name = file_name_of(r.dest_path);
    if (r.status == copy_status::failed)
      lines.push_back("failed: " + name + ": " + r.reason + "; " + left_behind(r));
    else if (r.status == copy_status::cancelled && r.written_path.empty())
      ++not_started;
    else if (r.status == copy_status::cancelled)
      lines.push_back("cancelled: " + name + "; " + left_behind(r));
    for (size_t i = 1; i < r.artifacts.size(); ++i) {
      const artifact& a = r.artifacts[i];
      if (a.status == artifact_status::ok) continue;
      const exporter* e = exporter_named(a.exporter);
      lines.push_back("not made: " + std::string(e ? e->title() : a.exporter.c_str()) + " of " + name + ": " +
                      a.reason);
    }
  }
  if (not_started > 0)
    lines.push_back("not started: " + std::to_string(not_started) + " recordings (cancelled)");
  return lines;
}
