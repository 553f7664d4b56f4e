// reclift-manifest.csv: one row per recording of a download.
#pragma once
#include <string>
#include <vector>

#include "core/download_worker.h"

inline constexpr const char* MANIFEST_FILE_NAME = "reclift-manifest.csv";

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& value);
// The header line, ending in "\n".
std::string ManifestHeader();
// The line of one report, ending in "\n".
std::string ManifestRow(const copy_report& report);
// The header and one row per report.
std::string ManifestText(const std::vector<copy_report>& reports);
