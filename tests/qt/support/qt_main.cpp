// Test main of the dialog tests: a QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/skin_settings.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The shipped skin lies beside the test programs, as beside the program.
  LoadSkinSettings(GetSkinSettings());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
