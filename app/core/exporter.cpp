#include "core/exporter.h"

const std::vector<const exporter*>& all_exporters() {
  static const std::vector<const exporter*> list = {&copy_exporter(), &mp4_exporter()};
  return list;
}

const std::vector<const exporter*>& derived_exporters() {
  static const std::vector<const exporter*> list(all_exporters().begin() + 1, all_exporters().end());
  return list;
}

const exporter* exporter_named(const std::string& name) {
  for (const exporter* e : all_exporters())
    if (name == e->name()) return e;
  return nullptr;
}

std::string export_status_cell(const artifact* a) {
  if (!a) return "";
  if (a->status == artifact_status::ok) return "ok";
  return a->reason.empty() ? artifact_status_text(a->status) : a->reason;
}

bool export_from_cells(const exporter& e, const std::string& path, const std::string& sha256,
                       const std::string& status, artifact* out) {
  if (path.empty() && sha256.empty() && status.empty()) return false;
  artifact a;
  a.exporter = e.name();
  a.path = path;
  a.sha256 = sha256;
  if (status == "ok") {
    a.status = artifact_status::ok;
  } else {
    a.status = artifact_status::failed;
    a.reason = status;
  }
  *out = std::move(a);
  return true;
}
