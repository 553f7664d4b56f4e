// The end of every copying verb: the checked entries go through the
// dialog's download worker into a folder, with the manifest.
#pragma once
#include <string>
#include <vector>

#include "core/recording_entry.h"

// Checks the free space, runs the worker with SHA-256 to the end (progress
// on standard error, Ctrl-C cancels), names every failed copy and gives the
// exit status: 0 complete, 1 any failure, 130 cancelled.
int copy_entries(const std::vector<const HeldEntry*>& items, const std::string& dest);
