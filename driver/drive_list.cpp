/*
 * Turns the entries of a sysfs block directory into an ordered list of /dev paths. Each entry name
 * is filtered by looking at its sysfs files, then the names are sorted by a text key, and only
 * then rewritten as paths. The order matters to callers, since a drive's number is its place in
 * this list.
 */
#include "drive_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace {
constexpr size_t NUMBER_WIDTH = 20;  // digits of the largest 64-bit number

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

std::string padded(const std::string& digits) {
  return digits.size() >= NUMBER_WIDTH ? digits : std::string(NUMBER_WIDTH - digits.size(), '0') + digits;
}

// Disk letters count a, b, ..., z, aa, ab, ...: the number they stand for.
std::string letters_as_number(const std::string& letters) {
  // Base 26 with digits 1 to 26 and no zero: z gives 26, aa gives 1 * 26 + 1 = 27, so sdaa follows
  // sdz.
  uint64_t n = 0;
  for (char c : letters) n = n * 26 + static_cast<uint64_t>(c - 'a' + 1);
  return padded(std::to_string(n));
}

// A key whose plain string order is the natural name order: runs of digits
// padded to equal width, disk letters after a lettered family as numbers.
std::string sort_key(const std::string& name) {
  static const char* const lettered_families[] = {"xvd", "sd", "hd", "vd"};
  std::string key;
  size_t pos = 0;
  for (const char* family : lettered_families) {
    const size_t length = std::strlen(family);
    if (name.compare(0, length, family) != 0) continue;
    size_t end = length;
    while (end < name.size() && is_lower(name[end])) ++end;
    // No letters, or more than 12, leaves the key empty and pos at 0, so the loop below handles
    // the whole name as plain text. Twelve letters still fit in 64 bits.
    if (end == length || end - length > 12) break;
    key = family + letters_as_number(name.substr(length, end - length));
    pos = end;
    break;
  }
  // Splits the rest into alternating runs of digits and other characters. In nvme2n1 the 2 becomes
  // nineteen zeros and a 2, which sorts before the padded 10 of nvme10n1.
  while (pos < name.size()) {
    size_t end = pos;
    const bool digits = is_digit(name[pos]);
    while (end < name.size() && is_digit(name[end]) == digits) ++end;
    const std::string run = name.substr(pos, end - pos);
    key += digits ? padded(run) : run;
    pos = end;
  }
  return key;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool wanted(const std::string& sys_block, const std::string& name) {
  if (starts_with(name, "ram") || starts_with(name, "zram")) return false;
  const std::string dir = sys_block + "/" + name;
  // sysfs gives a partition's directory a "partition" file, which a whole disk lacks.
  if (exists(dir + "/partition")) return false;
  if (starts_with(name, "loop") && !exists(dir + "/loop/backing_file")) return false;
  return true;
}
}  // namespace

bool natural_less(const std::string& a, const std::string& b) { return sort_key(a) < sort_key(b); }

std::vector<std::string> block_devices(const std::string& sys_block) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code given, a directory that cannot be opened yields an empty list instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(sys_block, error)) {
    std::string name = entry.path().filename().string();
    if (wanted(sys_block, name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), natural_less);
  std::vector<std::string> paths;
  for (std::string& name : names) {
    // Comes after the filter, because the sysfs directories carry the name with '!'.
    std::replace(name.begin(), name.end(), '!', '/');  // e.g. cciss!c0d0 is /dev/cciss/c0d0
    paths.push_back("/dev/" + name);
  }
  return paths;
}
