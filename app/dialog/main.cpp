// reclift: the desktop program.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include <string>

#include "core/diagnostics_sink.h"
#include "core/disk_access.h"
#include "dialog/reclift_app.h"

// The order matters: messages are routed and disk access is chosen before the application object
// exists, because the dialog's constructor already refreshes the disks and shows the access mode
// in its title.
int main(int argc, char** argv) {
  // Read-only unless asked: mount-time repairs stay in memory.
  bool write = false;
  // The core's start-up report and messages: nowhere unless asked, as for
  // the command line.
  bool verbose = false;
  std::string log_path;
  // Arguments not recognised here are passed over and stay in argv for QApplication, which takes
  // options of its own.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write") == 0) write = true;
    if (std::strcmp(argv[i], "--verbose") == 0) verbose = true;
    if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) log_path = argv[++i];
    // Answered inside the loop, before a log is opened or a display is needed.
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("reclift %s\n", RECLIFT_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: reclift [--write] [--verbose] [--log FILE] [--version]\n"
          "  --write    let mount-time repairs reach the disks (default: read-only)\n"
          "  --verbose  the file system's messages on standard error\n"
          "  --log FILE append the file system's messages to FILE\n"
          "  --version  show the version\n");
      return 0;
    }
  }
  std::string error;
  if (!route_diagnostics(verbose, log_path, &error)) {
    std::fprintf(stderr, "reclift: %s\n", error.c_str());
    return 1;
  }
  choose_disk_access(write);
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Reclift"));
  QApplication::setDesktopFileName(QStringLiteral("reclift"));
  CRecliftApp app;
  // The result is not needed: it is false on both paths, and ExitInstance must run after either
  // one.
  app.InitInstance();
  return app.ExitInstance();
}
