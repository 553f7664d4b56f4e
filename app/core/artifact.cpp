#include "core/artifact.h"

namespace {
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
  return "failed";
}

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
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/" + relative;
}

const artifact* find_artifact(const std::vector<artifact>& artifacts, const std::string& exporter) {
  for (const artifact& a : artifacts)
    if (a.exporter == exporter) return &a;
  return nullptr;
}
