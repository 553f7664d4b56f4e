// The counts at the top of a report: how many recordings were copied whole,
// partly, as suspect, or failed, how many got no playable copy, and the
// recovered ones by how complete they are.
#pragma once
#include <cstddef>
#include <map>
#include <string>

#include "core/report_model.h"

struct report_summary {
  size_t recordings = 0;
  size_t copied = 0;  // whole and clean
  size_t partial = 0, suspect = 0, failed = 0;
  size_t not_playable = 0;                  // an MP4 was asked for and not made
  std::map<std::string, size_t> recovered;  // by completeness ("whole", "head-lost", ...)
};

report_summary summarize(const report& r);
