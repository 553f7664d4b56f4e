// reclift: the desktop program.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "core/disk_access.h"
#include "dialog/reclift_app.h"

int main(int argc, char** argv) {
  // Read-only unless asked: mount-time repairs stay in memory.
  bool write = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write") == 0) write = true;
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("reclift %s\n", RECLIFT_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("usage: reclift [--write] [--version]\n"
                  "  --write    let mount-time repairs reach the disks (default: read-only)\n"
                  "  --version  show the version\n");
      return 0;
    }
  }
  choose_disk_access(write);
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Reclift"));
  QApplication::setDesktopFileName(QStringLiteral("reclift"));
  CRecliftApp app;
  app.InitInstance();
  return app.ExitInstance();
}
