// The skin's per-start and per-paint work: the window region cut from the
// normal background (once at start-up) and the background composed for a
// paint, on the shipped skin and on a worst-case pattern.
#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <functional>

#include "base/program_folder.h"
#include "ui/bitmap_ops.h"
#include "ui/main_skin.h"

namespace {
constexpr int RUNS = 20;

void measure(const char* name, const std::function<void()>& work) {
  work();  // warm-up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < RUNS; ++i) work();
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  std::printf("%-44s %8.3f ms\n", name, spent.count() / RUNS);
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QImage up;
  const QString path = QString::fromStdString(GetProgramFolder()) + "../app/skin/back_up.bmp";
  if (!LoadBitmapFile(up, path)) {
    std::fprintf(stderr, "skin_bench: cannot load %s (build reclift first)\n", qPrintable(path));
    return 1;
  }
  // Every other pixel magenta: the most runs a background can have.
  QImage checker(501, 472, QImage::Format_RGB32);
  for (int y = 0; y < checker.height(); ++y)
    for (int x = 0; x < checker.width(); ++x)
      checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 0, 255) : qRgb(30, 36, 46));

  const COLORREF key = MakeColorRef(255, 0, 255);
  measure("region, shipped background", [&] { (void)BitmapToRegion(up, key); });
  measure("region, checkerboard 501x472", [&] { (void)BitmapToRegion(checker, key); });
  measure("compose, design size 501x472",
          [&] { (void)CMainSkin::ComposeBackground(up, 501, 472, 501, 472, 250, 236); });
  measure("compose, nine pieces 1920x1080",
          [&] { (void)CMainSkin::ComposeBackground(up, 1920, 1080, 501, 472, 250, 236); });
  return 0;
}
