// What an examiner's report holds: the case, the evidence drives and their
// partitions, the clock offset, the recorder's time zone and every exported
// recording.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/artifact.h"
#include "core/clock_offset.h"
#include "core/recorder_zone.h"
#include "core/timeline_svg.h"
#include "core/verify.h"

struct report_case {
  std::string case_name, examiner, notes;  // as given on the command line or in the dialog
};

struct report_drive {
  int disk = 0;      // 0-based; shown plus 1
  std::string kind;  // "block device", "image file", "EWF image", "split raw image"
  std::string path;
  std::string model, serial;            // block devices, where the kernel reports them
  std::vector<std::string> pieces;      // segment files of an EWF or split raw image
  std::string stored_md5, stored_sha1;  // hashes an EWF image carries
  // What an EWF image's header says of its acquisition, as (name, value).
  std::vector<std::pair<std::string, std::string>> acquisition;
  uint64_t bytes = 0;
  std::string access;        // read-only, or how it may have been written
  std::string sha256;        // of the whole drive with --hash-evidence; "" otherwise
  std::string md5, sha1;     // made in the same pass
  std::string hash_problem;  // why the drive hash could not be made
  // The MD5 and SHA-1 made against the ones the image stores: "" when
  // either side has none, else "match" or what differs.
  std::string stored_check;
};

struct report_partition {
  int disk = 0, partition = 0;  // 0-based
  uint64_t first_sector = 0, sectors = 0;
  bool mounted = false;
  std::string first_time, last_time;            // recorder time of the period, "" when unknown
  std::string real_first_time, real_last_time;  // corrected, when an offset is given
  bool wrapped = false;  // the ring has gone round: older recordings lie behind the head
  uint32_t error_flag = 0;
  std::vector<std::string> findings;  // what is wrong or was repaired at mount, one line each
};

// Where a stretch of an exported copy lies on its evidence disk; a fill run
// has no place there (bytes the stream makes up).
struct evidence_run {
  uint64_t file_offset = 0, disk_offset = 0, length = 0;
  bool fill = false;
};

struct report_recording {
  std::string name, destination, source;
  std::string disk;                // as the manifest names it
  int partition = 0, channel = 0;  // channel from 1
  std::string type;                // type letters of the name
  std::string start, end, real_start, real_end;
  std::string utc_start, utc_end;  // with the recorder's zone; see utc_text_of
  uint64_t bytes = 0;
  std::string sha256;
  std::string status;  // as the manifest records it
  std::string reason;  // why it is not a clean copy; "" otherwise
  std::string holes;   // byte ranges of the file that are zeros where the disk could not be read
  // What the exporters beyond the copy made of it, as the manifest names
  // them (paths as it gives them); none when none was asked for.
  std::vector<artifact> exports;
  std::string preview_png;  // PNG bytes, "" when none could be made
  // A recording no listing reaches: "recovered", with how complete it is
  // and why it is not listed; "listed" otherwise.
  std::string listing, completeness, recovered_reason;
  // How the copy compares with the manifest now, read again for this report.
  file_verdict now = file_verdict::matches;
  std::string now_detail;
  std::vector<evidence_run> runs;  // on the disk as examined in this run; none when not mapped
};

// An earlier report file of the folder, kept under its numbered name.
struct report_file {
  std::string name, sha256;
};

// One row of the folder's history: a report made or a verification run.
struct history_entry {
  std::string time, action, result, detail;
};

// The search a download copied, as given, and the command that ran it.
struct report_selection {
  std::string command_line;  // or "desktop program"
  std::string disk, channel, type, from, to, recorder_zone, clock_offset;
};

struct report {
  report_case case_fields;
  report_selection selection;  // of the download; carried from the earlier report when not known
  std::string command_line;    // of this report's run, or "desktop program"
  std::string folder;          // absolute path of the download folder
  std::string ffmpeg_version;  // of the libraries the MP4s and previews use; "" without them
  std::string program_version, host;
  std::string work_started, work_ended;
  std::vector<report_drive> drives;
  std::vector<report_partition> partitions;
  clock_offset offset;
  recorder_zone zone;  // not given: nothing in the report is a UTC instant
  std::vector<report_recording> recordings;
  // The exported recordings on a time line, and each disk's coverage.
  timeline_chart exported_chart;
  std::vector<timeline_chart> coverage_charts;
  std::string manifest_path, manifest_sha256;
  std::vector<std::string> problems;  // what the report could not learn
  // What is wrong with the copies themselves: an MP4 not made, a suspect
  // recording; one line each, named by the file below the folder.
  std::vector<std::string> copy_problems;
  bool evidence_examined = false;  // evidence drives were found in this run
  files_verdict files_now;         // every file of the folder read again
  std::vector<report_file> earlier_reports;
  std::vector<history_entry> history;  // before this report
};

inline constexpr const char* REPORT_HTML_NAME = "reclift-report.html";
inline constexpr const char* REPORT_JSON_NAME = "reclift-report.json";
