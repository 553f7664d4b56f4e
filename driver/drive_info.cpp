#include "drive_info.h"

#include "discovery.h"

drive_report describe_drives() {
  discovery found = discover_drives();
  drive_report report;
  report.problem = found.problem;
  for (const std::unique_ptr<drive>& d : found.drives) report.disks.push_back({d->size_sectors(), d->describe()});
  return report;
}
