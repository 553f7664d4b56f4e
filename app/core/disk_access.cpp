/*
 * Holds the run's write permission, settled from the host's request and the environment.
 */
#include "core/disk_access.h"

#include <cstdlib>
#include <cstring>

namespace {
bool g_writes_allowed = false;  // until a host asks for --write

bool read_only_forced() {
  const char* value = std::getenv("SEKTAL_READONLY");
  // Unset, empty and "0" do not force read-only; other values do.
  return value && *value && std::strcmp(value, "0") != 0;
}
}  // namespace

void choose_disk_access(bool write) {
  // The variable stays set, so a later call with write true in the same process still ends
  // read-only.
  if (!write) setenv("SEKTAL_READONLY", "1", 1);
  g_writes_allowed = write && !read_only_forced();
}

bool disk_writes_allowed() { return g_writes_allowed; }
