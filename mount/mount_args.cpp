/*
 * Turns the command line into a mount_args and checks, before any disk is touched, that the mount
 * can work. The parser walks the arguments once, then goes over the collected -o values again to
 * pull out the one option that is not meant for FUSE. The two checks that follow are independent
 * of it and of each other: each returns an empty string when all is well, or a message ready to be
 * shown to the user. Nothing here prints or exits; that is left to the caller.
 */
#include "mount_args.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

const char* const MOUNT_USAGE =
    "usage: reclift-mount [--drive PATH [--map FILE]]... [--retries N] [--write] [-v] [--log FILE] "
    "MOUNTPOINT [-f] [-o "
    "OPTIONS]\n"
    "  --drive PATH   use PATH (block device or image file) as the next drive;\n"
    "                 the first segment of an EWF image (.E01) or of a split raw\n"
    "                 image (.001) opens the whole image, always read-only;\n"
    "                 repeatable, replaces SEKTAL_DRIVES for this run\n"
    "  --map FILE     a map of an earlier image run (ddrescue's format) for the\n"
    "                 --drive before it: its bad sectors are never read; when that\n"
    "                 drive is the image the run made, what it never saved is\n"
    "                 unreadable too (reading there fails with EIO)\n"
    "  --retries N    read a failing sector at most N more times (default 2)\n"
    "  --write        let mount-time repairs (crash restore, error flags, header\n"
    "                 saves) reach the disk; without it every drive is opened\n"
    "                 read-only and repairs stay in memory\n"
    "  --read-only    the default: never write to any drive\n"
    "  -f             stay in the foreground; Ctrl-C unmounts\n"
    "  -o OPTIONS     FUSE mount options (the mount is always read-only); zerofill:\n"
    "                 unreadable sectors of a recording read as zeros instead of\n"
    "                 failing with EIO (for players; the holes stay in the\n"
    "                 user.reclift.holes attribute)\n"
    "  -v, --verbose  show the file system's start-up report on standard error\n"
    "  --log FILE     append the file system's messages to FILE\n"
    "  --version      show the version\n"
    "  --help         show this help\n"
    "Unmount with: fusermount3 -u MOUNTPOINT\n";

// Resets *out first, so nothing survives from an earlier call. On false, *error is set and *out
// may be partly filled, so it must not be used.
bool parse_mount_args(const std::vector<std::string>& args, mount_args* out, std::string* error) {
  *out = mount_args{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--drive" || arg == "-o" || arg == "--log" || arg == "--retries" || arg == "--map") {
      // The next argument is taken as the value whatever it looks like: "--log -f" logs to a file
      // named "-f" and does not set foreground. An empty value is refused like a missing one.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = arg + " needs a value";
        return false;
      }
      if (arg == "--retries") {
        const std::string& n = args[++i];
        // At most three digits, so std::stoi below can neither throw nor overflow; a sign or a
        // space is refused too.
        if (n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos) {
          *error = "--retries needs a number of reads from 0 to 999";
          return false;
        }
        out->retries = std::stoi(n);
      } else if (arg == "--map") {
        if (out->drives.empty()) {
          *error = "--map belongs to the --drive before it";
          return false;
        }
        // Paired with the latest drive, so order matters: "--drive a --map m --drive b" gives the
        // pair (a, m) and leaves b without a map.
        out->maps.emplace_back(out->drives.back(), args[++i]);
      } else if (arg == "--log") {
        out->log = args[++i];
      } else {
        (arg == "--drive" ? out->drives : out->fuse_options).push_back(args[++i]);
      }
    } else if (arg == "--write") {
      out->write = true;
    } else if (arg == "--read-only") {
      // The last of --write and --read-only wins.
      out->write = false;
    } else if (arg == "--verbose" || arg == "-v") {
      out->verbose = true;
    } else if (arg == "--version") {
      // Returns at once, as --help does: later arguments go unchecked and no mount point is
      // required.
      out->version = true;
      return true;
    } else if (arg == "-f") {
      out->foreground = true;
    } else if (arg == "--help" || arg == "-h") {
      out->help = true;
      return true;
    } else if (!arg.empty() && arg[0] == '-') {
      *error = "unknown option '" + arg + "' (see --help)";
      return false;
    } else if (out->mount_point.empty()) {
      out->mount_point = arg;
    } else {
      *error = "more than one mount point given";
      return false;
    }
  }
  if (out->mount_point.empty()) {
    *error = "no mount point given (see --help)";
    return false;
  }
  // zerofill is ours, not FUSE's: taken out of the options handed on.
  std::vector<std::string> kept;
  for (const std::string& options : out->fuse_options) {
    std::string rest;
    // "ro,zerofill,allow_other" is cut at 2, 11 and its end, 23, leaving "ro,allow_other". The <=
    // lets at reach the end, where substr still gives an empty piece, which is skipped.
    for (size_t at = 0; at <= options.size();) {
      const size_t comma = std::min(options.find(',', at), options.size());
      const std::string one = options.substr(at, comma - at);
      if (one == "zerofill")
        out->zerofill = true;
      else if (!one.empty())
        rest += (rest.empty() ? "" : ",") + one;
      at = comma + 1;
    }
    // A value that held nothing but zerofill is dropped whole, as FUSE would otherwise be handed
    // an -o with an empty value.
    if (!rest.empty()) kept.push_back(rest);
  }
  out->fuse_options = kept;
  return true;
}

std::string mount_point_problem(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder is accepted.
  if (::stat(path.c_str(), &st) != 0)
    return "mount point " + path + " does not exist (" + std::strerror(errno) + ")";
  if (!S_ISDIR(st.st_mode)) return "mount point " + path + " is not a folder";
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return "cannot read mount point " + path + " (" + std::strerror(errno) + ")";
  bool empty = true;
  while (const dirent* entry = ::readdir(dir)) {
    // Every folder lists "." and ".."; the first other name settles the answer.
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(dir);
  return empty ? "" : "mount point " + path + " is not empty";
}

std::string fuse_device_problem(const std::string& device) {
  int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return "";
  }
  // Saved at once, because building the messages below may change errno.
  const int e = errno;
  if (e == EACCES || e == EPERM)
    return "no permission for " + device + " (ask for access to it, or run as root)";
  if (e == ENOENT) return device + " is missing (is the fuse kernel module loaded?)";
  return "cannot open " + device + " (" + std::strerror(e) + ")";
}
