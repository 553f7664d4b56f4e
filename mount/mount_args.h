// reclift-mount's command line, and the checks that turn the usual mount
// failures into one line a user can act on.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct mount_args {
  std::vector<std::string> drives;                        // --drive PATH, in order
  std::vector<std::pair<std::string, std::string>> maps;  // --map FILE: drive path, map file
  bool write = false;                                     // --write: mount-time repairs reach the disk
  int retries = -1;                                       // --retries N; -1: the library's default
  std::string mount_point;
  bool foreground = false;                // -f
  std::vector<std::string> fuse_options;  // -o OPTIONS, in order (zerofill taken out)
  bool zerofill = false;                  // -o zerofill: unreadable sectors read as zeros
  bool verbose = false;                   // -v, --verbose: the core's start-up report
  std::string log;                        // --log FILE: the core's messages appended to FILE
  bool help = false;
  bool version = false;
};

// false with a message when the command line is not usable.
bool parse_mount_args(const std::vector<std::string>& args, mount_args* out, std::string* error);
extern const char* const MOUNT_USAGE;

// Empty when path is an existing, empty folder; otherwise what is wrong.
std::string mount_point_problem(const std::string& path);
// Empty when the FUSE device at device can be opened for reading and writing.
std::string fuse_device_problem(const std::string& device);
