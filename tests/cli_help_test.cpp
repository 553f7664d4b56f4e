// reclift-cli VERB --help: the verb's usage, the record type letters and the
// disk numbering where they apply, and an example, without looking at any
// drive.
#include <gtest/gtest.h>

#include <string>

#include "run_command.h"

namespace {
command_result help_of(const std::string& verb) {
  // A named drive that does not exist: any look at the drives would say so.
  return run_command({"env", "SEKTAL_DRIVES=/nonexistent/disk.img", RECLIFT_CLI, verb, "--help"});
}
}  // namespace

TEST(CliHelp, EachVerbExplainsItselfWithoutLookingAtTheDrives) {
  for (const char* verb : {"disks", "partitions", "status", "ls", "cat", "workdir", "search", "download",
                           "report", "verify", "recover", "format", "init"}) {
    SCOPED_TRACE(verb);
    const command_result r = help_of(verb);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << "no drive was examined";
    EXPECT_EQ(
        r.out.rfind(
            std::string("usage: reclift-cli [--drive PATH]... [--write] [-v] [--log FILE] ") + verb + " ", 0),
        0u)
        << r.out;
    EXPECT_NE(r.out.find("example:\n  reclift-cli "), std::string::npos) << r.out;
  }
  const command_result download = help_of("download");
  EXPECT_NE(
      download.out.find("record types (--type): T every type (the default), R regular, A alarm, M motion"),
      std::string::npos)
      << download.out;
  EXPECT_NE(download.out.find("--disk counts from 1"), std::string::npos) << download.out;
  EXPECT_EQ(help_of("status").out.find("record types"), std::string::npos);
}
