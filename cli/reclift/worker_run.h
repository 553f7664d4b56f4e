// The end of every copying verb: the checked entries go through the
// dialog's download worker into a folder, with the manifest.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/clock_offset.h"
#include "core/download_worker.h"
#include "core/exporter.h"
#include "core/recorder_zone.h"
#include "core/recording_entry.h"

// A verb's own steps once the copies are made (a report); false when a step
// failed. It is not run after a cancel or when the manifest could not be
// written.
using after_copies_fn = std::function<bool()>;

// What a copying verb asks of the worker besides the copies.
struct copy_settings {
  unsigned jobs = 0;                     // the threads that write and hash (0: one per core)
  clock_offset offset;                   // the manifest carries real times when given
  recorder_zone zone;                    // and UTC instants when the recorder's zone is
  std::vector<const exporter*> exports;  // artifacts made of each whole copy
  // The listing could not read part of the disk: the run is never complete.
  bool listing_incomplete = false;
};

// Checks the free space, runs the worker with SHA-256 to the end (progress
// on standard error, Ctrl-C cancels), names every failed copy and every
// artifact an exporter could not make, and gives the exit status: 0
// complete, 1 any failure, 130 cancelled.
int copy_entries(const std::vector<const held_entry*>& items, const std::string& dest,
                 const copy_settings& settings, const after_copies_fn& after = nullptr);
