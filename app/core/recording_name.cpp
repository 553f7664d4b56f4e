/*
 * Parses and builds recording file names as plain text, without touching a disk. The times are
 * read from fixed positions, while the type is found by its brackets, so a name can fail one and
 * pass the other. The views returned point into the caller's name and live no longer than it does.
 */
#include "core/recording_name.h"

namespace {
// Reads s[at] and s[at + 1] unchecked; parse_name_times tests the length first.
bool two_digits(std::string_view s, size_t at, int* out) {
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  *out = (a - '0') * 10 + (b - '0');
  return true;
}
}  // namespace

bool parse_name_times(std::string_view name, name_times* out) {
  // "HH.MM.SS-HH.MM.SS" is 17 characters, the last pair starting at 15.
  if (name.size() < 17) return false;
  if (name[2] != '.' || name[5] != '.' || name[8] != '-' || name[11] != '.' || name[14] != '.') return false;
  name_times t{};
  if (!two_digits(name, 0, &t.start_hour) || !two_digits(name, 3, &t.start_minute) ||
      !two_digits(name, 6, &t.start_second) || !two_digits(name, 9, &t.end_hour) ||
      !two_digits(name, 12, &t.end_minute) || !two_digits(name, 15, &t.end_second))
    return false;
  if (t.start_hour > 23 || t.start_minute > 59 || t.start_second > 59 || t.end_hour > 23 ||
      t.end_minute > 59 || t.end_second > 59)
    return false;
  *out = t;
  return true;
}

std::string_view name_type_text(std::string_view name) {
  const size_t open = name.find('[');
  if (open == std::string_view::npos) return {};
  const size_t close = name.find(']', open + 1);
  if (close == std::string_view::npos) return {};
  return name.substr(open + 1, close - open - 1);
}

bool name_matches_type(std::string_view name, char type_letter) {
  if (type_letter == 'T') return true;
  return name_type_text(name).find(type_letter) != std::string_view::npos;
}

bool is_type_letter(char letter) {
  return letter == 'T' || letter == 'R' || letter == 'C' || letter == 'A' || letter == 'M';
}

std::string partial_copy_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  // A slash behind the last dot means the dot belongs to a folder: "a.b/rec" becomes
  // "a.b/rec[partial]", but "a/rec.dav" becomes "a/rec[partial].dav".
  const size_t at = dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos
                        ? name.size()
                        : dot;
  return std::string(name.substr(0, at)) + "[partial]" + std::string(name.substr(at));
}
