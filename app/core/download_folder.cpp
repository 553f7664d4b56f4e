/*
 * Reserves a destination folder for one download and keeps its manifest there. open takes the
 * lock, moves an earlier manifest aside and starts a new one; append adds rows as entries finish;
 * finish closes that journal, puts the final text in its place and gives up the lock. Names are
 * resolved against root_fd_, so they stay in the opened folder even if its path changes meaning.
 * mutex_ keeps append and finish from using the journal at the same time.
 */
#include "core/download_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/manifest.h"
#include "core/replace_file.h"
#include "core/staged_file.h"

namespace {
std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

bool write_whole(int fd, const std::string& text) {
  // write may take only part of the text, so the loop goes on from done; a signal's interruption
  // is retried, and a result of 0 counts as failure.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

download_folder::~download_folder() {
  if (journal_fd_ >= 0) close(journal_fd_);
  // release unlinks the lock file through root_fd_, so that descriptor is closed last.
  release();
  if (root_fd_ >= 0) close(root_fd_);
}

bool download_folder::open(const std::string& destination, const std::string& header, std::string* reason) {
  root_fd_ = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd_ < 0) {
    *reason = failure("cannot open " + destination);
    return false;
  }
  // The lock comes first: without it, a second download could rename the manifest the first is
  // still writing.
  if (!lock(reason) || !keep_earlier_manifest(reason)) return false;
  // O_EXCL refuses a file that has appeared since the rename. O_APPEND makes the next row start at
  // the new end after append has cut off half a row.
  journal_fd_ = openat(root_fd_, MANIFEST_FILE_NAME,
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0666);
  if (journal_fd_ < 0) {
    *reason = failure(std::string("cannot create ") + MANIFEST_FILE_NAME);
    return false;
  }
  if (!append(header)) {
    *reason = failure(std::string("cannot write ") + MANIFEST_FILE_NAME);
    return false;
  }
  return true;
}

bool download_folder::lock(std::string* reason) {
  // The lock file is removed when a download ends; one opened just before
  // that removal is stale, so the lock counts only on the file still named.
  for (;;) {
    lock_fd_ = openat(root_fd_, DOWNLOAD_LOCK_FILE_NAME, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (lock_fd_ < 0) {
      *reason = failure(std::string("cannot create ") + DOWNLOAD_LOCK_FILE_NAME);
      return false;
    }
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      *reason = errno == EWOULDBLOCK ? std::string("another download is writing this folder")
                                     : failure("cannot lock the folder");
      close(lock_fd_);
      lock_fd_ = -1;
      return false;
    }
    struct stat held {
    }, named{};
    // Same inode and device mean the locked file is still the named one. Otherwise another process
    // could create and lock a new file under the name, and both would believe they hold the
    // folder.
    if (fstat(lock_fd_, &held) == 0 &&
        fstatat(root_fd_, DOWNLOAD_LOCK_FILE_NAME, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev)
      return true;
    close(lock_fd_);
    lock_fd_ = -1;
  }
}

void download_folder::release() {
  if (lock_fd_ < 0) return;
  // Unlinked while still locked. If it were closed first, another download could lock the file and
  // then lose its name.
  unlinkat(root_fd_, DOWNLOAD_LOCK_FILE_NAME, 0);
  close(lock_fd_);
  lock_fd_ = -1;
}

bool download_folder::keep_earlier_manifest(std::string* reason) {
  struct stat st {};
  if (fstatat(root_fd_, MANIFEST_FILE_NAME, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    *reason = failure(std::string("cannot look at ") + MANIFEST_FILE_NAME);
    return false;
  }
  for (int n = 1;; ++n) {
    char name[48];
    std::snprintf(name, sizeof name, "reclift-manifest.%d.csv", n);
    // The rename itself tests whether the name is free, leaving no gap between check and use. With
    // .1 and .2 taken, the third try keeps the manifest as .3.
    if (rename_no_replace(root_fd_, MANIFEST_FILE_NAME, name) == 0) {
      kept_manifest_ = name;
      return true;
    }
    if (errno != EEXIST) {
      *reason = failure(std::string("cannot keep the earlier ") + MANIFEST_FILE_NAME);
      return false;
    }
  }
}

bool download_folder::append(const std::string& row) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (journal_fd_ < 0) return false;
  if (!write_whole(journal_fd_, row)) {
    // A full disk may take half a row: cut it off so every line stays whole,
    // or stop writing the manifest when even that fails.
    if (ftruncate(journal_fd_, journal_end_) != 0) {
      close(journal_fd_);
      journal_fd_ = -1;
    }
    return false;
  }
  // Advanced before the flush: if fdatasync fails the row stays in the file, though the caller
  // gets false.
  journal_end_ += static_cast<off_t>(row.size());
  return fdatasync(journal_fd_) == 0;
}

bool download_folder::finish(const std::string& text, std::string* reason) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (journal_fd_ >= 0) close(journal_fd_);
    // From here on append returns false instead of writing to a closed descriptor.
    journal_fd_ = -1;
  }
  staged_file whole;
  bool done = whole.create(root_fd_, MANIFEST_FILE_NAME, reason);
  if (done && !write_whole(whole.fd(), text)) {
    *reason = failure(std::string("cannot write ") + MANIFEST_FILE_NAME);
    done = false;
  }
  if (done) done = whole.commit(reason);
  if (!done) whole.discard();
  // The lock is given up on failure too; the destructor's later release then finds lock_fd_ at -1
  // and does nothing.
  release();
  return done;
}
