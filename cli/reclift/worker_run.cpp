/*
 * Runs one batch of copies from start to exit status. copy_entries first checks that the
 * destination accepts files and has room, then starts the worker and polls it, passing Ctrl-C on
 * as a cancel and the byte count on to the progress display. Only after the worker has ended are
 * its reports read, its failures named and the caller's own steps run. The signal handler and the
 * polling loop share a single flag, and the handler does nothing but set it.
 */
#include "worker_run.h"

#include <csignal>
#include <cstdio>
#include <chrono>

#include "core/download_worker.h"
#include "core/free_space.h"
#include "core/manifest.h"
#include "core/messages.h"
#include "core/write_probe.h"
#include "download_progress.h"
#include "verbs.h"

namespace {
// The shell's convention for a program ended by a signal: 128 plus 2, the number of SIGINT.
constexpr int EXIT_INTERRUPTED = 130;

// A volatile sig_atomic_t is a type a signal handler may write while the main code reads it.
volatile std::sig_atomic_t g_interrupted = 0;
void on_interrupt(int) { g_interrupted = 1; }

// Ctrl-C asks the worker to stop, as the dialog's Cancel button does.
struct interrupt_guard {
  // The handling of SIGINT found at construction; the destructor puts it back on every way out of
  // copy_entries.
  struct sigaction previous {};
  interrupt_guard() {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    // Lets interrupted system calls resume where the system supports it, so Ctrl-C does not
    // surface as a failed read or write in the middle of a copy.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &previous);
  }
  ~interrupt_guard() { sigaction(SIGINT, &previous, nullptr); }
};

}  // namespace

int copy_entries(const std::vector<const held_entry*>& items, const std::string& dest,
                 const copy_settings& settings, const after_copies_fn& after) {
  const uint64_t selected = download_worker::sum_checked_sizes(items);
  // A folder that refuses files (read-only, /proc) is named as such, not as
  // one without room.
  if (std::string reason; !can_write_into(dest, &reason)) {
    std::fprintf(stderr, "reclift-cli: %s\n%s\n", reason.c_str(), MSG_IO_ERROR);
    return EXIT_FAILED;
  }
  if (!selection_fits(dest, items)) {
    std::fprintf(stderr, "%s\n", MSG_NO_SPACE);
    return EXIT_FAILED;
  }

  // Declared before the worker, so Ctrl-C is already caught while the worker starts and, as locals
  // are destroyed in reverse order, until the worker is gone.
  interrupt_guard guard;
  download_worker worker;
  download_worker::options options;
  options.hash = true;
  options.offset = settings.offset;
  options.zone = settings.zone;
  options.jobs = settings.jobs;
  options.exports = settings.exports;
  if (!worker.start(items, dest, options)) {
    std::fprintf(stderr, "reclift-cli: %s: %s\n%s\n", dest.c_str(), worker.start_error().c_str(),
                 MSG_IO_ERROR);
    return EXIT_FAILED;
  }
  download_progress progress(selected);
  // Progress every 100 ms, and the end as soon as the worker ends.
  while (!worker.wait_for(std::chrono::milliseconds(100))) {
    // The flag is seen at most about 100 ms late. It stays set, so cancel() is called again in
    // each round until the worker ends and has to bear being repeated.
    if (g_interrupted) worker.cancel();
    progress.update(worker.copied_bytes());
  }
  worker.wait();
  progress.finish(worker.copied_bytes());

  // Suspect copies count as whole, and any status other than ok, suspect or partial counts as
  // none. Reports of ok, ok, suspect, partial and failed give 3 of 5 whole, 1 partial and 1 not at
  // all.
  size_t whole = 0, partial = 0, none = 0;
  for (const copy_report& r : worker.reports()) {
    if (r.status == copy_status::failed)
      std::fprintf(stderr, "reclift-cli: %s: %s\n", r.dest_path.c_str(), r.reason.c_str());
    if (r.status == copy_status::suspect)
      std::fprintf(stderr, "reclift-cli: %s: suspect: %s\n", r.dest_path.c_str(), r.reason.c_str());
    if (r.status == copy_status::partial)
      std::fprintf(stderr, "reclift-cli: %s: partial: %s, zero-filled (bytes %s)\n", r.dest_path.c_str(),
                   r.reason.c_str(), holes_text(r.holes).c_str());
    if (r.status == copy_status::ok || r.status == copy_status::suspect)
      ++whole;
    else if (r.status == copy_status::partial)
      ++partial;
    else
      ++none;
    // Starts at 1, so artifact 0 is not reported here; a list with one entry or none is passed
    // over.
    for (size_t i = 1; i < r.artifacts.size(); ++i)
      if (r.artifacts[i].status != artifact_status::ok)
        std::fprintf(stderr, "reclift-cli: %s: %s\n", r.dest_path.c_str(), r.artifacts[i].reason.c_str());
  }
  if (!worker.manifest_error().empty())
    std::fprintf(stderr, "reclift-cli: %s/%s: %s\n", dest.c_str(), MANIFEST_FILE_NAME,
                 worker.manifest_error().c_str());

  const download_outcome outcome = worker.outcome();
  if (outcome == download_outcome::cancelled) {
    std::fprintf(stderr, "reclift-cli: download cancelled\n");
    return EXIT_INTERRUPTED;
  }
  // The manifest the worker finished is what the later steps build on.
  bool steps_done = true;
  // Runs after the cancel check, so a cancelled download never gets here. When after is empty or
  // the manifest failed, steps_done stays true and the result rests on the outcome and
  // listing_incomplete.
  if (after && worker.manifest_error().empty()) steps_done = after();
  if (outcome == download_outcome::complete && steps_done && !settings.listing_incomplete) {
    std::fprintf(stderr, "%s\n", MSG_DOWNLOAD_COMPLETE);
    return EXIT_OK;
  }
  // If every copy is whole and the run failed for another reason, such as an incomplete listing,
  // the counts are left out.
  if (partial + none > 0)
    std::fprintf(stderr, "reclift-cli: %zu of %zu recordings copied whole, %zu partial, %zu not at all\n",
                 whole, worker.reports().size(), partial, none);
  std::fprintf(stderr, "%s\n", MSG_IO_ERROR);
  return EXIT_FAILED;
}
