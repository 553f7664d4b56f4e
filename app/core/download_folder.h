// The destination folder of one download: held against a second download by
// a lock file, an earlier manifest kept under a numbered name, and the new
// manifest written as the download goes (a row appended and flushed per
// finished entry) and replaced as a whole at the end.
#pragma once
#include <mutex>
#include <string>

inline constexpr const char* DOWNLOAD_LOCK_FILE_NAME = "reclift-download.lock";

class download_folder {
 public:
  download_folder() = default;
  ~download_folder();  // releases the lock; the manifest stays as far as it was written
  download_folder(const download_folder&) = delete;
  download_folder& operator=(const download_folder&) = delete;

  // Opens the existing folder destination, takes its lock (refused while
  // another download holds it), renames an earlier reclift-manifest.csv to
  // reclift-manifest.N.csv (the first free N from 1) and starts a new one
  // with header. false with *reason set.
  bool open(const std::string& destination, const std::string& header, std::string* reason);
  // The open destination folder, for the files below it.
  int fd() const { return root_fd_; }
  // The name the earlier manifest was kept under, or empty.
  const std::string& kept_manifest() const { return kept_manifest_; }

  // Appends one finished entry's row and flushes it to the disk; a row that
  // cannot be written whole is taken back. Safe from several threads.
  bool append(const std::string& row);
  // Replaces the manifest with text (written under a temporary name, then
  // renamed) and releases the lock. On failure the appended manifest stays.
  bool finish(const std::string& text, std::string* reason);

 private:
  bool lock(std::string* reason);
  bool keep_earlier_manifest(std::string* reason);
  void release();

  int root_fd_ = -1;
  int lock_fd_ = -1;
  int journal_fd_ = -1;
  off_t journal_end_ = 0;
  std::string kept_manifest_;
  std::mutex mutex_;
};
