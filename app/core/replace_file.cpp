/*
 * Puts files in place by renaming, so that a finished name appears in one step. One function
 * writes text to a temporary file first; the other moves an existing file without replacing
 * another.
 */
#include "core/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool replace_file(const std::string& path, const std::string& text, std::string* error) {
  const std::string temp = path + ".part";
  ::unlink(temp.c_str());
  // O_EXCL refuses a name that already exists, which is why a leftover temporary file is unlinked
  // first.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot create " + temp + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  const bool ok = done == text.size() && ::fsync(fd) == 0;
  // close may overwrite errno, so the write's or fsync's error is kept for the message.
  const int saved = errno;
  if (::close(fd) != 0 || !ok) {
    *error = "cannot write " + temp + ": " + std::strerror(ok ? errno : saved);
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + temp + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// The check-first fallback is for file systems without RENAME_NOREPLACE; the
// download lock keeps other downloads out meanwhile.
int rename_no_replace(int dir_fd, const char* from, const char* to) {
  if (renameat2(dir_fd, from, dir_fd, to, RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors mean the flag is unsupported; others, EEXIST among them, go to the
  // caller.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st {};
  if (fstatat(dir_fd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return renameat(dir_fd, from, dir_fd, to);
}
