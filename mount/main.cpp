// reclift-mount: the recordings of every mounted ZIZO partition as a
// read-only folder tree (FUSE).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/diagnostics_sink.h"
#include "core/disk_access.h"
#include "core/disk_refresh.h"
#include "core/drive_map.h"
#include "core_source.h"
#include "drive_info.h"
#include "fuse_host.h"
#include "mount_args.h"
#include "qv.h"
#include "qv_host.h"
#include "sektal.h"
#include "tree_model.h"

namespace {
// Whether any partition mounted: one whose system areas could not all be
// read is flagged and no longer counts as usable for recording, but what it
// holds is still shown.
bool any_partition_mounted() {
  uint32_t info[12];
  for (int disk = 0; disk < SEKTAL_MAX_DISKS; ++disk) {
    for (int part = 0; part < PARTITIONS_PER_DISK; ++part)
      if (qv_get_driver_info(disk, part, info) == QV_OK) return true;
  }
  return false;
}

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr const char* FUSE_DEVICE = "/dev/fuse";

int fail(const std::string& message, int status = EXIT_FAILED) {
  std::fprintf(stderr, "reclift-mount: %s\n", message.c_str());
  return status;
}

// fuse_new's options: ours, the user's, and "ro" last so that nothing can
// make the mount writable.
std::vector<std::string> fuse_options(const char* program, const mount_args& args) {
  std::vector<std::string> line = {program, "-o", "ro,default_permissions,fsname=reclift,subtype=zizo", "-o",
                                   "max_read=" + std::to_string(MAX_READ_BYTES)};
  for (const std::string& option : args.fuse_options) line.insert(line.end(), {"-o", option});
  line.insert(line.end(), {"-o", "ro"});
  return line;
}

// Mounts the tree and serves it until it is unmounted or a signal (Ctrl-C,
// SIGTERM) ends the session, both a normal end; the mount is gone after.
int serve(const char* program, const mount_args& args, tree_model& model) {
  std::vector<std::string> line = fuse_options(program, args);
  std::vector<char*> argv;
  for (std::string& s : line) argv.push_back(s.data());
  fuse_args fargs = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
  tree_host host{model, {}};
  fuse_session* se = fuse_session_new(&fargs, &tree_operations(), sizeof(fuse_lowlevel_ops), &host);
  if (!se) return fail("cannot start the FUSE session (see the message above)");
  int status = EXIT_FAILED;
  if (fuse_session_mount(se, args.mount_point.c_str()) == 0) {
    if (fuse_set_signal_handlers(se) == 0) {
      // 0 after an unmount, the signal number after a signal, -errno on failure.
      fuse_loop_config* loop = fuse_loop_cfg_create();
      if (loop && fuse_daemonize(args.foreground ? 1 : 0) == 0 && fuse_session_loop_mt(se, loop) >= 0)
        status = EXIT_SUCCESS;
      if (loop) fuse_loop_cfg_destroy(loop);
      fuse_remove_signal_handlers(se);
    }
    fuse_session_unmount(se);
  } else {
    fail("cannot mount on " + args.mount_point + " (see the message above)");
  }
  fuse_session_destroy(se);  // closes every stream through the destroy callback
  fuse_opt_free_args(&fargs);
  return status;
}

// The start lines: what backs each disk, and the drives that could not be
// examined (the machine's own only with --verbose).
void print_drives(bool verbose) {
  open_drives();
  const drive_report report = describe_drives();
  for (size_t n = 0; n < report.disks.size(); ++n)
    std::fprintf(stderr, "reclift-mount: disk %zu: %s\n", n, report.disks[n].description.c_str());
  for (const drive_skipped& s : report.skipped) {
    if (s.named || verbose)
      std::fprintf(stderr, "reclift-mount: %s %s\n", s.named ? "cannot examine" : "skipped",
                   skipped_line(s).c_str());
  }
  if (const std::string hint = permission_hint(report); !hint.empty())
    std::fprintf(stderr, "reclift-mount: %s\n", hint.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  mount_args args;
  std::string error;
  if (!parse_mount_args(std::vector<std::string>(argv + 1, argv + argc), &args, &error)) {
    std::fputs(MOUNT_USAGE, stderr);
    return fail(error, EXIT_USAGE);
  }
  if (args.help) {
    std::fputs(MOUNT_USAGE, stdout);
    return EXIT_SUCCESS;
  }
  if (args.version) {
    std::printf("reclift-mount %s\n", RECLIFT_VERSION);
    return EXIT_SUCCESS;
  }
  // Checked before the disks are touched: a refresh may repair a partition.
  if (std::string problem = mount_point_problem(args.mount_point); !problem.empty()) return fail(problem);
  if (std::string problem = fuse_device_problem(FUSE_DEVICE); !problem.empty()) return fail(problem);
  // The daemon leaves the working folder; a relative mount point would then
  // name another folder, and the unmount on SIGTERM or Ctrl-C would miss.
  char* absolute = ::realpath(args.mount_point.c_str(), nullptr);
  if (!absolute) return fail("cannot resolve mount point " + args.mount_point);
  args.mount_point = absolute;
  std::free(absolute);

  if (!args.drives.empty()) choose_drives(args.drives);
  if (args.retries >= 0) choose_retries(args.retries);
  choose_disk_access(args.write);
  for (const auto& [drive_path, map_path] : args.maps)
    if (!apply_drive_map(drive_path, map_path, &error)) return fail(error, EXIT_USAGE);
  print_drives(args.verbose);
  // The start-up report (tables of every partition) only on request or to
  // the log; the core's messages while mounted (read failures) always go to
  // stderr as well.
  if (!route_diagnostics(args.verbose, args.log, &error)) return fail(error);
  refresh_disks();
  const bool mounted = any_partition_mounted();  // asked while the core's messages are still quiet
  if (!route_diagnostics(true, args.log, &error)) return fail(error);
  if (!mounted)
    return fail(args.verbose ? "no ZIZO disk found"
                             : "no ZIZO disk found (--verbose shows the file system's report)");
  core_source source(args.zerofill);
  tree_model model(source, static_cast<int64_t>(std::time(nullptr)));
  const int status = serve(argv[0], args, model);
  model.close_all();
  return status;
}
