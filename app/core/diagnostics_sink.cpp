/*
 * Sends the core's printed text through one sink to standard error, a log file, both or neither.
 * The sink reads its targets from a single shared struct, which each routing call closes and
 * refills.
 */
#include "core/diagnostics_sink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/print.h"

namespace {
struct diagnostics_target {
  bool to_stderr = false;
  FILE* log = nullptr;
};
diagnostics_target g_target;

void send(const char* text, void* context) {
  const auto* t = static_cast<const diagnostics_target*>(context);
  if (t->to_stderr) std::fputs(text, stderr);
  if (t->log) {
    std::fputs(text, t->log);
    std::fflush(t->log);  // the log stays whole if the program is killed
  }
}
}  // namespace

bool route_diagnostics(bool verbose, const std::string& log_path, std::string* error) {
  if (g_target.log) std::fclose(g_target.log);
  // Cleared before the new log is opened, so a failed open leaves no pointer to the closed file.
  g_target = diagnostics_target{verbose, nullptr};
  if (!log_path.empty()) {
    g_target.log = std::fopen(log_path.c_str(), "ae");
    if (!g_target.log) {
      *error = "cannot open log file " + log_path + ": " + std::strerror(errno);
      return false;
    }
  }
  fs_set_print_sink(send, &g_target);
  return true;
}
