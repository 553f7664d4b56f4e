// The files a download makes of each recording. An exporter turns one whole
// copy into one artifact; the byte-exact copy is the first exporter, the
// MP4 remux the second. The manifest, the report and the hosts go over the
// exporters and the artifacts they made, not over fields of their own.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/artifact.h"
#include "core/clock_offset.h"
#include "core/recorder_zone.h"
#include "core/copy_report.h"

// What an exporter is given.
struct export_input {
  const copy_report& copy;  // the copy as the worker made it
  std::string destination;  // the download folder; artifact paths are relative to it
  clock_offset offset;      // the recorder clock's error, when given
  recorder_zone zone;       // the zone the recorder's clock kept, when given
};

class exporter {
 public:
  virtual ~exporter() = default;
  // The manifest's and the report's columns of its artifacts are named
  // after it (NAME, NAME_sha256, NAME_status).
  virtual const char* name() const = 0;
  // What the report and the hosts call its artifact.
  virtual const char* title() const = 0;
  // The extension of its artifact's file, with the dot; "": the recording's
  // own name.
  virtual const char* extension() const = 0;
  // Why this build cannot run it; "" when it can.
  virtual std::string unavailable() const { return ""; }
  // The artifact of one copy. It keeps no state: several run at once, on
  // the copy pool's threads.
  virtual artifact make(const export_input& input) const = 0;
};

// The byte-exact copy under the recording's own name. Its artifact always
// exists once an entry has ended, whatever became of the copy.
const exporter& copy_exporter();
// NAME.mp4 beside a whole copy: remuxed, never re-encoded, its creation time
// the corrected start. Not ok when FFmpeg does not recognise the stream.
const exporter& mp4_exporter();
// Every exporter, the copy first.
const std::vector<const exporter*>& all_exporters();
// Every exporter but the copy: the ones a download may be asked for.
const std::vector<const exporter*>& derived_exporters();
// The exporter of that name, or nullptr.
const exporter* exporter_named(const std::string& name);

// The names of an exporter's three manifest columns (and report keys):
// NAME, NAME_sha256, NAME_status.
struct export_columns {
  std::string path, sha256, status;
};
export_columns columns_of(const exporter& e);
// The manifest's status cell of an exporter's artifact: "" without one, "ok",
// or why it is not ok.
std::string export_status_cell(const artifact* a);
// What the exporters beyond the copy made of one manifest row's recording,
// in their order; paths as the row gives them. An exporter whose cells are
// all empty made nothing (or was not asked for) and has no artifact.
std::vector<artifact> exports_of_row(const std::map<std::string, std::string>& row);
