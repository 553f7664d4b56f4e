/*
 * Turns copy reports into CSV lines. The fixed columns come from tables that pair a name with a
 * function from report to text, so header and row cannot drift apart there. The optional columns
 * are written out by hand in manifest_header_line and again in manifest_row_line: both must test
 * the same extras in the same order and add the same number of cells. Values stay unquoted until
 * manifest_row_line joins them.
 */
#include "core/manifest.h"

#include <cstdio>

#include "core/dest_tree.h"
#include "core/exporter.h"
#include "core/wall_time.h"
#include "core/recovered.h"

namespace {
const char* status_text(copy_status s) {
  switch (s) {
    case copy_status::ok: return "ok";
    case copy_status::failed: return "failed";
    case copy_status::suspect: return "suspect";
    case copy_status::partial: return "partial";
    // Any status without a case above is written as cancelled, so a new copy_status needs its own
    // case.
    default: return "cancelled";
  }
}

std::string when(int y, int mo, int d, int h, int mi, int s) {
  // Room for the 19 characters of "YYYY-MM-DD HH:MM:SS" and the closing null.
  char text[20];
  format_civil_time({y, mo, d, h, mi, s}, text);
  return text;
}

// The folder a recording's disk and partition go to, so that a row and its
// folder can be matched (the disk column counts from 1 as the disk list does).
std::string disk_folder(const recording_entry& e) {
  const std::string sub = dest_subfolder_for(e);
  // "a/b/c" gives "a"; without a slash find returns npos and the whole text is kept.
  return sub.substr(0, sub.find('/'));
}

// The value functions are lambdas without captures, which convert to plain function pointers. They
// see the report alone, so a column that depends on manifest_extras cannot go in a table.
struct column {
  const char* name;
  std::string (*value)(const copy_report& r);
};

// The report's item must be set and still alive: nearly every column reads through it.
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
       // Null for a listed recording, whose cell is then empty. The listing column tests the same
       // pointer, so the two agree.
       const recovered_recording* rec = entry_of(r).recovered;
       return rec ? cluster_runs_text(rec->runs) : std::string();
     }},
    // The bytes of the file that are zeros because the disk could not be read.
    {"unreadable_bytes", [](const copy_report& r) { return std::to_string(unreadable_bytes(r.holes)); }},
    {"holes", [](const copy_report& r) { return holes_text(r.holes); }},
};
// With recovered recordings: how much of each survives, and why no listing
// reaches it.
const column RECOVERED_COLUMNS[] = {
    {"completeness",
     [](const copy_report& r) {
       // These columns stand in every row once extras.recovered is set, so a listed recording
       // gives an empty cell to keep later cells under their headings.
       const recovered_recording* rec = entry_of(r).recovered;
       return rec ? std::string(completeness_text(rec->info.completeness)) : std::string();
     }},
    {"recovered_reason",
     [](const copy_report& r) {
       const recovered_recording* rec = entry_of(r).recovered;
       return rec ? std::string(recover_reason_text(rec->info.reason)) : std::string();
     }},
};
}  // namespace

// Inside the quotes a quote is doubled: he said, "no" becomes "he said, ""no""". A value without
// special characters comes back unchanged.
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

std::string manifest_header_line(const manifest_extras& extras) {
  std::string line;
  for (const column& c : COLUMNS) {
    if (!line.empty()) line += ',';
    line += c.name;
  }
  if (extras.recovered)
    for (const column& c : RECOVERED_COLUMNS) line += std::string(",") + c.name;
  // The zone adds two groups, its name before the clock offset columns and the UTC instants after
  // them. Zone and offset together make 1 + 4 + 2 = 7 columns.
  if (extras.zone.given) line += ",recorder_zone";
  // parse_manifest finds clock_offset_given and recorder_zone by these names, so renaming either
  // one here keeps it from being read back.
  if (extras.offset.given) line += ",clock_offset,clock_offset_given,real_start,real_end";
  if (extras.zone.given) line += ",utc_start,utc_end";
  // Three columns for each exporter, in the order of extras.exports, which the row follows too.
  for (const exporter* e : extras.exports) {
    const export_columns c = columns_of(*e);
    line += "," + c.path + "," + c.sha256 + "," + c.status;
  }
  return line + '\n';
}

std::string manifest_row_line(const copy_report& report, const manifest_extras& extras) {
  std::vector<std::string> fields;
  for (const column& c : COLUMNS) fields.push_back(c.value(report));
  if (extras.recovered)
    for (const column& c : RECOVERED_COLUMNS) fields.push_back(c.value(report));
  if (extras.zone.given) fields.push_back(extras.zone.text);
  if (extras.offset.given) {
    const recording_entry& e = entry_of(report);
    fields.push_back(format_offset(extras.offset.seconds));
    // The offset as it was given, beside its counted form; this is the cell parse_manifest reads
    // the offset from.
    fields.push_back(extras.offset.text);
    fields.push_back(corrected_text(
        {e.start_year, e.start_month, e.start_day, e.start_hour, e.start_minute, e.start_second},
        extras.offset));
    fields.push_back(corrected_text(
        {e.end_year, e.end_month, e.end_day, e.end_hour, e.end_minute, e.end_second}, extras.offset));
  }
  if (extras.zone.given) {
    const recording_entry& e = entry_of(report);
    // Runs with a zone alone as well, so utc_text_of also receives an offset that was not given.
    fields.push_back(
        utc_text_of({e.start_year, e.start_month, e.start_day, e.start_hour, e.start_minute, e.start_second},
                    extras.offset, extras.zone));
    fields.push_back(utc_text_of({e.end_year, e.end_month, e.end_day, e.end_hour, e.end_minute, e.end_second},
                                 extras.offset, extras.zone));
  }
  for (const exporter* e : extras.exports) {
    // Null when the report has no artifact of this exporter. The row still gets its three cells:
    // path and hash empty, the status made from the null pointer.
    const artifact* made = artifact_of(report, e->name());
    fields.push_back(made ? path_below(extras.destination, made->path) : std::string());
    fields.push_back(made ? made->sha256 : std::string());
    fields.push_back(export_status_cell(made));
  }
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Goes by the index and not by whether line is empty, because the first field may be empty: ""
    // and "a" must give ",a".
    if (i) line += ',';
    line += csv_field(fields[i]);
  }
  return line + '\n';
}

// With no reports the text is the header line alone.
std::string manifest_text(const std::vector<copy_report>& reports, const manifest_extras& extras) {
  std::string text = manifest_header_line(extras);
  for (const copy_report& r : reports) text += manifest_row_line(r, extras);
  return text;
}
