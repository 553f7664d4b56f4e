/*
 * Keeps the run's choices of drives, access and retries in file-scope variables and hands them to
 * the disk library in open_drives. The choose_ functions only store a value, so a choice made
 * after open_drives has no effect until it runs again. An explicit choice is looked at first, then
 * the environment, then the library's defaults.
 */
#include "core/disk_access.h"

#include <cstdlib>
#include <cstring>

#include "sektal.h"

namespace {
// Tells hosts whether they may write; open_drives does not look at it but at g_read_only, which
// choose_read_only can change on its own.
bool g_writes_allowed = false;  // until a host asks for --write
int g_read_only = -1;           // -1: as SEKTAL_READONLY says, else read-write
bool g_drives_chosen = false;
std::vector<std::string> g_drives;
int g_retries = -1;  // the library's default
}  // namespace

bool read_only_forced() {
  const char* value = std::getenv("SEKTAL_READONLY");
  return value && *value && std::strcmp(value, "0") != 0;
}

bool drives_from_environment(std::vector<std::string>* paths) {
  paths->clear();
  const char* listed = std::getenv("SEKTAL_DRIVES");
  if (!listed) return false;
  const std::string text = listed;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    // With no colon left, the count is npos minus start, which substr cuts to the end of the text.
    // "/dev/a::/dev/b" gives three paths, the middle one empty.
    paths->push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return true;
}

void choose_disk_access(bool write) {
  g_read_only = !write || read_only_forced() ? 1 : 0;
  g_writes_allowed = write && !read_only_forced();
}

bool disk_writes_allowed() { return g_writes_allowed; }

void choose_drives(std::vector<std::string> paths) {
  g_drives = std::move(paths);
  g_drives_chosen = true;
}

void choose_retries(int retries) { g_retries = retries; }

void choose_read_only(bool read_only) { g_read_only = read_only ? 1 : 0; }

void forget_disk_choices() {
  g_drives.clear();
  g_drives_chosen = false;
  g_read_only = -1;
  g_retries = -1;
}

// A choice wins even when its list is empty. Otherwise drives_from_environment clears paths first
// and fills it only if the variable is set.
bool named_drives(std::vector<std::string>* paths) {
  *paths = g_drives;
  return g_drives_chosen || drives_from_environment(paths);
}

int open_drives() {
  std::vector<std::string> paths;
  const bool listed = named_drives(&paths);
  std::vector<const char*> names;
  // The pointers borrow the strings of paths, so paths must stay unchanged until ide_init_options
  // has returned.
  for (const std::string& path : paths) names.push_back(path.c_str());
  sektal_options options;
  ide_default_options(&options);
  if (listed) {
    options.drives = names.data();
    options.drive_count = static_cast<uint32_t>(names.size());
  }
  options.read_only = g_read_only < 0 ? read_only_forced() : g_read_only;
  if (g_retries >= 0) options.retries = g_retries;
  ide_close();
  ide_init_options(&options);
  return ide_getinfo64(nullptr);
}
