// Reads a download's reclift-manifest.csv into rows keyed by column name.
#pragma once
#include <map>
#include <string>
#include <vector>

using manifest_row = std::map<std::string, std::string>;

// The fields of each line of a CSV text ("" quoting, quoted commas).
std::vector<std::vector<std::string>> csv_lines(const std::string& text);
// The header line of the manifest at path, or empty when it cannot be read.
std::vector<std::string> manifest_columns(const std::string& path);
// Every row after the header, each field under its column's name.
std::vector<manifest_row> manifest_rows(const std::string& path);
