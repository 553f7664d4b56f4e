/*
 * Separates the report options from a verb's arguments and later makes the report they describe.
 * take_report_args leaves what it does not know for the caller's own parser. write_report_of
 * combines the options with the clock, zone and selection it is given, shows hashing progress on
 * standard error, and takes its exit status from the check of the files against the manifest.
 */
#include "report_args.h"

#include <cstdio>
#include <unistd.h>

int take_report_args(verb_args* args, bool for_download, report_args* out) {
  // Both results are collected in locals and handed over at the end, so a usage error leaves *args
  // and *out as they were.
  report_args r;
  verb_args rest;
  for (size_t i = 0; i < args->size(); ++i) {
    const std::string& a = (*args)[i];
    if (a == "--case" || a == "--examiner" || a == "--notes") {
      if (i + 1 >= args->size()) return usage_error(a + " needs a value");
      // The next argument is taken as the value whatever it looks like: --case --report gives a
      // case named "--report".
      const std::string& v = (*args)[++i];
      (a == "--case"       ? r.case_fields.case_name
       : a == "--examiner" ? r.case_fields.examiner
                           : r.case_fields.notes) = v;
    } else if (a == "--hash-evidence") {
      r.hash_evidence = true;
    } else if (for_download && a == "--report") {
      r.report = true;
    } else if (for_download && a == "--playable") {
      r.playable = true;
    } else {
      rest.push_back(a);
    }
  }
  // Only a download has --report to ask for, so the report verb skips this check. An empty value,
  // as in --notes "", counts as not given.
  if (for_download && !r.report &&
      (r.hash_evidence || !r.case_fields.case_name.empty() || !r.case_fields.examiner.empty() ||
       !r.case_fields.notes.empty()))
    return usage_error("--case, --examiner, --notes and --hash-evidence belong to --report");
  *args = rest;
  *out = r;
  return EXIT_OK;
}

int write_report_of(const std::string& dest, const report_args& options, const clock_offset& offset,
                    const recorder_zone& zone, const std::string& work_started, int disk_count,
                    const report_selection& selection) {
  report_request request;
  request.dest = dest;
  request.case_fields = options.case_fields;
  request.offset = offset;
  request.zone = zone;
  request.hash_evidence = options.hash_evidence;
  request.work_started = work_started;
  request.disk_count = disk_count;
  request.command_line = invoked_command_line();
  request.selection = selection;
  const bool terminal = isatty(STDERR_FILENO);
  int last_percent = -1;
  request.progress = [&](int disk, uint64_t done, uint64_t total) {
    // An empty total counts as complete, which also avoids dividing by zero.
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    // Updates within the same percent print nothing: 500 and 509 of 1000 both give 50.
    if (percent == last_percent) return;
    last_percent = percent;
    if (terminal)
      std::fprintf(stderr, "\rhashing Disk%d: %3d%%", disk + 1, percent);
    else if (percent % 10 == 0)
      std::fprintf(stderr, "hashing Disk%d: %d%%\n", disk + 1, percent);
    // The terminal line is rewritten with a carriage return, so it needs a line break once the
    // disk is done, or the next message would land on it.
    if (terminal && done == total) std::fputc('\n', stderr);
  };
  report r;
  std::string error;
  // Nothing is written unless the report was made; both steps share the one error text.
  if (!make_report(request, &r, &error) || !write_report(dest, r, &error)) {
    std::fprintf(stderr, "reclift-cli: report: %s\n", error.c_str());
    return EXIT_FAILED;
  }
  // These problems are printed but do not change the exit status.
  for (const std::string& p : r.problems) std::fprintf(stderr, "reclift-cli: report: %s\n", p.c_str());
  // A file that no longer matches the manifest fails the run; the report says which.
  for (const file_check& c : r.files_now.files)
    if (c.verdict != file_verdict::matches)
      std::fprintf(stderr, "reclift-cli: report: %s: %s: %s\n", c.path.c_str(), verdict_text(c.verdict),
                   c.detail.c_str());
  return r.files_now.all_match() ? EXIT_OK : EXIT_FAILED;
}
