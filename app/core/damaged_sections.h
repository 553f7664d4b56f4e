// Time sections whose damaged times hide their recordings from every search:
// one line for each partition of a disk that has one, for the hosts to show
// beside the results.
#pragma once
#include <string>
#include <vector>

// E.g. "Disk1 partition 0: damaged: time section 1 (clusters 20 to 62) starts
// at 0xffffffff, which is no date; the search cannot reach its recordings".
// disk is 0-based; empty when every mounted partition's sections are sound.
std::vector<std::string> damaged_section_notes(int disk);
