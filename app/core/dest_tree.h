// Where a download puts a recording and where it reads it from.
#pragma once
#include <string>

#include "core/recording_entry.h"

// DEST/DiskDD_PartPP/YYYY-MM-DD/CCC/ (one trailing "/" of destination is
// dropped first; disk and partition 0-based, channel 1-based).
std::string DestFolderFor(const std::string& destination, const RecordingEntry& entry);
// /mnt/ide<a+disk><part>/YYYY-MM-DD/CCC/<name>
std::string SourcePathFor(const RecordingEntry& entry);
// A recording name that stays inside its folder: not empty, no "/", not
// "." or "..".
bool IsSafeFileName(const char* name);

// The path names an existing directory.
bool IsDirectory(const std::string& path);
// The directory exists or was created with all its missing parents. A path
// without a leading "/" fails.
bool CreateDirectoryTree(const std::string& path);
