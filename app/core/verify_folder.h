// The check of a download folder that `verify` runs: its files against the
// manifest, with the evidence drives given also each drive against its
// report and its image; the result is appended to the folder's history.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/verify.h"
#include "core/verify_drives.h"

struct verify_request {
  std::string dest;     // the folder holding reclift-manifest.csv
  unsigned jobs = 0;    // threads that read and hash; 0: one per core
  bool drives = false;  // hash and compare the drives the library finds
  std::function<void(int disk, uint64_t done, uint64_t total)> drive_progress;
};

struct verify_outcome {
  files_verdict files;
  bool drives_examined = false;
  std::vector<drive_verdict> drives;
  std::string history_problem;  // why the history could not be appended; "" when it was
  bool all_match() const;
};

// False with *error set when the manifest cannot be read or the folder
// cannot be walked.
bool verify_folder(const verify_request& request, verify_outcome* out, std::string* error);
