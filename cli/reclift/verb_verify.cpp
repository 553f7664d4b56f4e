// reclift-cli verify --dest DIR: reads every file of a download folder again
// and compares it with the manifest; with evidence drives given, also each
// drive with its report and its image. Exit status 0 only when all match.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/disk_access.h"
#include "core/verify_folder.h"
#include "jobs_arg.h"
#include "verbs.h"

namespace {
// Takes the options apart, opens the drives if any were named, lets verify_folder do the comparing
// and prints its outcome. The exit status comes from all_match() alone once the check has run.
int run_verify(const verb_args& given) {
  verb_args args = given;
  unsigned jobs = 0;
  if (const int status = take_jobs_arg(&args, &jobs)) return status;
  std::string dest;
  std::vector<std::string> drives;
  // The list starts with what named_drives supplies, and each --drive adds to it, so either source
  // is enough to have drives examined.
  named_drives(&drives);
  for (size_t i = 0; i < args.size(); ++i) {
    // A missing or empty value fails this test too, and the option is then reported as unknown.
    if ((args[i] == "--dest" || args[i] == "--drive") && i + 1 < args.size() && !args[i + 1].empty()) {
      if (args[i] == "--dest")
        dest = args[++i];
      else
        drives.push_back(args[++i]);
    } else {
      return usage_error("verify: unknown option '" + args[i] + "'");
    }
  }
  if (dest.empty()) return usage_error("verify: --dest is required");
  std::error_code ec;
  dest = std::filesystem::absolute(dest, ec).lexically_normal().string();
  if (ec) return usage_error("--dest: " + ec.message());
  while (dest.size() > 1 && dest.back() == '/') dest.pop_back();

  verify_request request;
  request.dest = dest;
  request.jobs = jobs;
  // Drives are hashed only when named: never every disk of the machine.
  request.drives = !drives.empty();
  if (request.drives) {
    choose_drives(drives);
    open_drives();
  }
  const bool terminal = isatty(STDERR_FILENO);
  int last_percent = -1;
  // Captures last_percent and terminal by reference, so both must outlive the verify_folder call.
  // It prints only when the whole percentage changes: 1 of 3 bytes shows 33, and further calls at
  // 33 stay silent. On a terminal one line is rewritten in place; otherwise a line is written only
  // at multiples of ten, which keeps logs short.
  request.drive_progress = [&](int disk, uint64_t done, uint64_t total) {
    // A total of 0 counts as finished, which also avoids dividing by zero.
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    if (percent == last_percent) return;
    last_percent = percent;
    if (terminal)
      std::fprintf(stderr, "\rhashing Disk%d: %3d%%%s", disk + 1, percent, done == total ? "\n" : "");
    else if (percent % 10 == 0)
      std::fprintf(stderr, "hashing Disk%d: %d%%\n", disk + 1, percent);
  };
  verify_outcome v;
  std::string error;
  // False means the check itself could not be carried out. Files that differ are no such failure;
  // they come back as verdicts in v.
  if (!verify_folder(request, &v, &error)) {
    std::fprintf(stderr, "reclift-cli: verify: %s\n", error.c_str());
    return EXIT_FAILED;
  }
  // Every verdict goes to standard output, and those that do not match also to standard error, so
  // they remain visible when the output is redirected to a file.
  for (const file_check& c : v.files.files) {
    std::printf("%s\t%s\t%s\n", verdict_text(c.verdict), c.path.c_str(), c.detail.c_str());
    if (c.verdict != file_verdict::matches)
      std::fprintf(stderr, "reclift-cli: %s: %s: %s\n", c.path.c_str(), verdict_text(c.verdict),
                   c.detail.c_str());
  }
  for (const drive_verdict& d : v.drives) {
    std::printf("%s\t%s\n", d.matches() ? "matches" : "differs", drive_verdict_line(d).c_str());
    if (!d.matches()) std::fprintf(stderr, "reclift-cli: %s\n", drive_verdict_line(d).c_str());
  }
  // Only a notice: it does not change the exit status, which all_match() decides below.
  if (v.drives_examined && v.drives.empty())
    std::fprintf(stderr, "reclift-cli: no evidence drive could be examined\n");
  if (!v.history_problem.empty()) std::fprintf(stderr, "reclift-cli: %s\n", v.history_problem.c_str());
  const bool good = v.all_match();
  std::fprintf(stderr, "%s: %s%s\n", good ? "verified" : "NOT verified", files_summary(v.files).c_str(),
               v.drives_examined ? "" : "; evidence not examined in this run");
  return good ? EXIT_OK : EXIT_FAILED;
}

const verb_registration registration(
    "verify",
    "--dest DIR [--drive PATH]... [--jobs N]: read every file of a download folder again and compare "
    "it with the manifest (and each drive named with its report and its image)",
    run_verify);
}  // namespace
