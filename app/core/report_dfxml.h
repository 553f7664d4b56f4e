// The report's record in Digital Forensics XML (reclift-report.dfxml): one
// fileobject per exported file with its size, its SHA-256 and, for a copy,
// the byte runs on the evidence disk its bytes came from, so that other
// forensic tools can read what was exported from where.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/report_model.h"

inline constexpr const char* REPORT_DFXML_NAME = "reclift-report.dfxml";

// The runs of the recording at a virtual path (/mnt/ide...), mapped through
// the core of the drives refreshed now; none when it does not open there.
std::vector<evidence_run> evidence_runs_of(const std::string& source_path, uint64_t bytes);
// The document of a report (a recording without runs gets a fileobject
// without byte_runs).
std::string report_dfxml(const report& r);
