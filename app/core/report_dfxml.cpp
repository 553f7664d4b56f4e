/*
 * Produces the XML record of a report and the disk runs it cites. The runs are mapped through the
 * core while its drives are available and kept with each recording; the document is later built
 * from the report alone, by appending text in order, without asking the core again. Texts from the
 * report are escaped on the way in, while numbers are written as they are.
 */
#include "core/report_dfxml.h"

#include <algorithm>

#include "core/core_lock.h"
#include "core/text_escape.h"
#include "qv.h"

namespace {
constexpr uint64_t SECTOR_BYTES = 512;
constexpr int MAX_RUNS = 64;
constexpr size_t MAP_BYTES = 64u << 20;

// Text for an element or an attribute: html_escape quotes every character
// XML treats as markup.
std::string x(const std::string& text) { return html_escape(text); }

std::string element(const char* name, const std::string& value, const std::string& pad) {
  return pad + "<" + name + ">" + x(value) + "</" + name + ">\n";
}

// The path below the folder, as the DFXML names a file.
std::string below(const std::string& path, const std::string& folder) {
  // The slash in the prefix keeps neighbours apart: for folder "/out", "/out/a.dav" becomes
  // "a.dav", but "/out2/a.dav" stays whole.
  return path.rfind(folder + "/", 0) == 0 ? path.substr(folder.size() + 1) : path;
}
}  // namespace

// Maps the stream in steps of at most MAP_BYTES and MAX_RUNS until the given size is covered. An
// empty result stands for a path that does not open, a map that stops early, or a size of 0.
std::vector<evidence_run> evidence_runs_of(const std::string& source_path, uint64_t bytes) {
  std::vector<evidence_run> out;
  // The core is held from open to close, so no other holder of the lock can come between the
  // mapping steps.
  core_guard held(core_mutex());
  file_rec* stream = qv_fopen(source_path.c_str(), "rb");
  if (!stream) return out;
  uint64_t at = 0;
  qv_run runs[MAX_RUNS];
  while (at < bytes) {
    int used = 0;
    if (qv_fmap(stream, MAP_BYTES, runs, MAX_RUNS, &used) == 0) break;
    for (int i = 0; i < used && at < bytes; ++i) {
      // Runs count whole sectors, but the file may end inside one: with 1000 bytes left, a run of
      // 2 sectors is cut from 1024 to 1000.
      const uint64_t length = std::min<uint64_t>(uint64_t{runs[i].sectors} * SECTOR_BYTES, bytes - at);
      const bool fill = runs[i].sector == QV_RUN_FILL;
      evidence_run* back = out.empty() ? nullptr : &out.back();
      // Pieces that adjoin on the disk become one run, even across two mapping steps: a run at
      // 51200 with length 4096 ends at 55296, which is sector 108, so a piece starting there
      // extends it. Fill runs have no place on the disk and are never joined.
      if (back && !fill && !back->fill && back->disk_offset + back->length == runs[i].sector * SECTOR_BYTES)
        back->length += length;
      else
        out.push_back({at, fill ? 0 : runs[i].sector * SECTOR_BYTES, length, fill});
      at += length;
    }
  }
  qv_fclose(stream);
  // A chain the core cannot map to the end gives no runs rather than a
  // record of only part of the file.
  if (at < bytes) out.clear();
  return out;
}

std::string report_dfxml(const report& r) {
  std::string d =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<dfxml xmlns=\"http://www.forensicswiki.org/wiki/Category:Digital_Forensics_XML\"\n"
      "       xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "       xmlns:reclift=\"urn:reclift:report\" version=\"1.2.0\">\n"
      "  <metadata>\n"
      "    <dc:type>Recordings exported from digital video recorder disks</dc:type>\n"
      "  </metadata>\n"
      "  <creator version=\"1.0\">\n";
  d += element("program", "Reclift", "    ");
  d += element("version", r.program_version, "    ");
  d += "    <execution_environment>\n";
  d += element("host", r.host, "      ");
  d += element("command_line", r.command_line, "      ");
  d += element("start_time", r.work_started, "      ");
  d += "    </execution_environment>\n  </creator>\n  <source>\n";
  for (const report_drive& drive : r.drives) d += element("image_filename", drive.path, "    ");
  d += "  </source>\n";
  for (const report_recording& rec : r.recordings) {
    d += "  <fileobject>\n";
    d += element("filename", below(rec.destination, r.folder), "    ");
    d += element("filesize", std::to_string(rec.bytes), "    ");
    d += element("reclift:disk", rec.disk, "    ");
    d += element("reclift:source", rec.source, "    ");
    d += element("reclift:status", rec.status, "    ");
    if (!rec.runs.empty()) {
      d += "    <byte_runs>\n";
      for (const evidence_run& run : rec.runs) {
        d += "      <byte_run file_offset=\"" + std::to_string(run.file_offset) + "\" ";
        // A fill run's disk_offset is just 0 in the record, so it is written as fill and not as a
        // position on the image.
        d += run.fill ? std::string("fill=\"0\"") : "img_offset=\"" + std::to_string(run.disk_offset) + "\"";
        d += " len=\"" + std::to_string(run.length) + "\"/>\n";
      }
      d += "    </byte_runs>\n";
    }
    if (!rec.sha256.empty()) d += "    <hashdigest type=\"sha256\">" + x(rec.sha256) + "</hashdigest>\n";
    d += "  </fileobject>\n";
    // What the exporters made of it: files of their own, not on the disk.
    for (const artifact& a : rec.exports) {
      // An export without a path made no file to name, so it gets no fileobject.
      if (a.path.empty()) continue;
      d += "  <fileobject>\n";
      d += element("filename", below(a.path, r.folder), "    ");
      d += element("reclift:made_from", below(rec.destination, r.folder), "    ");
      d += element("reclift:exporter", a.exporter, "    ");
      // The digest is left out when there is none, so that an empty element is not taken for a
      // hash.
      if (!a.sha256.empty()) d += "    <hashdigest type=\"sha256\">" + x(a.sha256) + "</hashdigest>\n";
      d += "  </fileobject>\n";
    }
  }
  d += "</dfxml>\n";
  return d;
}
