// The end of every copying verb: the checked entries go through the
// dialog's download worker into a folder, with the manifest.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/clock_offset.h"
#include "core/download_worker.h"
#include "core/recorder_zone.h"
#include "core/recording_entry.h"

// A verb's own steps once the copies are made (playable copies, a report),
// given the worker's reports; false when a step failed. It is not run after
// a cancel or when the manifest could not be written.
using after_copies_fn = std::function<bool(std::vector<copy_report>& reports)>;

// Checks the free space, runs the worker with SHA-256 to the end (progress
// on standard error, Ctrl-C cancels), names every failed copy and gives the
// exit status: 0 complete, 1 any failure, 130 cancelled. The manifest
// carries real times when an offset is given, UTC instants when the
// recorder's zone is.
// jobs: the threads that write and hash (0: one per core).
int copy_entries(const std::vector<const held_entry*>& items, const std::string& dest, unsigned jobs,
                 const clock_offset& offset = {}, const recorder_zone& zone = {},
                 const after_copies_fn& after = nullptr);
