// What every core input shares: a fixed clock and silenced diagnostics for
// the time of one input, and helpers that drive the path adapter.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class quiet_core {
 public:
  quiet_core();
  ~quiet_core();
  quiet_core(const quiet_core&) = delete;
  quiet_core& operator=(const quiet_core&) = delete;
};

// Names of a listing, at most keep of them; the listing itself is walked to
// its end and aborts the process when it runs past limit entries (a listing
// that never ends).
std::vector<std::string> list_names(const std::string& pattern, size_t keep, size_t limit);

// Opens path with mode, reads at most budget bytes, seeks about and closes.
// Returns the bytes read.
uint64_t read_stream(const std::string& path, const char* mode, uint64_t budget);

// Opens a summary path, seeks to the cluster its name carries ("[@hex]"),
// reads the block and closes. Returns the bytes read.
uint64_t read_summary(const std::string& path);
