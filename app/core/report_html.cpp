/*
 * Builds the whole report as one HTML page in a string, section by section, from a filled report
 * that it only reads. The helpers at the top turn values into escaped cells and list items, and
 * report_html joins these with fixed markup, so text from drives, manifests or the user must pass
 * through cell, item or html_escape on its way in. Style, previews and time lines are embedded, so
 * the page needs no other file. The class "bad" marks what a reader should look at.
 */
#include "core/report_render.h"

#include "core/exporter.h"
#include "core/report_summary.h"
#include "core/text_escape.h"

namespace {
// The class names here are the ones the markup below uses. Hash cells do not wrap, so the wide
// table scrolls on screen; in print it cannot scroll, and smaller type and open overflow take the
// place of that.
const char STYLE[] =
    "body{font-family:sans-serif;font-size:10pt;margin:1.5em;color:#000}"
    "h1{font-size:16pt}h2{font-size:12pt;margin-top:1.5em;border-bottom:1px solid #444}"
    "table{border-collapse:collapse;width:100%;margin:.5em 0}"
    "th,td{border:1px solid #888;padding:2px 4px;text-align:left;vertical-align:top}"
    "th{background:#eee}td.hash{font-family:monospace;font-size:7pt;white-space:nowrap}"
    "div.wide{overflow-x:auto}span.line{display:block;white-space:nowrap}"
    "td.bad{color:#a00;font-weight:bold}img.preview{max-width:160px;max-height:120px}"
    "svg.timeline{display:block;max-width:100%;height:auto;margin:.5em 0}"
    "dl{display:grid;grid-template-columns:max-content auto;gap:2px 1em}dt{font-weight:bold}"
    "@page{margin:10mm}"
    "@media print{body{margin:0;font-size:8pt}div.wide{overflow:visible}td.hash{font-size:5pt}"
    "table.wide{font-size:6pt}h2{break-after:avoid}tr{break-inside:avoid}"
    "th{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

// Escapes the text but not cls, which must be a fixed class name. Markup passed as text would show
// up as written, so cells that hold tags are built by hand.
std::string cell(const std::string& text, const char* cls = nullptr) {
  return std::string("<td") + (cls ? std::string(" class=\"") + cls + "\"" : "") + ">" + html_escape(text) +
         "</td>";
}

// Takes finished td elements and adds them unescaped; plain text has to go through cell first.
std::string row(const std::vector<std::string>& cells) {
  std::string out = "<tr>";
  for (const std::string& c : cells) out += c;
  return out + "</tr>\n";
}

// The names go in unescaped: they are literals or the exporters' titles.
std::string head_row(const std::vector<const char*>& names) {
  std::string out = "<tr>";
  for (const char* n : names) out += std::string("<th>") + n + "</th>";
  return out + "</tr>\n";
}

// An empty value shows as "-", so a field without content can be told from one left out of the
// page.
std::string item(const char* term, const std::string& value) {
  return std::string("<dt>") + term + "</dt><dd>" + html_escape(value.empty() ? "-" : value) + "</dd>\n";
}

// The separator is added only once out holds text, so {"a", "b"} with ", " gives "a, b" and an
// empty list gives "".
std::string joined(const std::vector<std::string>& lines, const char* separator) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : separator) + l;
  return out;
}

// The statuses shown without a mark. Any other text, an empty one included, is marked "bad", so a
// new harmless status has to be added here.
bool clean(const std::string& status) {
  return status == "ok" || status == "listed" || status == "recovered";
}
}  // namespace

