#include "core/dest_tree.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string DestFolderFor(const std::string& destination, const RecordingEntry& e) {
  std::string base = destination;
  if (!base.empty() && base.back() == '/') base.pop_back();
  char tail[96];
  std::snprintf(tail, sizeof tail, "/Disk%02d_Part%02d/%4d-%02d-%02d/%03d/", e.disk, e.partition,
                e.start_year, e.start_month, e.start_day, e.channel + 1);
  base.append(tail);
  return base;
}

std::string SourcePathFor(const RecordingEntry& e) {
  char head[64];
  std::snprintf(head, sizeof head, "/mnt/ide%c%d/%4d-%02d-%02d/%03d/", static_cast<char>('a' + e.disk),
                e.partition, e.start_year, e.start_month, e.start_day, e.channel + 1);
  std::string path(head);
  path.append(e.result.name);
  return path;
}

bool IsSafeFileName(const char* name) {
  return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectoryTree(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  std::string dir = path;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (IsDirectory(dir)) return true;
  if (dir == "/") return false;
  const size_t slash = dir.rfind('/');
  const std::string parent = slash == 0 ? "/" : dir.substr(0, slash);
  if (!CreateDirectoryTree(parent)) return false;
  if (mkdir(dir.c_str(), 0777) == 0) return true;
  return errno == EEXIST && IsDirectory(dir);  // made meanwhile by someone else
}
