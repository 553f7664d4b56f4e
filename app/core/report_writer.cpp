#include "core/report_writer.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/manifest.h"
#include "core/replace_file.h"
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
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

bool make_report(const report_request& request, report* out, std::string* error) {
  report r;
  r.work_started = request.work_started.empty() ? local_time_now() : request.work_started;
  r.case_fields = request.case_fields;
  r.program_version = RECLIFT_VERSION;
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
  hash.update(text.data(), text.size());
  r.manifest_sha256 = sha256_hash::hex(hash.finish());
  r.offset = request.offset.given ? request.offset : manifest.offset;
  if (request.offset.given && manifest.offset.given && request.offset.seconds != manifest.offset.seconds)
    r.problems.push_back("the clock offset given (" + format_offset(request.offset.seconds) +
                         ") differs from the manifest's (" + format_offset(manifest.offset.seconds) + ")");
  r.recordings = recordings_of(manifest, r.offset);
  if (media_support_built()) {
    for (report_recording& rec : r.recordings)
      if (rec.status == "ok" || rec.status == "listed" || rec.status == "recovered") {
        std::string why;
        make_preview_png(rec.destination, &rec.preview_png, &why);
      }
  } else {
    r.problems.push_back("previews: " + std::string(MEDIA_NOT_BUILT));
  }
  r.drives = gather_drives(request.hash_evidence, request.progress);
  r.partitions = gather_partitions(request.disk_count, r.offset);
  r.exported_chart = exported_timeline(r.recordings, r.offset);
  r.coverage_charts = coverage_timelines(request.disk_count);
  r.work_ended = local_time_now();
  *out = std::move(r);
  return true;
}

bool write_report(const std::string& dest, const report& r, std::string* error) {
  return replace_file(dest + "/" + REPORT_JSON_NAME, report_json(r), error) &&
         replace_file(dest + "/" + REPORT_HTML_NAME, report_html(r), error);
}
