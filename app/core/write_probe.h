// Whether a destination folder can be written before a download starts:
// a read-only or pseudo file system (such as /proc) has no room to report,
// it refuses every file.
#pragma once
#include <string>

// Creates and removes a scratch file in the nearest existing folder of
// destination. false with *reason ("not a writable folder: FOLDER", with the
// system's refusal when it is telling) when that fails.
bool can_write_into(const std::string& destination, std::string* reason);
