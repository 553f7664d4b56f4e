/*
 * Keeps the fixed list of exporters and translates between their artifacts and manifest cells:
 * export_status_cell makes the status text, and exports_of_row reads a row back through the column
 * names that columns_of builds.
 */
#include "core/exporter.h"

const std::vector<const exporter*>& all_exporters() {
  static const std::vector<const exporter*> list = {&copy_exporter(), &mp4_exporter()};
  return list;
}

const std::vector<const exporter*>& derived_exporters() {
  // Skips the first entry, so the copy must stay at the front of all_exporters.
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

export_columns columns_of(const exporter& e) {
  const std::string name = e.name();
  return {name, name + "_sha256", name + "_status"};
}

std::vector<artifact> exports_of_row(const std::map<std::string, std::string>& row) {
  const auto cell = [&row](const std::string& column) {
    const auto it = row.find(column);
    // A missing column reads like an empty cell, so a row without an exporter's columns yields no
    // artifact for it.
    return it == row.end() ? std::string() : it->second;
  };
  std::vector<artifact> made;
  for (const exporter* e : derived_exporters()) {
    const export_columns c = columns_of(*e);
    artifact a;
    a.exporter = e->name();
    a.path = cell(c.path);
    a.sha256 = cell(c.sha256);
    const std::string status = cell(c.status);
    if (a.path.empty() && a.sha256.empty() && status.empty()) continue;
    if (status == "ok") {
      a.status = artifact_status::ok;
    } else {
      // Only "ok" comes back as its own status: a cell of "partial" returns as failed with
      // "partial" as the reason.
      a.status = artifact_status::failed;
      a.reason = status;
    }
    made.push_back(std::move(a));
  }
  return made;
}
