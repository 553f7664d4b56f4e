/*
 * Writes a file under a staging name and renames it when complete. create opens it, the caller
 * writes through fd(), and then commit, keep_partial or discard ends the work; fd_ is -1 whenever
 * nothing is open, and a non-empty name_ means a staging file may still exist.
 */
#include "core/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Reads errno, so call it before anything else can change it.
std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

staged_file::~staged_file() {
  if (fd_ >= 0) close(fd_);
}

bool staged_file::create(int folder_fd, const std::string& name, std::string* reason) {
  const std::string temp = name + STAGING_SUFFIX;
  // unlinkat removes a link itself; a folder of that name stays and fails below.
  if (unlinkat(folder_fd, temp.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR) {
    *reason = failure("cannot replace an earlier partial file");
    return false;
  }
  fd_ = openat(folder_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *reason = failure("cannot create file");
    return false;
  }
  folder_fd_ = folder_fd;
  name_ = name;
  return true;
}

bool staged_file::commit(std::string* reason) { return commit(reason, name_); }

bool staged_file::commit(std::string* reason, const std::string& final_name) {
  const bool synced = fdatasync(fd_) == 0;
  if (!synced) *reason = failure("write failed");
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (synced && !closed) *reason = failure("write failed");
  // name_ is kept on failure, so discard can still remove the staging file.
  if (!synced || !closed) return false;
  const std::string temp = name_ + STAGING_SUFFIX;
  if (renameat(folder_fd_, temp.c_str(), folder_fd_, final_name.c_str()) != 0) {
    *reason = failure("cannot rename the finished file into place");
    return false;
  }
  // Cleared only after the rename, because final_name may refer to name_ itself. Afterwards
  // discard finds nothing to remove.
  name_.clear();
  fsync(folder_fd_);  // the new name survives a power cut; not every file system allows it
  return true;
}

bool staged_file::keep_partial(std::string* reason) {
  if (fd_ < 0) return true;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!closed) *reason = failure("write failed");
  return closed;
}

void staged_file::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!name_.empty()) unlinkat(folder_fd_, (name_ + STAGING_SUFFIX).c_str(), 0);
  name_.clear();
}