// Appends to h in page order; each section closes the tags it opened before the next begins. An
// empty report still gives a full page, with "-" or a sentence in place of missing values.
std::string report_html(const report& r) {
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Reclift report</title>\n<style>";
  h += STYLE;
  h += "</style>\n</head>\n<body>\n<h1>Reclift report</h1>\n";
  const report_summary s = summarize(r);
  h += "<h2>Summary</h2>\n<dl>\n";
  h += item("Recordings", std::to_string(s.recordings));
  h += item("Copied whole", std::to_string(s.copied));
  h += item("Partial", std::to_string(s.partial));
  h += item("Suspect", std::to_string(s.suspect));
  h += item("Failed", std::to_string(s.failed));
  h += item("Not playable", std::to_string(s.not_playable));
  std::string recovered;
  // Gives each completeness with its count in front: 2 of "x" and 1 of "y" become "2 x, 1 y". With
  // no entries the page shows "0".
  for (const auto& [completeness, count] : s.recovered)
    recovered += (recovered.empty() ? "" : ", ") + std::to_string(count) + " " + completeness;
  h += item("Recovered", recovered.empty() ? "0" : recovered);
  h += item("Files read again", files_summary(r.files_now));
  h += "</dl>\n<h2>Selection</h2>\n<dl>\n";
  h += item("Command", r.selection.command_line);
  h += item("Disk", r.selection.disk);
  h += item("Channels", r.selection.channel);
  h += item("Types", r.selection.type);
  h += item("From", r.selection.from);
  h += item("To", r.selection.to);
  h += item("Recorder zone", r.selection.recorder_zone.empty() ? "not given" : r.selection.recorder_zone);
  h += item("Clock offset as given", r.selection.clock_offset.empty() ? "none" : r.selection.clock_offset);
  h += "</dl>\n<h2>Case</h2>\n<dl>\n";
  h += item("Case", r.case_fields.case_name);
  h += item("Examiner", r.case_fields.examiner);
  h += item("Notes", r.case_fields.notes);
  h += item("Program", "Reclift " + r.program_version);
  h += item("FFmpeg", r.ffmpeg_version.empty() ? "not used: this build has no FFmpeg" : r.ffmpeg_version);
  h += item("Host", r.host);
  h += item("This run", r.command_line);
  h += item("Folder", r.folder);
  h += item("Work started (this workstation's clock)", r.work_started);
  h += item("Work ended (this workstation's clock)", r.work_ended);
  h += item("Recorder times", WALL_CLOCK_RULE);
  // The sign rule is spelled out beside the value, because an offset read the wrong way round
  // would shift the real times in the wrong direction.
  h += item("Clock offset", r.offset.given ? format_offset(r.offset.seconds) +
                                                 " (real = recorder + offset), given as " + r.offset.text
                                           : "none given: times are the recorder's");
  h += item("Recorder's time zone", r.zone.given ? r.zone.text : "not given: no time is a UTC instant");
  h += "</dl>\n";
  // Problems of the copy come before those of this run, and the heading appears only when either
  // list has an entry.
  if (!r.problems.empty() || !r.copy_problems.empty()) {
    h += "<h2>Problems</h2>\n<ul>\n";
    for (const std::string& p : r.copy_problems) h += "<li>" + html_escape(p) + "</li>\n";
    for (const std::string& p : r.problems) h += "<li>" + html_escape(p) + "</li>\n";
    h += "</ul>\n";
  }

  h += "<h2>Files read again</h2>\n<p>" + html_escape(files_summary(r.files_now)) + "</p>\n";
  if (!r.files_now.all_match()) {
    h += "<table>\n" + head_row({"File", "Finding", "Detail"});
    // Only files that differ get a row; the sentence above gives the result for the whole set.
    for (const file_check& c : r.files_now.files)
      if (c.verdict != file_verdict::matches)
        h += row({cell(c.path, "hash"), cell(verdict_text(c.verdict), "bad"), cell(c.detail)});
    h += "</table>\n";
  }

  h += "<h2>Evidence drives</h2>\n";
  if (!r.evidence_examined) h += "<p>evidence not examined in this run</p>\n";
  h += "<table>\n";
  h += head_row({"Disk", "Path", "Backing", "Model", "Serial", "Bytes", "Access", "Stored hashes",
                 "SHA-256 of the drive"});
  for (const report_drive& d : r.drives) {
    std::string backing = d.kind;
    if (!d.pieces.empty())
      backing += ", " + std::to_string(d.pieces.size()) + " pieces: " + joined(d.pieces, ", ");
    std::string stored;
    if (!d.stored_md5.empty()) stored += "MD5 " + d.stored_md5;
    if (!d.stored_sha1.empty()) stored += (stored.empty() ? "" : "; ") + ("SHA-1 " + d.stored_sha1);
    // Adds the outcome of comparing the stored hashes with fresh ones. With both hashes stored and
    // a match, the cell reads "MD5 ...; SHA-1 ...; made now: the same".
    if (d.stored_check == "match")
      stored += "; made now: the same";
    else if (!d.stored_check.empty())
      stored += "; made now: " + d.stored_check;
    // Disks count from 0 in the model and from 1 on the page, so disk 0 shows as Disk1. A hash
    // problem takes the place of the hash, and "not made" stands where there is neither.
    h += row({cell("Disk" + std::to_string(d.disk + 1)), cell(d.path), cell(backing), cell(d.model),
              cell(d.serial), cell(std::to_string(d.bytes)), cell(d.access), cell(stored, "hash"),
              d.hash_problem.empty() ? cell(d.sha256.empty() ? "not made" : d.sha256, "hash")
                                     : cell(d.hash_problem, "bad")});
  }
  h += "</table>\n";
  for (const report_drive& d : r.drives) {
    if (d.acquisition.empty()) continue;
    h += "<h3>Disk" + std::to_string(d.disk + 1) + ": the image's acquisition record</h3>\n<dl>\n";
    for (const auto& [name, value] : d.acquisition)
      h += "<dt>" + html_escape(name) + "</dt><dd>" + html_escape(value) + "</dd>\n";
    h += "</dl>\n";
  }
  h += "<h2>Partitions</h2>\n<table>\n";
  h += head_row({"Disk", "Partition", "First sector", "Sectors", "Period (recorder)", "Period (real)",
                 "Wrapped", "Error flag", "Findings"});
  for (const report_partition& p : r.partitions) {
    // An empty first time means there is no period, and the cell stays empty instead of showing a
    // lone " to ".
    const std::string period = p.first_time.empty() ? "" : p.first_time + " to " + p.last_time;
    const std::string real = p.real_first_time.empty() ? "" : p.real_first_time + " to " + p.real_last_time;
    std::string findings = joined(p.findings, "; ");
    // Put in front of the findings, which also makes the cell non-empty and so marks it "bad".
    if (!p.mounted) findings = "not mounted" + (findings.empty() ? "" : "; " + findings);
    h += row({cell("Disk" + std::to_string(p.disk + 1)), cell(std::to_string(p.partition)),
              cell(std::to_string(p.first_sector)), cell(std::to_string(p.sectors)), cell(period), cell(real),
              cell(p.wrapped ? "yes" : "no"),
              cell(std::to_string(p.error_flag), p.error_flag ? "bad" : nullptr),
              cell(findings, findings.empty() ? nullptr : "bad")});
  }
  h += "</table>\n<h2>Exported recordings</h2>\n<div class=\"wide\"><table class=\"wide\">\n";
  // The order here must match the cells of each recording below: sixteen fixed columns, one per
  // derived exporter, then the preview. A column added in one place only shifts the others under
  // wrong headings.
  std::vector<const char*> headings = {"#",
                                       "Name",
                                       "Disk",
                                       "Part",
                                       "Ch",
                                       "Type",
                                       "Start (recorder)",
                                       "End (recorder)",
                                       "Start (real)",
                                       "End (real)",
                                       "Start (UTC)",
                                       "End (UTC)",
                                       "Bytes",
                                       "SHA-256",
                                       "Status",
                                       "Now"};
  for (const exporter* e : derived_exporters()) headings.push_back(e->title());
  headings.push_back("Preview");
  h += head_row(headings);
  int n = 0;
  for (const report_recording& rec : r.recordings) {
    // Gathers status, reason, recovery and holes in one cell, as in "S: why; recovered,
    // completeness unknown; zeros at bytes H". The mark is chosen from rec.status alone, so these
    // additions do not change it.
    std::string status = rec.status + (rec.reason.empty() ? "" : ": " + rec.reason);
    if (rec.listing == "recovered")
      status += "; recovered, " +
                (rec.completeness.empty() ? std::string("completeness unknown") : rec.completeness) +
                (rec.recovered_reason.empty() ? "" : ": " + rec.recovered_reason);
    if (!rec.holes.empty()) status += "; zeros at bytes " + rec.holes;
    std::vector<std::string> cells = {
        cell(std::to_string(++n)),
        cell(rec.name),
        cell(rec.disk),
        cell(std::to_string(rec.partition)),
        cell(std::to_string(rec.channel)),
        cell(rec.type),
        cell(rec.start),
        cell(rec.end),
        cell(rec.real_start),
        cell(rec.real_end),
        cell(rec.utc_start),
        cell(rec.utc_end),
        cell(std::to_string(rec.bytes)),
        cell(rec.sha256, "hash"),
        cell(status, clean(rec.status) ? nullptr : "bad"),
        cell(std::string(verdict_text(rec.now)) + (rec.now_detail.empty() ? "" : ": " + rec.now_detail),
             rec.now == file_verdict::matches ? nullptr : "bad")};
    // Walks the same exporter list as the headings, and each pass adds exactly one cell, also when
    // the recording has no such artifact.
    for (const exporter* e : derived_exporters()) {
      const artifact* a = find_artifact(rec.exports, e->name());
      std::string made = export_status_cell(a);
      if (a && !a->path.empty()) {
        // The path and the hash each on a line of its own, never wrapped.
        std::string shown = a->path;
        // Paths inside the folder are shown relative to it. The slash belongs to the test: with
        // folder /a/out, /a/out/x.mp4 becomes x.mp4, while /a/out2/x.mp4 stays whole.
        if (shown.rfind(r.folder + "/", 0) == 0) shown = shown.substr(r.folder.size() + 1);
        cells.push_back("<td class=\"hash\"><span class=\"line\">" + html_escape(shown) +
                        "</span><span class=\"line\">SHA-256 " + html_escape(a->sha256) + "</span></td>");
      } else {
        cells.push_back(cell(made, "bad"));
      }
    }
    // A recording without a preview still gets an empty cell, so that its row has as many columns
    // as the heading.
    std::string preview = "<td></td>";
    if (!rec.preview_png.empty())
      preview = "<td><img class=\"preview\" alt=\"first frame\" src=\"data:image/png;base64," +
                base64(rec.preview_png) + "\"></td>";
    cells.push_back(preview);
    h += row(cells);
  }
  h += "</table></div>\n";
  // The heading is written only when there is something to draw. The SVG goes in as markup, not
  // through html_escape.
  if (!r.exported_chart.spans.empty() || !r.coverage_charts.empty()) {
    h += "<h2>Time line</h2>\n";
    if (!r.exported_chart.spans.empty()) h += timeline_svg(r.exported_chart.picture, r.exported_chart.spans);
    for (const timeline_chart& chart : r.coverage_charts) h += timeline_svg(chart.picture, chart.spans);
  }
  h += "<h2>Manifest</h2>\n<dl>\n";
  h += item("File", r.manifest_path);
  h += item("SHA-256", r.manifest_sha256);
  h += "</dl>\n<h2>Earlier reports</h2>\n";
  if (r.earlier_reports.empty()) {
    h += "<p>none: this is the folder's first report</p>\n";
  } else {
    h += "<table>\n" + head_row({"File", "SHA-256"});
    for (const report_file& f : r.earlier_reports) h += row({cell(f.name), cell(f.sha256, "hash")});
    h += "</table>\n";
  }
  h += "<h2>History</h2>\n";
  if (r.history.empty()) {
    h += "<p>no earlier report or verification of this folder</p>\n";
  } else {
    h += "<table>\n" + head_row({"Time", "Action", "Result", "Detail"});
    // Compares with the exact text "all match"; any other result is marked, so the wording stored
    // in the history matters here.
    for (const history_entry& e : r.history)
      h += row({cell(e.time), cell(e.action), cell(e.result, e.result == "all match" ? nullptr : "bad"),
                cell(e.detail)});
    h += "</table>\n";
  }
  h += "</body>\n</html>\n";
  return h;
}
