// The step after a download that writes each complete copy again as NAME.mp4
// (remuxed, never re-encoded) and records its hash or why none was made.
#pragma once
#include <vector>

#include "core/clock_offset.h"
#include "core/download_worker.h"

// The MP4 path beside a copy: its extension replaced by ".mp4".
std::string playable_path_for(const std::string& copy_path);
// "YYYY-MM-DDTHH:MM:SSZ" of a local wall-clock time, "" when it has none.
std::string utc_text_of(const civil_time& local);
// For every report with status ok: remux, hash, set playable* fields. Each
// MP4 carries the corrected start (the recorder's without an offset) as its
// creation time.
void make_playable_copies(std::vector<copy_report>& reports, const clock_offset& offset);
