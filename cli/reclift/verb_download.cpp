// reclift-cli download: copies every recording a search finds into
// DIR/DiskDD_PartPP/YYYY-MM-DD/CCC/NAME with the dialog's worker, and
// records each copy with its SHA-256 in DIR/reclift-manifest.csv.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/download_worker.h"
#include "core/free_space.h"
#include "core/manifest.h"
#include "core/media.h"
#include "core/messages.h"
#include "core/playable.h"
#include "core/replace_file.h"
#include "core/report_gather.h"
#include "download_progress.h"
#include "report_args.h"
#include "search_filter.h"
#include "sektal.h"

namespace {
constexpr int EXIT_INTERRUPTED = 130;

volatile std::sig_atomic_t g_interrupted = 0;
void on_interrupt(int) { g_interrupted = 1; }

// Ctrl-C asks the worker to stop, as the dialog's Cancel button does.
struct interrupt_guard {
  struct sigaction previous {};
  interrupt_guard() {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &previous);
  }
  ~interrupt_guard() { sigaction(SIGINT, &previous, nullptr); }
};

// The step after the copies: an MP4 beside every complete one, and the
// manifest written again with their hashes. False when the manifest cannot
// be replaced.
bool add_playable_copies(const std::string& dest, std::vector<copy_report>& reports, const clock_offset& offset) {
  make_playable_copies(reports, offset);
  for (const copy_report& r : reports)
    if (r.status == copy_status::ok && r.playable.empty())
      std::fprintf(stderr, "reclift-cli: %s: %s\n", r.dest_path.c_str(), r.playable_status.c_str());
  std::string error;
  if (replace_file(dest + "/" + MANIFEST_FILE_NAME, ManifestText(reports, {offset, true}), &error)) return true;
  std::fprintf(stderr, "reclift-cli: %s\n", error.c_str());
  return false;
}

int run_download(const verb_args& given) {
  verb_args args = given;
  report_args report;
  if (const int status = take_report_args(&args, true, &report)) return status;
  if (report.playable && !media_support_built()) return usage_error(std::string("--playable: ") + MEDIA_NOT_BUILT);
  const std::string work_started = local_time_now();
  search_filter filter;
  if (const int status = parse_search_filter(args, false, true, &filter)) return status;
  std::error_code ec;
  const std::string dest = std::filesystem::absolute(filter.dest, ec).lexically_normal().string();
  if (ec) return usage_error("--dest: " + ec.message());

  std::vector<HeldEntry> entries;
  if (const int status = run_search_filter(filter, &entries)) return status;
  std::vector<const HeldEntry*> items;
  for (HeldEntry& e : entries) {
    e.checked = 1;
    items.push_back(&e);
  }
  const uint64_t selected = DownloadWorker::SumCheckedSizes(items);
  if (!SelectionFits(dest, items)) {
    std::fprintf(stderr, "%s\n", MSG_NO_SPACE);
    return EXIT_FAILED;
  }

  interrupt_guard guard;
  DownloadWorker worker;
  DownloadWorker::options options;
  options.hash = true;
  options.offset = filter.offset;
  if (!worker.Start(items, dest, options)) {
    std::fprintf(stderr, "reclift-cli: %s: %s\n%s\n", dest.c_str(), worker.StartError().c_str(),
                 MSG_IO_ERROR);
    return EXIT_FAILED;
  }
  download_progress progress(selected);
  while (worker.IsRunning()) {
    if (g_interrupted) worker.Cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    progress.update(worker.CopiedBytes());
  }
  worker.Wait();
  progress.finish(worker.CopiedBytes());

  for (const copy_report& r : worker.Reports())
    if (r.status == copy_status::failed)
      std::fprintf(stderr, "reclift-cli: %s: %s\n", r.dest_path.c_str(), r.reason.c_str());
  if (!worker.ManifestError().empty())
    std::fprintf(stderr, "reclift-cli: %s/%s: %s\n", dest.c_str(), MANIFEST_FILE_NAME,
                 worker.ManifestError().c_str());

  const download_outcome outcome = worker.Outcome();
  // The manifest the worker finished is what the later steps build on.
  const bool manifest_whole = worker.ManifestError().empty();
  std::vector<copy_report> reports = worker.Reports();
  bool steps_done = true;
  if (report.playable && outcome != download_outcome::cancelled && manifest_whole)
    steps_done = add_playable_copies(dest, reports, filter.offset);
  if (report.report && outcome != download_outcome::cancelled && manifest_whole && steps_done)
    steps_done = write_report_of(dest, report, filter.offset, work_started, ide_getinfo64(nullptr)) == EXIT_OK;
  if (outcome == download_outcome::cancelled) {
    std::fprintf(stderr, "reclift-cli: download cancelled\n");
    return EXIT_INTERRUPTED;
  }
  if (outcome == download_outcome::complete && steps_done) {
    std::fprintf(stderr, "%s\n", MSG_DOWNLOAD_COMPLETE);
    return EXIT_OK;
  }
  std::fprintf(stderr, "%s\n", MSG_IO_ERROR);
  return EXIT_FAILED;
}

const verb_registration registration(
    "download",
    "--disk N [--channel all|1..128] [--type T|R|C|A|M] --from TIME --to TIME --dest DIR "
    "[--clock-offset OFFSET] [--playable] [--report [--case TEXT] [--examiner TEXT] [--notes TEXT] "
    "[--hash-evidence]]: copy matching recordings into DIR with a manifest (and MP4 copies, a report)",
    run_download);
}  // namespace
