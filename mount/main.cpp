// reclift-mount: the recordings of every mounted ZIZO partition as a
// read-only folder tree (FUSE).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/print.h"
#include "core/disk_refresh.h"
#include "core_lock.h"
#include "core_source.h"
#include "fuse_host.h"
#include "mount_args.h"
#include "tree_model.h"

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr const char* FUSE_DEVICE = "/dev/fuse";

int fail(const std::string& message, int status = EXIT_FAILED) {
  std::fprintf(stderr, "reclift-mount: %s\n", message.c_str());
  return status;
}

// fuse_main's command line: the mount point, -f, our fixed options, the
// user's options, and "ro" last so that nothing can make the mount writable.
std::vector<std::string> fuse_command_line(const char* program, const mount_args& args) {
  std::vector<std::string> line = {program, args.mount_point};
  if (args.foreground) line.push_back("-f");
  line.insert(line.end(), {"-o", "ro,default_permissions,fsname=reclift,subtype=zizo"});
  for (const std::string& option : args.fuse_options) line.insert(line.end(), {"-o", option});
  line.insert(line.end(), {"-o", "ro"});
  return line;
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
  // Checked before the disks are touched: a refresh may repair a partition.
  if (std::string problem = mount_point_problem(args.mount_point); !problem.empty())
    return fail(problem);
  if (std::string problem = fuse_device_problem(FUSE_DEVICE); !problem.empty()) return fail(problem);

  if (!args.drives.empty()) {
    std::string drives;
    for (const std::string& d : args.drives) drives += (drives.empty() ? "" : ":") + d;
    setenv("SEKTAL_DRIVES", drives.c_str(), 1);
  }
  if (args.read_only) setenv("SEKTAL_READONLY", "1", 1);
  fs_set_print_sink(fs_print_to_stderr, nullptr);
  disk_refresh_result refresh = refresh_disks();
  if (refresh.init_result != 0 || refresh.mounted == 0) return fail("no ZIZO disk found");
  install_core_lock_hooks();

  core_source source;
  tree_model model(source, static_cast<int64_t>(std::time(nullptr)));
  std::vector<std::string> line = fuse_command_line(argv[0], args);
  std::vector<char*> fuse_argv;
  for (std::string& s : line) fuse_argv.push_back(s.data());
  fuse_argv.push_back(nullptr);
  int r = fuse_main(static_cast<int>(line.size()), fuse_argv.data(), &tree_operations(), &model);
  model.close_all();
  return r == 0 ? EXIT_SUCCESS : EXIT_FAILED;
}
