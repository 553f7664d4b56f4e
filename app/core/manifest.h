// reclift-manifest.csv: one row per recording of a download.
#pragma once
#include <string>
#include <vector>

#include "core/clock_offset.h"
#include "core/copy_report.h"
#include "core/recorder_zone.h"

class exporter;

inline constexpr const char* MANIFEST_FILE_NAME = "reclift-manifest.csv";

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string csv_field(const std::string& value);
// What a download adds to the fixed columns: with a recorder zone, its name
// in every row; with a clock offset given, the offset (as counted and as
// given) and the corrected real start and end; with a recorder zone, the
// start and end as UTC instants (see utc_text_of); then, for each exporter
// beyond the copy, the path of its artifact (below destination), its hash
// and its status; with recovered recordings, how complete each is and why no
// listing reaches it. The first line is always the header, so the manifest is
// plain CSV.
struct manifest_extras {
  clock_offset offset;
  std::string destination;
  std::vector<const exporter*> exports;
  recorder_zone zone;      // the zone the recorder's clock kept, when given
  bool recovered = false;  // recordings no listing reaches: how complete, and why not listed
};

// The header, ending in "\n".
std::string manifest_header_line(const manifest_extras& extras = {});
// The line of one report, ending in "\n".
std::string manifest_row_line(const copy_report& report, const manifest_extras& extras = {});
// The header and one row per report.
std::string manifest_text(const std::vector<copy_report>& reports, const manifest_extras& extras = {});
