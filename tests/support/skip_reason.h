// A skipped test's message starts with the kind of thing it lacks, so that
// scripts/test can tell what a package of scripts/packages would give (CI
// installs them all, so such a skip there is a fault) from what only the
// machine gives (root, /dev/fuse, loop devices, a file system, a kernel
// feature), which a fresh CI machine may well lack.
#pragma once
#include <string>

// "needs package PACKAGE: why" (PACKAGE: the Debian package that provides it).
inline std::string needs_package(const std::string& package, const std::string& why) {
  return "needs package " + package + ": " + why;
}

// "needs machine: why".
inline std::string needs_machine(const std::string& why) { return "needs machine: " + why; }
