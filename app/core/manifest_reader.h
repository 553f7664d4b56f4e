// Reads reclift-manifest.csv back: its rows by column name, so a report can
// be made over any download folder. The clock offset and recorder zone come
// from their columns; manifests of earlier versions, which gave the offset in
// a "#" line before the header, read as well.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/clock_offset.h"

struct manifest_contents {
  std::vector<std::string> notes;  // "#" lines before the header (earlier versions), without "# "
  clock_offset offset;             // from the clock_offset_given column or the "# clock offset" line
  std::string recorder_zone;       // from the recorder_zone column, "" when there is none
  std::vector<std::map<std::string, std::string>> rows;  // column name to value
};

// Parses CSV text (quoted fields may hold commas, quotes and line breaks).
// False with *error set when the text has no header row, a row is cut or
// the clock offset cannot be read.
bool parse_manifest(const std::string& text, manifest_contents* out, std::string* error);
