/*
 * Opens the drives, names on standard error those that were skipped, and tells the caller whether
 * one the user named is among them, so a run can go on and still end as failed.
 */
#include "drive_check.h"

#include <cstdio>

#include "core/disk_access.h"
#include "drive_info.h"

bool report_skipped_drives(bool verbose) {
  open_drives();
  const drive_report report = describe_drives();
  for (const drive_skipped& s : report.skipped) {
    if (s.named) {
      std::fprintf(stderr, "reclift-cli: cannot examine %s\n", skipped_line(s).c_str());
    } else if (verbose) {
      std::fprintf(stderr, "reclift-cli: skipped %s\n", skipped_line(s).c_str());
    }
  }
  const std::string hint = permission_hint(report);
  if (!hint.empty()) std::fprintf(stderr, "reclift-cli: %s\n", hint.c_str());
  return named_drive_missing(report);
}
