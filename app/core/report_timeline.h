// The report's time lines: the exported recordings over their window, and
// each disk's whole coverage per channel and day (spans, not recordings, so
// the picture's size grows with the gaps, not with what the disk holds).
#pragma once
#include <string>
#include <vector>

#include "core/report_model.h"
#include "core/timeline_svg.h"

// The exported recordings per channel, over whole hours around them.
timeline_chart exported_timeline(const std::vector<report_recording>& recordings, const clock_offset& offset);
// Each disk's recordings over the periods of its mounted partitions, merged
// into spans and cut at midnights; disks without recordings are left out.
std::vector<timeline_chart> coverage_timelines(int disk_count);
