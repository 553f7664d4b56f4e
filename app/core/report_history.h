// What a download folder keeps of its reports: an earlier report is never
// overwritten but kept as reclift-report.N.html/.json/.dfxml (the first N
// free for all three), and reclift-history.csv gains one row per report and
// per verification, so every check made of the folder can be read again.
#pragma once
#include <string>
#include <vector>

#include "core/report_model.h"

inline constexpr const char* HISTORY_FILE_NAME = "reclift-history.csv";

// Renames the folder's current report files to the next free number; the
// number used (0 when there was no report) in *kept. False with *error set.
bool keep_earlier_reports(const std::string& dest, int* kept, std::string* error);
// Every earlier report file of the folder (reclift-report.N.*), by number,
// with its SHA-256.
std::vector<report_file> earlier_reports(const std::string& dest);
// The case fields of the folder's current report, all "" when there is none
// or it cannot be read.
report_case previous_case_fields(const std::string& dest);
// The download's selection the folder's current report names; empty when
// there is none.
report_selection previous_selection(const std::string& dest);
// Appends one row (written whole and flushed). False with *error set.
bool append_history(const std::string& dest, const history_entry& entry, std::string* error);
// The rows of the folder's history, oldest first; none when there is none.
std::vector<history_entry> read_history(const std::string& dest);
