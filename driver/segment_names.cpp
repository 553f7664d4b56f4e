/*
 * Works out the names of sibling files in multi-file images from the text of one name, without
 * touching the file system. For EWF the three characters of the extension are stepped like a
 * counter, digits first and then letters. For raw pieces, parsing the first name yields stem,
 * number and width, from which the name of a given piece is built again.
 */
#include "segment_names.h"

#include <cctype>
#include <cstdio>

namespace {
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Steps one letter keeping its case; false when it was z or Z.
bool step_letter(char* c) {
  if (*c == 'z' || *c == 'Z') return false;
  ++*c;
  return true;
}
}  // namespace

std::string next_ewf_segment_name(const std::string& name) {
  if (name.size() < 4 || name[name.size() - 4] != '.') return "";
  std::string next = name;
  char* ext = &next[next.size() - 3];
  if (!is_letter(ext[0])) return "";
  if (is_digit(ext[1]) && is_digit(ext[2])) {
    const int number = (ext[1] - '0') * 10 + (ext[2] - '0') + 1;
    if (number <= 99) {
      ext[1] = static_cast<char>('0' + number / 10);
      ext[2] = static_cast<char>('0' + number % 10);
    } else {  // after .E99 come the letters, in the case of the first one
      const char a = std::isupper(static_cast<unsigned char>(ext[0])) ? 'A' : 'a';
      ext[1] = ext[2] = a;
    }
    return next;
  }
  if (!is_letter(ext[1]) || !is_letter(ext[2])) return "";
  // Carries from right to left: .EAZ resets Z to A and steps the middle letter, giving .EBA, and
  // .EZZ gives .FAA. When all three wrap, as for .ZZZ, no name is left.
  for (int i = 2; i >= 0; --i) {
    if (step_letter(&ext[i])) return next;
    ext[i] = std::isupper(static_cast<unsigned char>(ext[i])) ? 'A' : 'a';
  }
  return "";
}

bool parse_first_split_piece(const std::string& path, split_raw_name* out) {
  // Searching for the slash too keeps a dot in a folder name from being taken for the extension.
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.' || dot == 0 || path[dot - 1] == '/') return false;
  const std::string digits = path.substr(dot + 1);
  if (digits.size() < 3 || digits.size() > 9) return false;
  for (char c : digits) {
    if (!is_digit(c)) return false;
  }
  const uint64_t number = std::stoull(digits);
  if (number > 1) return false;
  *out = {path.substr(0, dot + 1), number, digits.size()};
  return true;
}

std::string split_piece_name(const split_raw_name& first, uint64_t number) {
  char digits[32];
  // The width is a minimum: width 3 turns 12 into 012, but 1000 keeps its four digits.
  std::snprintf(digits, sizeof digits, "%0*llu", static_cast<int>(first.width),
                static_cast<unsigned long long>(number));
  return first.stem + digits;
}
