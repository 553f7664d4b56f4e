// A whole file replaced at once: written under PATH.part (created afresh,
// never through a link) and renamed over PATH, so a reader sees the old file
// or the new one, never half of one.
#pragma once
#include <string>

// False with *error set; nothing is left under the temporary name.
bool replace_file(const std::string& path, const std::string& text, std::string* error);
// Renames from to to within the folder dir_fd, never over an existing to:
// RENAME_NOREPLACE where the file system has it, else a check first. 0, or
// -1 with errno set (EEXIST when to exists).
int rename_no_replace(int dir_fd, const char* from, const char* to);
