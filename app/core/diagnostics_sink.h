// Where a host sends the core's diagnostics (start-up banner, status tables,
// driver messages): nowhere by default, standard error with --verbose, and a
// log file the user names with --log.
#pragma once
#include <string>

// false with a message when the log file cannot be opened for appending.
bool route_diagnostics(bool verbose, const std::string& log_path, std::string* error);
