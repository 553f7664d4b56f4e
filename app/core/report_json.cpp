/*
 * Writes the same report as one JSON text, for programs and for later runs on the folder.
 * report_json fills a top-level object from the report, which it only reads; nested objects and
 * arrays are first built to finished text and then put in with raw, while plain strings go through
 * text. The "case" and "selection" objects are what previous_case_fields and previous_selection
 * read back. Values that the HTML page joins into one cell stay separate keys here, and the time
 * line charts are not written.
 */
#include "core/report_render.h"

#include "core/exporter.h"
#include "core/json_writer.h"
#include "core/report_summary.h"
#include "core/text_escape.h"

namespace {
// The names come from the image's own record, so the keys vary from drive to drive. A drive
// without a record gets an object with no members, and the key "acquisition" is there either way.
std::string acquisition_json(const std::vector<std::pair<std::string, std::string>>& values) {
  json_object o;
  for (const auto& [name, value] : values) o.text(name, value);
  return o.done();
}

// The counts come from summarize, as on the HTML page, so both forms agree. "recovered" is an
// object keyed by completeness: 2 of "x" and 1 of "y" become two members with the numbers 2 and 1,
// and a completeness that does not occur has no member.
std::string summary_json(const report_summary& s) {
  json_object recovered;
  for (const auto& [completeness, count] : s.recovered) recovered.number(completeness, count);
  return json_object(2)
      .number("recordings", s.recordings)
      .number("copied", s.copied)
      .number("partial", s.partial)
      .number("suspect", s.suspect)
      .number("failed", s.failed)
      .number("not_playable", s.not_playable)
      .raw("recovered", recovered.done())
      .done();
}
}  // namespace

