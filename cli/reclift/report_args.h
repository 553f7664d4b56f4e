// The report options shared by the download and report verbs: --case,
// --examiner, --notes, --hash-evidence (and --report, --playable for a
// download).
#pragma once
#include <string>

#include "core/report_writer.h"
#include "verbs.h"

struct report_args {
  bool report = false;    // download --report
  bool playable = false;  // download --playable
  report_case case_fields;
  bool hash_evidence = false;
};

// Takes the report options out of *args (the rest stays for the caller);
// EXIT_OK, or EXIT_USAGE after printing what is wrong.
int take_report_args(verb_args* args, bool for_download, report_args* out);

// Makes and writes the report of dest, with drive hashing progress on
// standard error; EXIT_OK or EXIT_FAILED after a message.
int write_report_of(const std::string& dest, const report_args& options, const clock_offset& offset,
                    const recorder_zone& zone, const std::string& work_started, int disk_count,
                    const report_selection& selection = {});
