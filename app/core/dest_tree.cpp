/*
 * Builds the folder and source paths of a recording from its disk, partition, date and channel,
 * and makes the folders a copy is written into. The chosen destination is created by path, links
 * included; below it, folders are opened one component at a time from an open descriptor, so that
 * no step can be redirected by a link. Failures below the destination come back as a sentence in
 * *reason.
 */
#include "core/dest_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string dest_subfolder_for(const recording_entry& e) {
  char tail[96];
  // Disk 0, partition 1, channel 0 on 5 March 2024 gives "Disk00_Part01/2024-03-05/001"; a
  // recovered entry gets "recovered/" before the date, which keeps it apart from a listed one of
  // the same day and channel.
  std::snprintf(tail, sizeof tail, "Disk%02d_Part%02d/%s%4d-%02d-%02d/%03d", e.disk, e.partition,
                e.recovered ? "recovered/" : "", e.start_year, e.start_month, e.start_day, e.channel + 1);
  return tail;
}

std::string dest_folder_for(const std::string& destination, const recording_entry& e) {
  std::string base = destination;
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/" + dest_subfolder_for(e) + "/";
}

std::string source_path_for(const recording_entry& e) {
  char head[64];
  // Disk 1, partition 0 becomes "/mnt/ideb0/"; the date and channel follow as in the destination
  // folder.
  std::snprintf(head, sizeof head, "/mnt/ide%c%d/%s%4d-%02d-%02d/%03d/", static_cast<char>('a' + e.disk),
                e.partition, e.recovered ? "recovered/" : "", e.start_year, e.start_month, e.start_day,
                e.channel + 1);
  std::string path(head);
  path.append(e.result.name);
  return path;
}

bool is_safe_file_name(const char* name) {
  return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool create_directory_tree(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  std::string dir = path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Ends the recursion at the nearest ancestor that exists: for "/a/b/c" with only "/a" there,
  // "/a/b" is made first, then "/a/b/c".
  if (is_directory(dir)) return true;
  if (dir == "/") return false;
  const size_t slash = dir.rfind('/');
  const std::string parent = slash == 0 ? "/" : dir.substr(0, slash);
  if (!create_directory_tree(parent)) return false;
  if (mkdir(dir.c_str(), 0777) == 0) return true;
  return errno == EEXIST && is_directory(dir);  // made meanwhile by someone else
}

namespace {
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One step down: the folder name below dir_fd, made when missing.
int open_step(int dir_fd, const std::string& name, std::string* reason) {
  int fd = openat(dir_fd, name.c_str(), FOLDER_FLAGS);
  if (fd < 0 && errno == ENOENT) {
    // EEXIST means someone else made the name after the first openat; the second openat then
    // decides whether it is a real folder.
    if (mkdirat(dir_fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
      *reason = "cannot create folder " + name + ": " + std::strerror(errno);
      return -1;
    }
    fd = openat(dir_fd, name.c_str(), FOLDER_FLAGS);
  }
  if (fd < 0) {
    // Saved because fstatat below may overwrite errno before the message is built.
    const int error = errno;
    struct stat st {};
    const bool link = fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    *reason = "folder " + name +
              (link ? std::string(" is a symbolic link")
                    : std::string(" cannot be opened: ") + std::strerror(error));
    return -1;
  }
  return fd;
}
}  // namespace

int open_folder_below(int root_fd, const std::string& relative, std::string* reason) {
  // Works on a duplicate, so the loop can close each folder it leaves while root_fd stays open for
  // the caller.
  int fd = fcntl(root_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    *reason = std::string("cannot open the destination: ") + std::strerror(errno);
    return -1;
  }
  size_t at = 0;
  while (at < relative.size()) {
    size_t end = relative.find('/', at);
    if (end == std::string::npos) end = relative.size();
    const std::string name = relative.substr(at, end - at);
    // Skips the slash: in "a/b" the first name ends at 1 and the next starts at 2. After the last
    // name at passes the size and ends the loop.
    at = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      *reason = "folder name .. leaves the destination";
      close(fd);
      return -1;
    }
    const int next = open_step(fd, name, reason);
    close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  return fd;
}