std::string report_json(const report& r) {
  // Copies out the files whose verdict is not a match, because json_array below writes every
  // element it is given and has no filter of its own.
  std::vector<file_check> differing;
  for (const file_check& c : r.files_now.files)
    if (c.verdict != file_verdict::matches) differing.push_back(c);
  json_object top(0);
  // The keys inside "case" and "selection" must stay in step with the readers in
  // report_history.cpp, or a later run would not find these fields again. "clock_offset" and
  // "recorder_zone" occur twice: inside "selection" as the text the download was given, and at the
  // top level as what this report applied. There an absent value is a bare null, passed through
  // raw because text would make it a string, and a given offset carries its formatted text, its
  // seconds and the wording it came from.
  top.raw("case", json_object(2)
                      .text("case", r.case_fields.case_name)
                      .text("examiner", r.case_fields.examiner)
                      .text("notes", r.case_fields.notes)
                      .done())
      .raw("summary", summary_json(summarize(r)))
      .raw("selection", json_object(2)
                            .text("command_line", r.selection.command_line)
                            .text("disk", r.selection.disk)
                            .text("channel", r.selection.channel)
                            .text("type", r.selection.type)
                            .text("from", r.selection.from)
                            .text("to", r.selection.to)
                            .text("recorder_zone", r.selection.recorder_zone)
                            .text("clock_offset", r.selection.clock_offset)
                            .done())
      .text("command_line", r.command_line)
      .text("folder", r.folder)
      .text("ffmpeg_version", r.ffmpeg_version)
      .text("program_version", r.program_version)
      .text("host", r.host)
      .text("work_started", r.work_started)
      .text("work_ended", r.work_ended)
      .text("time_rule", WALL_CLOCK_RULE)
      .raw("clock_offset", r.offset.given ? json_object(2)
                                                .text("offset", format_offset(r.offset.seconds))
                                                .number("seconds", r.offset.seconds)
                                                .text("given_as", r.offset.text)
                                                .done()
                                          : "null")
      .raw("recorder_zone", r.zone.given ? json_quote(r.zone.text) : "null")
      .raw("drives", json_array(r.drives, 2,
                                [](const report_drive& d) {
                                  // Adds 1 to the disk, so disk 0 is written as 1, the number the
                                  // HTML page shows as Disk1. "stored_md5" and "stored_sha1" are
                                  // the hashes kept with the image, while "sha256", "md5" and
                                  // "sha1" are separate keys for the drive's own; "hash_problem"
                                  // stands beside them and does not replace them as it does on the
                                  // page.
                                  return json_object(4)
                                      .number("disk", static_cast<uint64_t>(d.disk + 1))
                                      .text("kind", d.kind)
                                      .text("path", d.path)
                                      .text("model", d.model)
                                      .text("serial", d.serial)
                                      .texts("pieces", d.pieces)
                                      .text("stored_md5", d.stored_md5)
                                      .text("stored_sha1", d.stored_sha1)
                                      .raw("acquisition", acquisition_json(d.acquisition))
                                      .number("bytes", d.bytes)
                                      .text("access", d.access)
                                      .text("sha256", d.sha256)
                                      .text("md5", d.md5)
                                      .text("sha1", d.sha1)
                                      .text("stored_check", d.stored_check)
                                      .text("hash_problem", d.hash_problem)
                                      .done();
                                }))
      .raw("partitions", json_array(r.partitions, 2,
                                    [](const report_partition& p) {
                                      // The disk gets the same shift by 1, but the partition
                                      // number is written as it is. A partition that is not
                                      // mounted shows only in the "mounted" flag: unlike on the
                                      // HTML page, no text about it is added to "findings".
                                      return json_object(4)
                                          .number("disk", static_cast<uint64_t>(p.disk + 1))
                                          .number("partition", static_cast<uint64_t>(p.partition))
                                          .number("first_sector", p.first_sector)
                                          .number("sectors", p.sectors)
                                          .flag("mounted", p.mounted)
                                          .text("first_time", p.first_time)
                                          .text("last_time", p.last_time)
                                          .text("real_first_time", p.real_first_time)
                                          .text("real_last_time", p.real_last_time)
                                          .flag("wrapped", p.wrapped)
                                          .number("error_flag", p.error_flag)
                                          .texts("findings", p.findings)
                                          .done();
                                    }))
      .raw("recordings", json_array(r.recordings, 2,
                                    [](const report_recording& rec) {
                                      // A named object, not one long chain, because the loop below
                                      // adds a varying number of keys before the object is closed.
                                      json_object o(4);
                                      // Status, reason, holes, listing and completeness stay apart
                                      // here, so a reader need not take the page's combined status
                                      // text to pieces. "disk" is a string that the recording
                                      // already carries, so no 1 is added to it.
                                      o.text("name", rec.name)
                                          .text("destination", rec.destination)
                                          .text("source", rec.source)
                                          .text("disk", rec.disk)
                                          .number("partition", static_cast<uint64_t>(rec.partition))
                                          .number("channel", static_cast<uint64_t>(rec.channel))
                                          .text("type", rec.type)
                                          .text("start", rec.start)
                                          .text("end", rec.end)
                                          .text("real_start", rec.real_start)
                                          .text("real_end", rec.real_end)
                                          .text("utc_start", rec.utc_start)
                                          .text("utc_end", rec.utc_end)
                                          .number("bytes", rec.bytes)
                                          .text("sha256", rec.sha256)
                                          .text("status", rec.status)
                                          .text("reason", rec.reason)
                                          .text("holes", rec.holes)
                                          .text("listing", rec.listing)
                                          .text("completeness", rec.completeness)
                                          .text("recovered_reason", rec.recovered_reason)
                                          .text("now", verdict_text(rec.now))
                                          .text("now_detail", rec.now_detail);
                                      // Each derived exporter adds its keys to every recording, so
                                      // all recordings have the same keys whether or not the
                                      // export was made.
                                      for (const exporter* e : derived_exporters()) {
                                        const artifact* a = find_artifact(rec.exports, e->name());
                                        // The key names come from the exporter, not from literals
                                        // here. The copy must outlive the calls below, which take
                                        // pointers into its strings.
                                        const export_columns c = columns_of(*e);
                                        // A recording without this artifact has a null pointer
                                        // here: path and hash are then written as "", and
                                        // export_status_cell receives the null and supplies the
                                        // status text.
                                        o.text(c.path.c_str(), a ? a->path : "")
                                            .text(c.sha256.c_str(), a ? a->sha256 : "")
                                            .text(c.status.c_str(), export_status_cell(a));
                                      }
                                      // Says only whether there is a preview; the picture itself
                                      // is embedded in the HTML page.
                                      return o.flag("preview", !rec.preview_png.empty()).done();
                                    }))
      .text("manifest", r.manifest_path)
      .text("manifest_sha256", r.manifest_sha256)
      .texts("problems", r.problems)
      .texts("copy_problems", r.copy_problems)
      .flag("evidence_examined", r.evidence_examined)
      .raw("files_now", json_object(2)
                            .text("summary", files_summary(r.files_now))
                            .flag("all_match", r.files_now.all_match())
                            .raw("differing", json_array(differing, 4,
                                                         [](const file_check& c) {
                                                           // Only differing files are listed, so an empty array
                                                           // goes with a set in which no file differs. The
                                                           // wording comes from verdict_text, the same as in
                                                           // the HTML table and in each recording's "now".
                                                           return json_object(6)
                                                               .text("path", c.path)
                                                               .text("finding", verdict_text(c.verdict))
                                                               .text("detail", c.detail)
                                                               .done();
                                                         }))
                            .done())
      .raw("earlier_reports",
           json_array(r.earlier_reports, 2,
                      [](const report_file& f) {
                        // An empty "sha256" means that the earlier report could not be read when
                        // it was hashed.
                        return json_object(4).text("name", f.name).text("sha256", f.sha256).done();
                      }))
      .raw("history", json_array(r.history, 2, [](const history_entry& e) {
             // The rows keep the order of r.history, and their keys are the column names of the
             // history file.
             return json_object(4)
                 .text("time", e.time)
                 .text("action", e.action)
                 .text("result", e.result)
                 .text("detail", e.detail)
                 .done();
           }));
  // The object is closed only here, after the last key, and the text ends with a line break.
  return top.done() + "\n";
}
