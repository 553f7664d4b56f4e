#include "manifest_reader.h"

#include <fstream>
#include <iterator>
#include <sstream>

std::vector<std::vector<std::string>> csv_lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields(1);
    bool quoted_field = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      // Inside quotes a doubled quote stands for one literal quote, so "a""b" yields a"b; any
      // other quote only switches the quoted state and is dropped.
      if (quoted_field && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted_field = !quoted_field;
      } else if (c == ',' && !quoted_field) {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    lines.push_back(fields);
  }
  return lines;
}

namespace {
std::vector<std::vector<std::string>> lines_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return csv_lines({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}
}  // namespace

std::vector<std::string> manifest_columns(const std::string& path) {
  const auto lines = lines_of(path);
  return lines.empty() ? std::vector<std::string>{} : lines[0];
}

std::vector<manifest_row> manifest_rows(const std::string& path) {
  const auto lines = lines_of(path);
  std::vector<manifest_row> rows;
  for (size_t i = 1; i < lines.size(); ++i) {
    manifest_row row;
    // Stops at the shorter of row and header: surplus fields are dropped, absent ones get no key,
    // and a repeated column name keeps its last value.
    for (size_t c = 0; c < lines[i].size() && c < lines[0].size(); ++c) row[lines[0][c]] = lines[i][c];
    rows.push_back(row);
  }
  return rows;
}
