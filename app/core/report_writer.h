// Makes the examiner's report of a download folder and writes it as
// DEST/reclift-report.html and DEST/reclift-report.json.
#pragma once
#include <string>

#include "core/report_gather.h"
#include "core/report_model.h"

struct report_request {
  std::string dest;  // the download folder holding reclift-manifest.csv
  report_case case_fields;
  clock_offset offset;  // when not given, the manifest's is used
  recorder_zone zone;   // when not given, the manifest's is used
  bool hash_evidence = false;
  hash_progress progress;      // drive hashing progress, may be empty
  std::string work_started;    // "" : the report's own start
  int disk_count = 0;          // disks of the refreshed core, for the partitions
  std::string command_line;    // "" : the desktop program
  report_selection selection;  // of the download; empty: the folder's earlier report's
};

// Reads the manifest, gathers drives and partitions, and makes a preview of
// every exported recording that can be decoded. False with *error set when
// the manifest cannot be read; what else cannot be learned is listed in
// the report's problems.
bool make_report(const report_request& request, report* out, std::string* error);
// Keeps the folder's earlier report under its numbered name, then writes
// both files, each under a temporary name renamed into place, naming every
// earlier report with its SHA-256; adds a row to the folder's history.
bool write_report(const std::string& dest, const report& r, std::string* error);
