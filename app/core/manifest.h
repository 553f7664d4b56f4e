// reclift-manifest.csv: one row per recording of a download.
#pragma once
#include <string>
#include <vector>

#include "core/clock_offset.h"
#include "core/download_worker.h"

inline constexpr const char* MANIFEST_FILE_NAME = "reclift-manifest.csv";

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& value);
// The header and one row per report, each line ending in "\n". With a clock
// offset given, a "# clock offset" line comes first and every row ends with
// the corrected real start and end; when playable copies were asked for,
// the rows end with their path, hash and status.
std::string ManifestText(const std::vector<copy_report>& reports, const clock_offset& offset = {});
// Writes the manifest to path (replacing it); false on any failure.
bool WriteManifest(const std::string& path, const std::vector<copy_report>& reports,
                   const clock_offset& offset = {});
// The "# clock offset" line of a manifest, without its line break.
std::string ManifestOffsetLine(const clock_offset& offset);
