/*
 * Reads the folder's manifest, has verify_files compare the files with it and, on request, has
 * verify_drives compare the drives with the stored JSON report. Both verdicts meet in one
 * verify_outcome, whose all_match() picks the word written to the history. A mismatch still
 * returns true, so callers must ask all_match() for the result.
 */
#include "core/verify_folder.h"

#include <fstream>
#include <iterator>

#include "core/manifest.h"
#include "core/report_gather.h"
#include "core/report_history.h"
#include "core/report_model.h"

namespace {
std::string slurp(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

bool verify_outcome::all_match() const {
  if (!files.all_match()) return false;
  for (const drive_verdict& d : drives)
    if (!d.matches()) return false;
  // Drives asked for but none examined count as a mismatch: drives_examined true with an empty
  // list gives false.
  return !drives_examined || !drives.empty();
}

bool verify_folder(const verify_request& request, verify_outcome* out, std::string* error) {
  const std::string manifest_path = request.dest + "/" + MANIFEST_FILE_NAME;
  bool ok = false;
  const std::string text = slurp(manifest_path, &ok);
  if (!ok) {
    *error = "cannot read " + manifest_path;
    return false;
  }
  manifest_contents manifest;
  if (!parse_manifest(text, &manifest, error)) {
    *error = manifest_path + ": " + *error;
    return false;
  }
  verify_outcome v;
  if (!verify_files(request.dest, manifest, request.jobs, nullptr, &v.files, error)) return false;
  if (request.drives) {
    v.drives_examined = true;
    json_value report;
    std::string ignored;
    const std::string report_text = slurp(request.dest + "/" + REPORT_JSON_NAME, &ok);
    // A missing or malformed report does not end the check: the drives are then verified against
    // an empty json_value, and the parser's error text is dropped.
    if (!ok || !parse_json(report_text, &report, &ignored)) report = json_value{};
    v.drives = verify_drives(report, request.drive_progress);
  }
  std::string detail = files_summary(v.files);
  if (v.drives_examined) {
    if (v.drives.empty()) detail += "; no evidence drive could be examined";
    for (const drive_verdict& d : v.drives) detail += "; " + drive_verdict_line(d);
  } else {
    detail += "; evidence not examined in this run";
  }
  std::string why;
  if (!append_history(request.dest,
                      {local_time_now(), "verify", v.all_match() ? "all match" : "mismatch", detail}, &why))
    v.history_problem = why;
  *out = std::move(v);
  return true;
}
