// reclift: the desktop program.
#include <QApplication>

#include "dialog/reclift_app.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Reclift"));
  QApplication::setDesktopFileName(QStringLiteral("reclift"));
  CRecliftApp app;
  app.InitInstance();
  return app.ExitInstance();
}
