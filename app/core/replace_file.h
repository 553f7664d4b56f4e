// A whole file replaced at once: written under PATH.part (created afresh,
// never through a link) and renamed over PATH, so a reader sees the old file
// or the new one, never half of one.
#pragma once
#include <string>

// False with *error set; nothing is left under the temporary name.
bool replace_file(const std::string& path, const std::string& text, std::string* error);
