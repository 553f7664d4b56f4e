// Argument checks shared by the verbs that erase a disk or a partition.
#pragma once
#include <cstdint>
#include <string>

#include "verbs.h"

// A number written as plain decimal digits that is at most max, or -1.
int64_t parse_count(const std::string& text, int64_t max);

// Removes "--yes" from args; true when it was there.
bool take_yes_flag(verb_args& args);
