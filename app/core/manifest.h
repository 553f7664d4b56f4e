// reclift-manifest.csv: one row per recording of a download.
#pragma once
#include <string>
#include <vector>

#include "core/clock_offset.h"
#include "core/download_worker.h"
#include "core/recorder_zone.h"

inline constexpr const char* MANIFEST_FILE_NAME = "reclift-manifest.csv";

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string csv_field(const std::string& value);
// What a download adds to the fixed columns: with a clock offset given, a
// "# clock offset" line before the header and the corrected real start and
// end at the end of each row; with playable copies, their path, hash and
// status after those; with the recorder's zone given, a "# recorder's time
// zone" line and the start and end as UTC instants last.
struct manifest_extras {
  clock_offset offset;
  bool playable = false;
  recorder_zone zone;
};

// The header (and the offset line), ending in "\n".
std::string manifest_header_line(const manifest_extras& extras = {});
// The line of one report, ending in "\n".
std::string manifest_row_line(const copy_report& report, const manifest_extras& extras = {});
// The header and one row per report.
std::string manifest_text(const std::vector<copy_report>& reports, const manifest_extras& extras = {});
// The "# clock offset" line, without its line break.
std::string manifest_offset_line(const clock_offset& offset);
// The "# recorder's time zone" line, without its line break.
std::string manifest_zone_line(const recorder_zone& zone);
