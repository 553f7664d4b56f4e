// Reads reclift-manifest.csv back: its "#" lines and its rows by column name,
// so a report can be made over any download folder.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/clock_offset.h"

struct manifest_contents {
  std::vector<std::string> notes;  // the "#" lines, without "# "
  clock_offset offset;             // from the "# clock offset" line, when there is one
  std::string zone_text;           // from the "# recorder's time zone" line, when there is one
  std::vector<std::map<std::string, std::string>> rows;  // column name to value
};

// Parses CSV text (quoted fields may hold commas, quotes and line breaks).
// False with *error set when the text has no header row or a row is cut.
bool parse_manifest(const std::string& text, manifest_contents* out, std::string* error);
