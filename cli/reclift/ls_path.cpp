/*
 * Splits a path into the text before the partition and up to four components, and checks each by
 * the form its place requires. The number of components decides the level, so a day or channel
 * cannot be left out. Only the text is looked at, not the disk. *out counts just when
 * parse_ls_path returns true, as entries_pattern is set before the checks.
 */
#include "ls_path.h"

#include <cctype>
#include <vector>

#include "qv_host.h"

namespace {

bool digits(const std::string& s, size_t from, size_t count) {
  if (from + count > s.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

int number(const std::string& s, size_t from, size_t count) { return std::stoi(s.substr(from, count)); }

// "ide" + disk letter + partition number.
bool partition_name(const std::string& s) {
  // Five characters leave at least one digit after the disk letter: "idea0" passes, "idea" does
  // not.
  return s.size() >= 5 && s.compare(0, 3, "ide") == 0 && s[3] >= 'a' && s[3] <= 'z' &&
         digits(s, 4, s.size() - 4);
}

// "YYYY-MM-DD", as day folders are named.
bool day_name(const std::string& s) {
  if (s.size() != 10 || !digits(s, 0, 4) || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' ||
      !digits(s, 8, 2))
    return false;
  const int month = number(s, 5, 2), day = number(s, 8, 2);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// "000" to the highest channel folder.
bool channel_name(const std::string& s) {
  return s.size() == 3 && digits(s, 0, 3) && number(s, 0, 3) <= static_cast<int>(MAX_CHANNEL_FOLDER);
}

}  // namespace

bool parse_ls_path(const std::string& path, ls_target* out) {
  const size_t at = path.find("/ide");
  if (at == std::string::npos) return false;
  // Components below the text before the partition, empty ones (// or a
  // final /) skipped as a shell would.
  std::vector<std::string> parts;
  // "/mnt/idea0//2024-03-14/" gives idea0 and 2024-03-14. The last round sets start past
  // path.size(), which ends the loop.
  for (size_t start = at + 1; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  out->entries_pattern = parts.size() > 1 && parts.back() == "*";
  if (out->entries_pattern) parts.pop_back();
  if (parts.empty() || parts.size() > 4 || !partition_name(parts[0])) return false;
  if (parts.size() > 1 && !day_name(parts[1])) return false;
  if (parts.size() > 2 && !channel_name(parts[2])) return false;
  if (parts.size() > 3 && (parts[3] == "*" || out->entries_pattern)) return false;
  static constexpr ls_level LEVELS[] = {ls_level::partition, ls_level::day, ls_level::channel,
                                        ls_level::recording};
  // One to four parts pick index 0 to 3, so LEVELS must stay in the order of the tree.
  out->level = LEVELS[parts.size() - 1];
  out->folder = path.substr(0, at);
  for (size_t i = 0; i < parts.size() && i < 3; ++i) out->folder += "/" + parts[i];
  out->name = parts.size() > 3 ? parts[3] : "";
  return true;
}
