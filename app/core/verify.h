// Checks a download folder again: every file its manifest names (copies and
// MP4s) is read afresh on the copy pool's threads and compared with the
// size and SHA-256 the manifest recorded; every other file below the folder
// is named as not in the manifest. Paths are taken relative to the folder
// that holds the manifest, so a folder moved elsewhere checks the same.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/manifest_reader.h"

enum class file_verdict { matches, changed, missing, extra };

struct file_check {
  std::string path;  // relative to the folder
  file_verdict verdict = file_verdict::matches;
  std::string detail;  // what differs; "" when it matches
};

struct files_verdict {
  std::vector<file_check> files;  // the manifest's files in its order, then the extra ones
  size_t matched = 0, changed = 0, missing = 0, extra = 0;
  bool all_match() const { return changed == 0 && missing == 0 && extra == 0; }
};

// "matches", "changed", "missing" or "not in the manifest".
const char* verdict_text(file_verdict v);
// The path of a manifest's destination (or MP4) column relative to the
// folder the manifest is in, from the DiskDD_PartPP folder the row names.
std::string path_in_folder(const std::string& recorded, const std::string& folder_column);
// Checks every file of manifest below dest with jobs threads (0: one per
// core); bytes_read counts what has been read, for progress (may be null).
// False with *error set when dest cannot be walked.
bool verify_files(const std::string& dest, const manifest_contents& manifest, unsigned jobs,
                  std::atomic<uint64_t>* bytes_read, files_verdict* out, std::string* error);
// "12 files match" or "1 changed, 2 missing, 1 not in the manifest (of 14)".
std::string files_summary(const files_verdict& v);
