/*
 * Takes the disks found now, looks each one up in the report, hashes it whole and collects
 * differences and notes in a verdict, which drive_verdict_line turns into one line of text. A hash
 * with nothing to compare it with becomes a note, not a difference. A disk that cannot be hashed
 * still gets its verdict, and the next disk follows.
 */
#include "core/verify_drives.h"

#include <filesystem>

#include "drive_info.h"

namespace {
// Makes paths comparable by their text alone: /a/../b.E01 equals /b.E01. Links are not resolved,
// and a path that cannot be made absolute is used as given.
std::string absolute_of(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// The report's drive of the same path, else of the same number.
const json_value* recorded_drive(const json_value& report, const std::string& path, int disk) {
  // Two passes, so that a matching path further down the list wins over a matching number before
  // it. The result points into the report and must not outlive it.
  const json_value& drives = report["drives"];
  for (const json_value& d : drives.items)
    if (absolute_of(d["path"].str()) == absolute_of(path)) return &d;
  // The report counts disks from 1: disk 0 here is its number 1.
  for (const json_value& d : drives.items)
    if (d["disk"].kind == json_value::number && static_cast<int>(d["disk"].number_value) == disk + 1)
      return &d;
  return nullptr;
}

// Raises compared for matches and differences alike, but not when there is no earlier hash, so
// matches() cannot be true on notes alone.
void compare(const char* what, const std::string& now, const std::string& then, const char* whose,
             drive_verdict* v) {
  if (then.empty()) {
    v->notes.push_back(std::string("no ") + what + " in " + whose + " to compare with");
    return;
  }
  ++v->compared;
  if (now != then)
    v->differences.push_back(std::string(what) + " " + now + " differs from " + whose + "'s " + then);
}
}  // namespace

std::vector<drive_verdict> verify_drives(const json_value& report,
                                         const std::function<void(int, uint64_t, uint64_t)>& progress) {
  const drive_report found = describe_drives();
  std::vector<drive_verdict> out;
  // The verdicts follow the disks present now; a drive that only the report names gets none.
  for (size_t i = 0; i < found.disks.size(); ++i) {
    const disk_backing& b = found.disks[i];
    drive_verdict v;
    v.disk = static_cast<int>(i);
    v.path = absolute_of(b.facts.path);
    v.stored_md5 = b.facts.stored_md5;
    v.stored_sha1 = b.facts.stored_sha1;
    if (const json_value* d = recorded_drive(report, b.facts.path, v.disk))
      v.recorded_sha256 = (*d)["sha256"].str();
    std::string error;
    if (!hash_whole_disk(
            v.disk, b.sectors * 512,
            [&](uint64_t done, uint64_t total) {
              if (progress) progress(v.disk, done, total);
            },
            &v.now, &error)) {
      // Nothing is compared for this disk: compared stays 0 and matches() is false.
      v.problem = error;
      out.push_back(std::move(v));
      continue;
    }
    compare("SHA-256", v.now.sha256, v.recorded_sha256, "the report", &v);
    // An image that stores one of the two hashes gets a note for the other; a drive that stores
    // neither gets no note.
    if (!v.stored_md5.empty() || !v.stored_sha1.empty()) {
      compare("MD5", v.now.md5, v.stored_md5, "the image", &v);
      compare("SHA-1", v.now.sha1, v.stored_sha1, "the image", &v);
    }
    out.push_back(std::move(v));
  }
  return out;
}

std::string drive_verdict_line(const drive_verdict& v) {
  std::string line = "Disk" + std::to_string(v.disk + 1) + " " + v.path + ": ";
  if (!v.problem.empty()) return line + "cannot be hashed: " + v.problem;
  std::string parts;
  const auto add = [&](const std::string& s) { parts += (parts.empty() ? "" : "; ") + s; };
  for (const std::string& d : v.differences) add(d);
  // Matches are named only when nothing differs, so one difference hides the hashes that agreed.
  // Without differences, each recorded or stored hash was compared and found equal.
  if (v.differences.empty()) {
    if (!v.recorded_sha256.empty()) add("SHA-256 " + v.now.sha256 + " matches the report");
    if (!v.stored_md5.empty()) add("MD5 " + v.now.md5 + " matches the image");
    if (!v.stored_sha1.empty()) add("SHA-1 " + v.now.sha1 + " matches the image");
  }
  for (const std::string& n : v.notes) add(n);
  // Says plainly that hashing alone proves nothing when there was no earlier hash.
  if (v.compared == 0) add("nothing to compare with: not verified");
  return line + parts;
}
