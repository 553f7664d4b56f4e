#include "core/manifest.h"

#include <cstdio>

#include "core/dest_tree.h"
#include "core/wall_time.h"
#include "core/recovered.h"

namespace {
const char* status_text(copy_status s) {
  switch (s) {
    case copy_status::ok: return "ok";
    case copy_status::failed: return "failed";
    case copy_status::suspect: return "suspect";
    default: return "cancelled";
  }
}

std::string when(int y, int mo, int d, int h, int mi, int s) {
  char text[20];
  format_civil_time({y, mo, d, h, mi, s}, text);
  return text;
}

// The folder a recording's disk and partition go to, so that a row and its
// folder can be matched (the disk column counts from 1 as the disk list does).
std::string disk_folder(const recording_entry& e) {
  const std::string sub = dest_subfolder_for(e);
  return sub.substr(0, sub.find('/'));
}

struct column {
  const char* name;
  std::string (*value)(const copy_report& r);
};

const recording_entry& entry_of(const copy_report& r) { return r.item->entry; }

// One entry per column, in order.
const column COLUMNS[] = {
    {"destination",
     [](const copy_report& r) { return r.written_path.empty() ? r.dest_path : r.written_path; }},
    {"source", [](const copy_report& r) { return r.source_path; }},
    {"disk", [](const copy_report& r) { return "Disk" + std::to_string(entry_of(r).disk + 1); }},
    {"folder", [](const copy_report& r) { return disk_folder(entry_of(r)); }},
    {"partition", [](const copy_report& r) { return std::to_string(entry_of(r).partition); }},
    {"channel", [](const copy_report& r) { return std::to_string(entry_of(r).channel + 1); }},
    {"start",
     [](const copy_report& r) {
       const recording_entry& e = entry_of(r);
       return when(e.start_year, e.start_month, e.start_day, e.start_hour, e.start_minute, e.start_second);
     }},
    {"end",
     [](const copy_report& r) {
       const recording_entry& e = entry_of(r);
       return when(e.end_year, e.end_month, e.end_day, e.end_hour, e.end_minute, e.end_second);
     }},
    {"bytes", [](const copy_report& r) { return std::to_string(r.bytes_copied); }},
    {"sha256", [](const copy_report& r) { return r.hashed ? sha256_hash::hex(r.sha256) : std::string(); }},
    {"status", [](const copy_report& r) { return std::string(status_text(r.status)); }},
    {"reason", [](const copy_report& r) { return r.reason; }},
    // Whether the file system lists the recording, and for a recovered one
    // the clusters its bytes came from.
    {"listing",
     [](const copy_report& r) { return std::string(entry_of(r).recovered ? "recovered" : "listed"); }},
    {"clusters",
     [](const copy_report& r) {
       const recovered_recording* rec = entry_of(r).recovered;
       return rec ? cluster_runs_text(rec->runs) : std::string();
     }},
};
}  // namespace

std::string csv_field(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string manifest_offset_line(const clock_offset& offset) {
  return "# clock offset " + format_offset(offset.seconds) + " (real = recorder + offset), given as " +
         offset.text;
}

std::string manifest_zone_line(const recorder_zone& zone) { return "# recorder's time zone " + zone.text; }

std::string manifest_header_line(const manifest_extras& extras) {
  std::string text = extras.offset.given ? manifest_offset_line(extras.offset) + "\n" : std::string();
  if (extras.zone.given) text += manifest_zone_line(extras.zone) + "\n";
  std::string line;
  for (const column& c : COLUMNS) {
    if (!line.empty()) line += ',';
    line += c.name;
  }
  if (extras.offset.given) line += ",real_start,real_end";
  if (extras.playable) line += ",playable,playable_sha256,playable_status";
  if (extras.zone.given) line += ",utc_start,utc_end";
  return text + line + '\n';
}

std::string manifest_row_line(const copy_report& report, const manifest_extras& extras) {
  std::vector<std::string> fields;
  for (const column& c : COLUMNS) fields.push_back(c.value(report));
  if (extras.offset.given) {
    const recording_entry& e = entry_of(report);
    fields.push_back(corrected_text(
        {e.start_year, e.start_month, e.start_day, e.start_hour, e.start_minute, e.start_second},
        extras.offset));
    fields.push_back(corrected_text(
        {e.end_year, e.end_month, e.end_day, e.end_hour, e.end_minute, e.end_second}, extras.offset));
  }
  if (extras.playable) {
    fields.push_back(report.playable);
    fields.push_back(report.playable_sha256);
    fields.push_back(report.playable_status);
  }
  if (extras.zone.given) {
    const recording_entry& e = entry_of(report);
    fields.push_back(
        utc_text_of({e.start_year, e.start_month, e.start_day, e.start_hour, e.start_minute, e.start_second},
                    extras.offset, extras.zone));
    fields.push_back(utc_text_of({e.end_year, e.end_month, e.end_day, e.end_hour, e.end_minute, e.end_second},
                                 extras.offset, extras.zone));
  }
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += csv_field(fields[i]);
  }
  return line + '\n';
}

std::string manifest_text(const std::vector<copy_report>& reports, const manifest_extras& extras) {
  std::string text = manifest_header_line(extras);
  for (const copy_report& r : reports) text += manifest_row_line(r, extras);
  return text;
}
