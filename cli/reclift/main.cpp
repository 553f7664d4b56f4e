// reclift-cli: command-line host of the ZIZO core.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "verbs.h"

namespace {
std::vector<verb>& verb_table() {
  static std::vector<verb> table;
  return table;
}

void print_help(FILE* out) {
  std::fputs(
      "usage: reclift-cli [--drive PATH]... [--read-only] VERB [ARGS]\n"
      "  --drive PATH   use PATH (block device or image file) as the next drive;\n"
      "                 the first segment of an EWF image (.E01) or of a split raw\n"
      "                 image (.001) opens the whole image, always read-only;\n"
      "                 repeatable, replaces SEKTAL_DRIVES for this run\n"
      "  --read-only    never write to any drive (writes stay in memory)\n"
      "  --help         show this help\n"
      "verbs:\n",
      out);
  for (const verb& v : verb_table()) std::fprintf(out, "  %-10s %s\n", v.name, v.usage);
}
}  // namespace

verb_registration::verb_registration(const char* name, const char* usage, verb_fn run) {
  verb_table().push_back({name, usage, run});
}

const std::vector<verb>& registered_verbs() { return verb_table(); }

int usage_error(const std::string& message) {
  std::fprintf(stderr, "reclift-cli: %s\n", message.c_str());
  return EXIT_USAGE;
}

int main(int argc, char** argv) {
  std::string drives;
  bool have_drives = false;
  int i = 1;
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--drive") == 0) {
      if (i + 1 >= argc) return usage_error("--drive needs a path");
      if (have_drives) drives += ':';
      drives += argv[++i];
      have_drives = true;
    } else if (std::strcmp(arg, "--read-only") == 0) {
      setenv("SEKTAL_READONLY", "1", 1);
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      print_help(stdout);
      return EXIT_OK;
    } else {
      break;
    }
  }
  if (have_drives) setenv("SEKTAL_DRIVES", drives.c_str(), 1);
  if (i >= argc) {
    print_help(stderr);
    return EXIT_USAGE;
  }
  std::string name = argv[i++];
  verb_args args(argv + i, argv + argc);
  for (const verb& v : verb_table()) {
    if (name == v.name) return v.run(args);
  }
  return usage_error("unknown verb '" + name + "' (see --help)");
}
