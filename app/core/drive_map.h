// A map of an earlier imaging run (ddrescue's format) given with a drive:
// its sectors known to be bad are never read again. When the drive is the
// image that run made (a file), what the run never saved is not in it
// either: those sectors read as unreadable too, never as zeros that look
// like video. Set before the disks are discovered.
#pragma once
#include <string>

// False with *error set when the map cannot be read or the drive is not there.
bool apply_drive_map(const std::string& drive_path, const std::string& map_path, std::string* error);
