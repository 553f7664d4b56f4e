/*
 * Keeps a folder's reports and its history through plain file operations, with no state held
 * between calls. A report's name is a fixed stem and one of three suffixes, and a number between
 * them marks an earlier one: keep_earlier_reports makes such names and earlier_reports finds them
 * again through number_of. previous_case_fields and previous_selection read back keys that
 * report_json writes, so they must run before the current report is renamed away. append_history
 * and read_history share one CSV layout.
 */
#include "core/report_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/json_read.h"
#include "core/manifest.h"
#include "core/manifest_reader.h"
#include "core/replace_file.h"
#include "core/sha256.h"

namespace {
const char* const SUFFIXES[] = {".html", ".json", ".dfxml"};
// The names must stay the keys read_history looks up, in the order append_history writes the
// fields.
constexpr const char HISTORY_HEADER[] = "time,action,result,detail\n";

// A file that cannot be opened gives *ok false and "". An empty file gives "" with *ok true, so
// callers that parse the text test both.
std::string slurp(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  *ok = static_cast<bool>(in) || in.eof();
  return text;
}

// Links are not followed, so a symbolic link counts as a taken name even when its target is gone.
bool exists_at(int dir, const std::string& name) {
  struct stat st {};
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// "reclift-report.N.SUFFIX" to N, or 0.
int number_of(const std::string& name) {
  const std::string stem = "reclift-report.";
  if (name.rfind(stem, 0) != 0) return 0;
  size_t at = stem.size();
  int n = 0;
  // The bound ends the loop long before n could overflow; digits left over stay in the rest, match
  // no suffix and give 0. "reclift-report.12.json" leaves ".json" and gives 12.
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && n < 1000000)
    n = n * 10 + (name[at++] - '0');
  if (at == stem.size() || at >= name.size()) return 0;
  const std::string rest = name.substr(at);
  for (const char* s : SUFFIXES)
    if (rest == s) return n;
  return 0;
}
}  // namespace

bool keep_earlier_reports(const std::string& dest, int* kept, std::string* error) {
  *kept = 0;
  const int dir = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    *error = "cannot open " + dest + ": " + std::strerror(errno);
    return false;
  }
  bool any = false;
  for (const char* s : SUFFIXES) any = any || exists_at(dir, std::string("reclift-report") + s);
  bool ok = true;
  if (any) {
    int n = 1;
    // One number serves all three suffixes, so the files of one report stay together: if only
    // reclift-report.1.html exists, 1 is passed over for the others too and n becomes 2.
    for (;; ++n) {
      bool free = true;
      for (const char* s : SUFFIXES)
        free = free && !exists_at(dir, "reclift-report." + std::to_string(n) + s);
      if (free) break;
    }
    for (const char* s : SUFFIXES) {
      const std::string from = std::string("reclift-report") + s;
      if (!exists_at(dir, from)) continue;
      if (rename_no_replace(dir, from.c_str(), ("reclift-report." + std::to_string(n) + s).c_str()) != 0) {
        *error = "cannot keep the earlier " + from + ": " + std::strerror(errno);
        ok = false;
        break;
      }
    }
    if (ok) *kept = n;
  }
  ::close(dir);
  return ok;
}

std::vector<report_file> earlier_reports(const std::string& dest) {
  std::vector<std::pair<int, std::string>> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dest, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (const int n = number_of(name); n > 0 && it->is_regular_file(ec)) found.emplace_back(n, name);
  }
  // Sorts by number first, then by name, so 2 comes before 10, which an order by name alone would
  // turn round.
  std::sort(found.begin(), found.end());
  std::vector<report_file> files;
  for (const auto& f : found) {
    bool ok = false;
    const std::string text = slurp(dest + "/" + f.second, &ok);
    sha256_hash h;
    h.update(text.data(), text.size());
    // A file that cannot be read stays in the list with an empty hash, so the report still names
    // it.
    files.push_back({f.second, ok ? sha256_hash::hex(h.finish()) : std::string()});
  }
  return files;
}

report_case previous_case_fields(const std::string& dest) {
  bool ok = false;
  const std::string text = slurp(dest + "/" + REPORT_JSON_NAME, &ok);
  json_value v;
  std::string error;
  report_case c;
  if (!ok || text.empty() || !parse_json(text, &v, &error)) return c;
  const json_value& fields = v["case"];
  c.case_name = fields["case"].str();
  c.examiner = fields["examiner"].str();
  c.notes = fields["notes"].str();
  return c;
}

report_selection previous_selection(const std::string& dest) {
  bool ok = false;
  const std::string text = slurp(dest + "/" + REPORT_JSON_NAME, &ok);
  json_value v;
  std::string error;
  report_selection s;
  if (!ok || text.empty() || !parse_json(text, &v, &error)) return s;
  const json_value& f = v["selection"];
  s.command_line = f["command_line"].str();
  s.disk = f["disk"].str();
  s.channel = f["channel"].str();
  s.type = f["type"].str();
  s.from = f["from"].str();
  s.to = f["to"].str();
  s.recorder_zone = f["recorder_zone"].str();
  s.clock_offset = f["clock_offset"].str();
  return s;
}

bool append_history(const std::string& dest, const history_entry& entry, std::string* error) {
  const std::string path = dest + "/" + HISTORY_FILE_NAME;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // The header goes only into a file that is still empty, and in the same write as the first row.
  std::string text = fstat(fd, &st) == 0 && st.st_size == 0 ? HISTORY_HEADER : "";
  text += csv_field(entry.time) + "," + csv_field(entry.action) + "," + csv_field(entry.result) + "," +
          csv_field(entry.detail) + "\n";
  const ssize_t n = ::write(fd, text.data(), text.size());
  // Success needs both the full length written and the flush to disk.
  const bool ok = n == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  if (!ok) *error = "cannot write " + path + ": " + std::strerror(errno);
  ::close(fd);
  return ok;
}

std::vector<history_entry> read_history(const std::string& dest) {
  bool ok = false;
  const std::string text = slurp(dest + "/" + HISTORY_FILE_NAME, &ok);
  manifest_contents rows;
  std::string error;
  std::vector<history_entry> out;
  if (!ok || text.empty() || !parse_manifest(text, &rows, &error)) return out;
  for (const auto& row : rows.rows) {
    // A column the file lacks reads as "" and does not drop the row.
    const auto get = [&](const char* key) {
      const auto it = row.find(key);
      return it == row.end() ? std::string() : it->second;
    };
    out.push_back({get("time"), get("action"), get("result"), get("detail")});
  }
  return out;
}
