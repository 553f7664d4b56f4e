/*
 * Finds the program's folder through /proc/self/exe and picks the data folder relative to it.
 */
#include "base/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

std::string GetProgramFolder() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and cuts silently, so a full buffer may hold a truncated path.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return "./";
  std::string path(buffer.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

namespace {
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

std::string GetDataFolder() {
  const std::string program = GetProgramFolder();
  if (exists(program + "skin") || exists(program + "language.ini")) return program;
  // For a program in /usr/bin/ this is /usr/bin/../share/reclift/; if that is missing too, the
  // program folder is returned.
  const std::string shared = program + "../share/reclift/";
  return exists(shared) ? shared : program;
}
