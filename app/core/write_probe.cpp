#include "core/write_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// The destination, or the nearest folder above it that exists.
std::string nearest_existing_folder(std::string path) {
  // With only /a present, /a/b/c is tried as /a/b/c, /a/b and /a. A relative path with no slash
  // left ends at the current folder.
  if (path.empty()) return ".";
  for (;;) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}
}  // namespace

bool can_write_into(const std::string& destination, std::string* reason) {
  const std::string folder = nearest_existing_folder(destination);
  std::string pattern = folder + (folder.back() == '/' ? "" : "/") + ".reclift-probe-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    // The error of a pseudo file system (ENOENT in /proc) says nothing to
    // the user; a refusal or a full disk does.
    const int e = errno;
    *reason = "not a writable folder: " + folder;
    if (e == EACCES || e == EPERM || e == EROFS || e == ENOSPC || e == EDQUOT)
      *reason += std::string(" (") + std::strerror(e) + ")";
    return false;
  }
  close(fd);
  unlink(name.data());
  return true;
}
