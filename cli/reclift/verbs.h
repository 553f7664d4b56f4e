// reclift-cli verbs. Each verb lives in its own file and registers itself
// with a static `verb_registration`; main() parses the global options.
#pragma once
#include <string>
#include <vector>

// Exit statuses shared by every verb.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

using verb_args = std::vector<std::string>;  // arguments after the verb name
using verb_fn = int (*)(const verb_args& args);

// Whether a verb opens its disks for writing; every other verb reads only,
// and a verb that never writes reads only even under --write (image).
enum class disk_access { read_only, writes, never_writes };

struct verb_registration {
  verb_registration(const char* name, const char* usage, verb_fn run,
                    disk_access access = disk_access::read_only);
};

struct verb {
  const char* name;
  const char* usage;  // one line: arguments and what the verb does
  verb_fn run;
  disk_access access;
};
const std::vector<verb>& registered_verbs();

// The command line this run was started with, each argument quoted where the
// shell would need it.
const std::string& invoked_command_line();

// Prints "reclift-cli: <message>" on standard error and returns EXIT_USAGE.
int usage_error(const std::string& message);
