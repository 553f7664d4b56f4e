// Checks the evidence drives again: each is hashed afresh (MD5, SHA-1 and
// SHA-256 in one pass) and compared with the SHA-256 a report recorded for
// it and with the MD5 and SHA-1 an EWF image stores.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/evidence_hash.h"
#include "core/json_read.h"

struct drive_verdict {
  int disk = 0;  // 0-based; shown plus 1
  std::string path;
  evidence_hashes now;          // the hashes made in this run
  std::string problem;          // why it could not be hashed; "" when it was
  std::string recorded_sha256;  // what the report recorded; "" when it recorded none
  std::string stored_md5, stored_sha1;
  std::vector<std::string> differences;  // one line per hash that does not match
  std::vector<std::string> notes;        // what could not be compared
  int compared = 0;                      // hashes compared with a recorded or stored one
  // Hashed, compared with at least one hash, and no hash differs.
  bool matches() const { return problem.empty() && differences.empty() && compared > 0; }
};

// Every disk the library finds now, hashed and compared with the drives of
// report (a report's JSON; a null value when there is none), matched by
// absolute path, else by disk number.
std::vector<drive_verdict> verify_drives(const json_value& report,
                                         const std::function<void(int, uint64_t, uint64_t)>& progress);
// "Disk1 /cases/a.E01: SHA-256 ... matches the report, MD5 ... matches the image"
std::string drive_verdict_line(const drive_verdict& v);
