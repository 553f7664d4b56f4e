// Where a download puts a recording and where it reads it from.
#pragma once
#include <string>

#include "core/recording_entry.h"

// DiskDD_PartPP/YYYY-MM-DD/CCC (disk and partition 0-based, channel 1-based):
// the folder of a recording below the destination.
std::string dest_subfolder_for(const recording_entry& entry);
// DEST/DiskDD_PartPP/YYYY-MM-DD/CCC/ (one trailing "/" of destination is
// dropped first).
std::string dest_folder_for(const std::string& destination, const recording_entry& entry);
// /mnt/ide<a+disk><part>/YYYY-MM-DD/CCC/<name>
std::string source_path_for(const recording_entry& entry);
// A recording name that stays inside its folder: not empty, no "/", not
// "." or "..".
bool is_safe_file_name(const char* name);

// The path names an existing directory.
bool is_directory(const std::string& path);
// The directory exists or was created with all its missing parents. A path
// without a leading "/" fails. Follows links: it is for the folder the user
// chose, not for what a download makes below it.
bool create_directory_tree(const std::string& path);
// Opens (making what is missing) the folder relative ("a/b/c") below the
// open folder root_fd without following a symbolic link at any step: a link
// planted in the tree is refused, never written through. Returns the new
// descriptor (O_DIRECTORY, close-on-exec) or -1 with *reason set.
int open_folder_below(int root_fd, const std::string& relative, std::string* reason);
