/*
 * Turns artifact statuses into text and back through one shared table, and holds the small helpers
 * for paths, lookups and unreadable ranges of artifacts.
 */
#include "core/artifact.h"

namespace {
// Both directions read this table, so a new status needs just one row here to be written and
// parsed alike.
constexpr struct {
  artifact_status status;
  const char* text;
} STATUS_TEXTS[] = {
    {artifact_status::ok, "ok"},
    {artifact_status::partial, "partial"},
    {artifact_status::suspect, "suspect"},
    {artifact_status::failed, "failed"},
    {artifact_status::cancelled, "cancelled"},
};
}  // namespace

const char* artifact_status_text(artifact_status status) {
  for (const auto& s : STATUS_TEXTS)
    if (s.status == status) return s.text;
  // Reached for a value without a row in the table.
  return "failed";
}

// The match is exact, including case; *status stays untouched when nothing matches.
bool parse_artifact_status(const std::string& text, artifact_status* status) {
  for (const auto& s : STATUS_TEXTS)
    if (text == s.text) {
      *status = s.status;
      return true;
    }
  return false;
}

std::string path_below(const std::string& destination, const std::string& relative) {
  if (relative.empty()) return "";
  std::string folder = destination;
  // A destination of "/" becomes empty here, so "a.bin" below it gives "/a.bin".
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/" + relative;
}

const artifact* find_artifact(const std::vector<artifact>& artifacts, const std::string& exporter) {
  // The first match wins; the pointer aims into the caller's vector and lasts until that vector
  // changes.
  for (const artifact& a : artifacts)
    if (a.exporter == exporter) return &a;
  return nullptr;
}

uint64_t unreadable_bytes(const std::vector<byte_range>& holes) {
  uint64_t sum = 0;
  for (const byte_range& h : holes) sum += h.length;
  return sum;
}

std::string holes_text(const std::vector<byte_range>& holes) {
  std::string text;
  for (const byte_range& h : holes) {
    if (!text.empty()) text += ' ';
    // The last byte is inclusive, hence the - 1: offset 1048576 with length 4096 gives
    // "1048576-1052671".
    text += std::to_string(h.offset) + "-" + std::to_string(h.offset + h.length - 1);
  }
  return text;
}
