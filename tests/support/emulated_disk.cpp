/*
 * Runs the failing-disk program as a child process that serves an image through a mount in a
 * temporary folder. The constructor turns the faults into command-line options, starts the child
 * and polls until the served file appears; only then does it set pid_, which ready() tests. The
 * loop device and the read counters both depend on that mount, so the destructor detaches,
 * unmounts and reaps the child in that order.
 */
#include "emulated_disk.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "skip_reason.h"

namespace {
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

emulated_disk::emulated_disk(const std::string& image, const emulated_faults& faults) {
#ifndef RECLIFT_FAILING_DISK
  (void)image, (void)faults;
  why_not_ = needs_package("libfuse3-dev", "failing-disk was not built (no libfuse3)");
#else
  if (!exists("/dev/fuse")) {
    why_not_ = needs_machine("/dev/fuse is missing (no FUSE on this machine)");
    return;
  }
  std::vector<std::string> args = {RECLIFT_FAILING_DISK};
  for (const auto& [first, count] : faults.bad) {
    args.push_back("--bad");
    // A range travels as first+count, so the pair {100, 8} becomes "100+8".
    args.push_back(std::to_string(first) + "+" + std::to_string(count));
  }
  // Zero is passed on as a real value here, since only a negative fail_times stands for the
  // default; for the two options below, zero means leave it out.
  if (faults.fail_times >= 0) args.insert(args.end(), {"--fail-times", std::to_string(faults.fail_times)});
  if (faults.delay_ms) args.insert(args.end(), {"--delay", std::to_string(faults.delay_ms)});
  if (faults.fail_read) args.insert(args.end(), {"--fail-read", std::to_string(faults.fail_read)});
  args.push_back(image);
  args.push_back(mount_.path());
  // These pointers lead into the strings of args, so args must not change from here on. execv
  // needs the closing null.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid < 0) {
    why_not_ = needs_machine("cannot start failing-disk");
    return;
  }
  // Waits at most 500 times 10 ms, about five seconds. A child that exits early is reaped by this
  // waitpid, so returning leaves no zombie behind.
  for (int i = 0; i < 500 && !exists(drive()); ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      why_not_ = needs_machine("failing-disk could not mount (is FUSE usable here?)");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!exists(drive())) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    why_not_ = needs_machine("failing-disk did not come up");
    return;
  }
  // Set last, so that after each early return pid_ is still -1 and the destructor has no child to
  // stop.
  pid_ = pid;
#endif
}

emulated_disk::~emulated_disk() {
  loop_.reset();
  if (pid_ <= 0) return;
  const std::string command = "fusermount3 -u '" + mount_.path() + "' 2>/dev/null";
  // A successful unmount is expected to end the child; SIGTERM is the fallback, as the wait below
  // blocks until it has exited.
  if (std::system(command.c_str()) != 0) ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string emulated_disk::attach_loop() {
  if (!ready()) return "";
  loop_ = std::make_unique<loop_device>(drive(), true);
  if (loop_->path().empty()) why_not_ = needs_machine("no loop device: " + loop_->why_not());
  return loop_->path();
}

emulated_reads emulated_disk::reads() const {
  emulated_reads r;
  // The text holds three pairs of a label and a number, then rows of sector, reads and failed
  // reads. Labels and the last column are read only to step over them. If the file does not open,
  // all counts stay zero.
  std::ifstream in(mount_.file("reads"));
  std::string word;
  in >> word >> r.requests >> word >> r.failed >> word >> r.sectors;
  uint64_t sector = 0, reads = 0, failed = 0;
  while (in >> sector >> reads >> failed) r.of_bad_sector[sector] = reads;
  return r;
}
