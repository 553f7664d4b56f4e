// reclift-cli: command-line host of the ZIZO core.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diagnostics_sink.h"
#include "core/disk_access.h"
#include "core/drive_map.h"
#include "drive_check.h"
#include "verb_help.h"
#include "verbs.h"

namespace {
// The table is a function-local static, built on first use, so a verb_registration constructed
// before main finds it ready whatever the order of static initialisation.
std::vector<verb>& verb_table() {
  static std::vector<verb> table;
  return table;
}

void print_help(FILE* out) {
  std::fputs(
      "usage: reclift-cli [--drive PATH]... [--retries N] [--write] [-v] [--log FILE] VERB [ARGS]\n"
      "  --drive PATH   use PATH (block device or image file) as the next drive;\n"
      "                 the first segment of an EWF image (.E01) or of a split raw\n"
      "                 image (.001) opens the whole image, always read-only;\n"
      "                 repeatable, replaces SEKTAL_DRIVES for this run\n"
      "  --retries N    read a failing sector at most N more times (default 2)\n"
      "  --write        let the repairs made when a disk is mounted (crash restore,\n"
      "                 error flags, header saves) reach the disk; without it every\n"
      "                 drive is opened read-only and repairs stay in memory\n"
      "                 (format and init always write)\n"
      "  --read-only    the default: never write to any drive\n"
      "  --map FILE     a map of an earlier image run (ddrescue's format) for the\n"
      "                 --drive before it: its bad sectors are never read; when that\n"
      "                 drive is the image the run made, what it never saved is\n"
      "                 unreadable too (partial copies name the holes)\n"
      "  -v, --verbose  show the file system's messages on standard error\n"
      "  --log FILE     append the file system's messages to FILE\n"
      "  --version      show the version\n"
      "  --help         show this help; VERB --help shows the verb's options and an example\n"
      "verbs:\n",
      out);
  for (const verb& v : verb_table()) std::fprintf(out, "  %-10s %s\n", v.name, v.usage);
}

struct global_options {
  std::vector<std::string> drives;
  std::vector<std::pair<std::string, std::string>> maps;  // drive path, map file
  bool have_drives = false;
  // -1 means the option was not given, and choose_retries is then not called; 0 is a real choice.
  int retries = -1;
  bool write = false;
  bool verbose = false;
  std::string log;
};
}  // namespace

// The table keeps the name and usage pointers, not copies, so both strings must live as long as
// the program.
verb_registration::verb_registration(const char* name, const char* usage, verb_fn run, disk_access access) {
  verb_table().push_back({name, usage, run, access});
}

const std::vector<verb>& registered_verbs() { return verb_table(); }

