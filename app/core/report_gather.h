// Collects what a report states: the drives as the disk library sees them,
// the mounted partitions, and the recordings of a download folder's manifest.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/manifest_reader.h"
#include "core/report_model.h"

// Bytes hashed so far of a drive and its size.
using hash_progress = std::function<void(int disk, uint64_t done, uint64_t total)>;

// Every disk the library finds, with what backs it; with hash_evidence the
// SHA-256 of each whole drive (every sector, read afresh).
std::vector<report_drive> gather_drives(bool hash_evidence, const hash_progress& progress);
// The model and serial the kernel reports for a block device, "" when none.
void block_device_identity(const std::string& device_path, std::string* model, std::string* serial);
// Every partition of every disk after a disk refresh: table entry, period,
// wrap state, error flag and findings (suspect header, crash restore, hidden
// recordings).
std::vector<report_partition> gather_partitions(int disk_count, const clock_offset& offset);
// One recording per manifest row; times corrected with offset when given,
// and their UTC instants with the zone when given.
std::vector<report_recording> recordings_of(const manifest_contents& manifest, const clock_offset& offset,
                                            const recorder_zone& zone = {});
// "YYYY-MM-DD HH:MM:SS +ZZZZ" of the host's own time now, with its offset from UTC.
std::string local_time_now();
