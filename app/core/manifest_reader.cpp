/*
 * Reads a manifest from front to back: the "#" lines, the header row, then the data rows, each
 * turned into a map from column name to value. next_record reads header and rows alike and moves
 * the shared position past each record. Offset and zone are then looked up in the finished rows,
 * and *out is set only when everything succeeded.
 */
#include "core/manifest_reader.h"

namespace {
// One CSV record from text at *at; false when a quoted field is not closed.
bool next_record(const std::string& text, size_t* at, std::vector<std::string>* fields) {
  // Starts with one empty field, so back() is valid from the first byte and a blank line yields
  // exactly one empty field.
  fields->assign(1, std::string());
  bool quoted = false;
  size_t i = *at;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote stands for one quote and does not close the field: "a ""b""" reads as a
      // "b".
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        fields->back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields->back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields->emplace_back();
    } else if (c == '\n') {
      // Reached only outside quotes; a line break within a quoted field belongs to its value.
      break;
    } else if (c != '\r') {
      fields->back() += c;
    }
  }
  *at = i < text.size() ? i + 1 : i;
  // Still quoted at the end of the text means the closing quote is missing.
  return !quoted;
}

constexpr const char OFFSET_NOTE[] = "clock offset ";
constexpr const char GIVEN_AS[] = ", given as ";
}  // namespace

bool parse_manifest(const std::string& text, manifest_contents* out, std::string* error) {
  manifest_contents m;
  size_t at = 0;
  while (at < text.size() && text[at] == '#') {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string note = text.substr(at + 1, end - at - 1);
    if (!note.empty() && note.back() == '\r') note.pop_back();
    if (!note.empty() && note[0] == ' ') note.erase(0, 1);
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    if (note.rfind(OFFSET_NOTE, 0) == 0) {
      const size_t given = note.find(GIVEN_AS);
      std::string ignored;
      // sizeof counts the closing null, hence the - 1 to land on the first character after the
      // phrase.
      if (given == std::string::npos ||
          !parse_clock_offset(note.substr(given + sizeof GIVEN_AS - 1), &m.offset, &ignored)) {
        *error = "the manifest's clock offset line cannot be read";
        return false;
      }
    }
    m.notes.push_back(note);
    at = end < text.size() ? end + 1 : end;
  }
  std::vector<std::string> header;
  if (at >= text.size() || !next_record(text, &at, &header) || header.size() < 2) {
    *error = "the manifest has no header row";
    return false;
  }
  while (at < text.size()) {
    std::vector<std::string> fields;
    if (!next_record(text, &at, &fields)) {
      *error = "the manifest's last row is cut off";
      return false;
    }
    if (fields.size() == 1 && fields[0].empty()) continue;  // a blank line
    std::map<std::string, std::string> row;
    // A short row simply lacks its last columns in the map, and fields beyond the header are
    // dropped.
    for (size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
    m.rows.push_back(std::move(row));
  }
  for (const auto& row : m.rows) {
    const auto given = row.find("clock_offset_given");
    // An offset from a "#" line takes precedence, and after the first one read the later rows are
    // not parsed for it.
    if (given != row.end() && !given->second.empty() && !m.offset.given) {
      std::string ignored;
      if (!parse_clock_offset(given->second, &m.offset, &ignored)) {
        *error = "the manifest's clock offset cannot be read";
        return false;
      }
    }
    const auto zone = row.find("recorder_zone");
    if (zone != row.end() && m.recorder_zone.empty()) m.recorder_zone = zone->second;
  }
  *out = std::move(m);
  return true;
}