namespace {
// Filled once at the start of main, before any verb runs; write_report_of later puts it in the
// report.
std::string g_command_line;

// Returns the argument unchanged when every character is in the plain set, otherwise in single
// quotes. An empty argument becomes '' so that it stays visible in the joined command line.
std::string shell_quoted(const std::string& arg) {
  if (!arg.empty() &&
      arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=/.,:@%") ==
          std::string::npos)
    return arg;
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
  // quote added and the quoting opened again: it's becomes 'it'\''s'.
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
}  // namespace

const std::string& invoked_command_line() { return g_command_line; }

int usage_error(const std::string& message) {
  std::fprintf(stderr, "reclift-cli: %s\n", message.c_str());
  return EXIT_USAGE;
}

int main(int argc, char** argv) {
  // Recorded before parsing, because the parsing below moves on through argv and may return early.
  for (int a = 0; a < argc; ++a) {
    if (a) g_command_line += ' ';
    g_command_line += shell_quoted(argv[a]);
  }
  global_options o;
  int i = 1;
  // Global options must come before the verb. The loop ends at the first argument it does not know
  // and leaves i there, so a misspelled option is reported as an unknown verb.
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--drive") == 0) {
      if (i + 1 >= argc) return usage_error("--drive needs a path");
      if (!*argv[i + 1]) return usage_error("--drive needs a path, not an empty one");
      o.drives.push_back(argv[++i]);
      o.have_drives = true;
    } else if (std::strcmp(arg, "--map") == 0) {
      if (i + 1 >= argc || !*argv[i + 1]) return usage_error("--map needs a file");
      if (!o.have_drives) return usage_error("--map belongs to the --drive before it");
      // The map is tied to the latest --drive, so the order on the command line matters: --drive A
      // --map M --drive B applies M to A.
      o.maps.emplace_back(o.drives.back(), argv[++i]);
    } else if (std::strcmp(arg, "--retries") == 0) {
      const char* n = i + 1 < argc ? argv[i + 1] : "";
      // A missing value arrives here as an empty string and is refused too. Digits only, and at
      // most three of them, keeps the range at 0 to 999 and the atoi below free of overflow; "-1"
      // and "1000" both fail.
      if (!*n || std::strspn(n, "0123456789") != std::strlen(n) || std::strlen(n) > 3)
        return usage_error("--retries needs a number of reads from 0 to 999");
      o.retries = std::atoi(argv[++i]);
    } else if (std::strcmp(arg, "--write") == 0) {
      o.write = true;
    } else if (std::strcmp(arg, "--read-only") == 0) {
      // The last of --write and --read-only on the command line wins.
      o.write = false;
    } else if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--verbose") == 0) {
      o.verbose = true;
    } else if (std::strcmp(arg, "--log") == 0) {
      if (i + 1 >= argc || !*argv[i + 1]) return usage_error("--log needs a file");
      o.log = argv[++i];
    } else if (std::strcmp(arg, "--version") == 0) {
      std::printf("reclift-cli %s\n", RECLIFT_VERSION);
      return EXIT_OK;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      print_help(stdout);
      return EXIT_OK;
    } else {
      break;
    }
  }
  if (i >= argc) {
    print_help(stderr);
    return EXIT_USAGE;
  }
  const std::string name = argv[i++];
  const verb* chosen = nullptr;
  for (const verb& v : verb_table()) {
    // The search does not stop at a match, so of two verbs registered under one name the later one
    // is run.
    if (name == v.name) chosen = &v;
  }
  if (!chosen) return usage_error("unknown verb '" + name + "' (see --help)");
  // A verb's own help needs no drive: nothing is looked at for it.
  for (int a = i; a < argc; ++a)
    if (std::strcmp(argv[a], "--help") == 0 || std::strcmp(argv[a], "-h") == 0) {
      // This is found at any position after the verb, before the verb parses its own arguments.
      print_verb_help(*chosen, stdout);
      return EXIT_OK;
    }

  // Drives, retries and access are all settled before report_skipped_drives, which opens the
  // drives.
  if (o.have_drives) choose_drives(o.drives);
  if (o.retries >= 0) choose_retries(o.retries);
  // A verb registered as writes gets write access even without --write, and one registered as
  // never_writes does not get it even with --write. For the others the option decides.
  choose_disk_access(chosen->access == disk_access::writes ||
                     (o.write && chosen->access != disk_access::never_writes));
  std::string error;
  if (!route_diagnostics(o.verbose, o.log, &error)) {
    std::fprintf(stderr, "reclift-cli: %s\n", error.c_str());
    return EXIT_FAILED;
  }
  // Maps refer to drives by path, so they are applied after choose_drives and before the drives
  // are opened. One that cannot be applied ends the run as a usage error.
  for (const auto& [drive_path, map_path] : o.maps)
    if (!apply_drive_map(drive_path, map_path, &error)) return usage_error(error);
  // The answer is kept rather than acted on at once: the verb still runs on the drives that could
  // be examined, and only a successful status is turned into a failure afterwards.
  const bool named_missing = report_skipped_drives(o.verbose);
  const int status = chosen->run(verb_args(argv + i, argv + argc));
  // A drive the user named was not examined: the result is not the whole answer.
  return status == EXIT_OK && named_missing ? EXIT_FAILED : status;
}
