/*
 * Keeps the status of every byte of a disk as an ordered map from the start of each run to its
 * status. A run ends where the next one starts, and the last ends at size_, so a non-empty map has
 * a key at 0. set() and parse() join neighbouring runs of one status, and the queries walk from
 * run to run with run_end. text() and parse() carry the map to and from the file format, which
 * read_rescue_map loads from a path.
 */
#include "core/rescue_map.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {
bool known_status(char c) { return c == '?' || c == '*' || c == '/' || c == '-' || c == '+'; }

// A number as ddrescue writes it (0x hexadecimal) or plain decimal.
bool parse_number(const std::string& text, uint64_t* out) {
  if (text.empty()) return false;
  // A bare "0x" is too short to count as hexadecimal and is then refused at its x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  uint64_t v = 0;
  for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    const uint64_t base = hex ? 16 : 10;
    // Tests before multiplying, so v cannot wrap. In decimal, 1844674407370955161 may still take a
    // final 5, which gives UINT64_MAX, but not a 6.
    if (v > (UINT64_MAX - static_cast<uint64_t>(digit)) / base) return false;
    v = v * base + static_cast<uint64_t>(digit);
  }
  *out = v;
  return true;
}
}  // namespace

rescue_map::rescue_map(uint64_t size) : size_(size) {
  if (size_) starts_[0] = rescue_status::untried;
}

rescue_status rescue_map::at(uint64_t pos) const {
  // upper_bound finds the first run starting after pos, so the one before it holds pos. A position
  // past the end gets the last run's status, and an empty map gives untried.
  auto it = starts_.upper_bound(pos);
  if (it == starts_.begin()) return rescue_status::untried;
  return std::prev(it)->second;
}

void rescue_map::set(uint64_t pos, uint64_t size, rescue_status status) {
  if (pos >= size_ || size == 0) return;
  // Compares by subtraction because pos + size could overflow.
  const uint64_t end = size > size_ - pos ? size_ : pos + size;
  // Read before the erase, which may remove the run that reaches past end. With 0 '?', 20 '+', 50
  // '?' in a map of 100, set(50, 10, '+') drops key 50 but must still put '?' back at 60. Joining
  // then leaves 0 '?', 20 '+', 60 '?'.
  const rescue_status after = at(end);
  // Runs now start at pos and, unless the map ends there, again at end.
  starts_.erase(starts_.lower_bound(pos), starts_.lower_bound(end));
  starts_[pos] = status;
  if (end < size_ && !starts_.count(end)) starts_[end] = after;
  // Neighbours of one status are one run.
  auto here = starts_.find(pos);
  // erase returns the run after the removed one, so stepping back lands on the left neighbour,
  // which now covers both.
  if (here != starts_.begin() && std::prev(here)->second == status) here = std::prev(starts_.erase(here));
  auto next = std::next(here);
  if (next != starts_.end() && next->second == here->second) starts_.erase(next);
}

uint64_t rescue_map::run_end(uint64_t pos) const {
  if (pos >= size_) return size_;
  auto it = starts_.upper_bound(pos);
  const rescue_status status = std::prev(it)->second;
  for (; it != starts_.end(); ++it)
    if (it->second != status) return it->first;
  return size_;
}

std::vector<byte_run> rescue_map::with_status(uint64_t pos, uint64_t size, rescue_status status) const {
  std::vector<byte_run> out;
  // A pos beyond the map leaves no room, so end becomes size_, or pos when size is 0, and the loop
  // does not start.
  const uint64_t end = size > size_ - std::min(pos, size_) ? size_ : pos + size;
  for (uint64_t at_pos = pos; at_pos < end;) {
    const uint64_t stop = std::min(run_end(at_pos), end);
    if (at(at_pos) == status) out.push_back({at_pos, stop - at_pos});
    at_pos = stop;
  }
  return out;
}

std::vector<byte_run> rescue_map::not_finished(uint64_t pos, uint64_t size) const {
  std::vector<byte_run> out;
  const uint64_t end = size > size_ - std::min(pos, size_) ? size_ : pos + size;
  for (uint64_t at_pos = pos; at_pos < end;) {
    const uint64_t stop = std::min(run_end(at_pos), end);
    if (at(at_pos) != rescue_status::finished) {
      // Joins touching stretches of different unfinished statuses: '?' over 0 to 10 and '-' over
      // 10 to 20 come out as one run of 20 bytes.
      if (!out.empty() && out.back().pos + out.back().size == at_pos)
        out.back().size += stop - at_pos;
      else
        out.push_back({at_pos, stop - at_pos});
    }
    at_pos = stop;
  }
  return out;
}

uint64_t rescue_map::bytes_with(rescue_status status) const {
  uint64_t total = 0;
  for (auto it = starts_.begin(); it != starts_.end(); ++it) {
    const uint64_t end = std::next(it) == starts_.end() ? size_ : std::next(it)->first;
    if (it->second == status) total += end - it->first;
  }
  return total;
}

std::string rescue_map::text(const std::string& command_line, uint64_t current_pos, int current_pass) const {
  std::string out = "# Mapfile. Created by Reclift\n# Command line: " + command_line + "\n";
  char line[96];
  // The current status is '?' while any byte is untried and '+' after that, even if bad runs
  // remain.
  std::snprintf(line, sizeof line,
                "# current_pos  current_status  current_pass\n0x%08" PRIX64 "     %c               %d\n",
                current_pos, bytes_with(rescue_status::untried) ? '?' : '+', current_pass);
  out += line;
  out += "#      pos        size  status\n";
  for (auto it = starts_.begin(); it != starts_.end(); ++it) {
    const uint64_t end = std::next(it) == starts_.end() ? size_ : std::next(it)->first;
    std::snprintf(line, sizeof line, "0x%08" PRIX64 "  0x%08" PRIX64 "  %c\n", it->first, end - it->first,
                  static_cast<char>(it->second));
    out += line;
  }
  return out;
}

bool rescue_map::parse(const std::string& text, rescue_map* out, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  bool status_line = false;
  rescue_map map;
  // Where the next run must start. Beginning at 0, it makes the runs cover the disk without gap or
  // overlap.
  uint64_t expected = 0;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string a, b, c;
    fields >> a >> b >> c;
    if (!status_line) {  // current_pos current_status [current_pass]
      uint64_t ignored = 0;
      // The position must be a number but its value is dropped. The status may be any single
      // character, and the pass may be absent.
      if (!parse_number(a, &ignored) || b.size() != 1) {
        *error = "line " + std::to_string(number) + ": not a map's status line";
        return false;
      }
      status_line = true;
      continue;
    }
    uint64_t pos = 0, size = 0;
    if (!parse_number(a, &pos) || !parse_number(b, &size) || c.size() != 1 || !known_status(c[0]) ||
        pos != expected || size == 0 || size > UINT64_MAX - pos) {
      *error = "line " + std::to_string(number) + ": not a run that follows the one before";
      return false;
    }
    map.size_ = pos + size;
    // Adjoining lines of one status become a single run, as set() would leave them.
    if (map.starts_.empty() || map.starts_.rbegin()->second != static_cast<rescue_status>(c[0]))
      map.starts_[pos] = static_cast<rescue_status>(c[0]);
    expected = pos + size;
  }
  // A status line with no runs after it is accepted and gives a map of size 0.
  if (!status_line) {
    *error = "no status line: not a map file";
    return false;
  }
  *out = std::move(map);
  return true;
}

bool read_rescue_map(const std::string& path, rescue_map* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!rescue_map::parse(text, out, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}
