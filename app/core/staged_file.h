// A file written under a temporary name (NAME.part) in its folder and moved
// to its final name only once complete, so that a killed or failed copy
// never leaves a file under a final name.
#pragma once
#include <string>

inline constexpr const char* STAGING_SUFFIX = ".part";

class staged_file {
 public:
  staged_file() = default;
  ~staged_file();  // closes; the temporary name stays (what was written is kept)
  staged_file(const staged_file&) = delete;
  staged_file& operator=(const staged_file&) = delete;

  // Creates NAME.part below the open folder folder_fd (a stale one of an
  // earlier run is removed first) with O_EXCL and O_NOFOLLOW: a link placed
  // there is never followed. false with *reason set on failure.
  bool create(int folder_fd, const std::string& name, std::string* reason);
  int fd() const { return fd_; }
  // Makes the bytes durable, closes, and renames NAME.part to NAME
  // (replacing a file of that name, or a link itself, never its target).
  bool commit(std::string* reason);
  // The same, under final_name in the same folder instead of NAME.
  bool commit(std::string* reason, const std::string& final_name);
  // Closes without renaming: the bytes stay under NAME.part. false when the
  // close reports a write error.
  bool keep_partial(std::string* reason);
  // Closes and removes NAME.part.
  void discard();

 private:
  int folder_fd_ = -1;  // not owned
  int fd_ = -1;
  std::string name_;
};
