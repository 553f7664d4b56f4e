/*
 * Attaches an image by running losetup through the shell and keeps the device name it prints.
 * After construction either path_ or why_not_ is filled, and the destructor detaches only when
 * path_ is.
 */
#include "loop_device.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
bool losetup_available() { return std::system("losetup --version >/dev/null 2>&1") == 0; }

// Quotes a path for the shell: single quotes, with embedded quotes escaped.
std::string quoted(const std::string& text) {
  std::string out = "'";
  // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
  // added and the string reopened: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
}  // namespace

loop_device::loop_device(const std::string& image, bool read_only) {
  if (geteuid() != 0) {
    why_not_ = "needs root";
    return;
  }
  if (!losetup_available()) {
    why_not_ = "losetup is not installed";
    return;
  }
  const std::string command = std::string("losetup -f --show ") + (read_only ? "-r " : "") + quoted(image) +
                              " 2>/dev/null";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) {
    why_not_ = "cannot run losetup";
    return;
  }
  char line[256] = {};
  if (std::fgets(line, sizeof line, out)) path_ = line;
  ::pclose(out);
  while (!path_.empty() && (path_.back() == '\n' || path_.back() == ' ')) path_.pop_back();
  // Searching from position 0 backwards tests only the prefix; an empty path_ fails it as well.
  if (path_.rfind("/dev/loop", 0) != 0) {
    path_.clear();
    why_not_ = "losetup could not attach a loop device";
  }
}

loop_device::~loop_device() {
  if (!path_.empty()) std::system(("losetup -d " + quoted(path_) + " 2>/dev/null").c_str());
}
