// BMP input: a skin image file, loaded and used as the dialog uses its skin.
#include <QGuiApplication>
#include <QPainter>
#include <fstream>

#include "fuzz_entry.h"
#include "temp_dir.h"
#include "ui/bitmap_ops.h"
#include "ui/main_skin.h"

namespace {
// Larger images are valid but only slow each input down.
constexpr qint64 MAX_PIXELS = 1 << 20;

void ensure_application() {
  static int argc = 1;
  static char name[] = "fuzz_bmp";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
}
}  // namespace

int fuzz_bmp(const uint8_t* data, size_t size) {
  ensure_application();
  static temp_dir dir;
  static const std::string path = dir.file("skin.bmp");
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  QImage image;
  if (!LoadBitmapFile(image, QString::fromStdString(path))) return 0;
  const int w = image.width(), h = image.height();
  if (static_cast<qint64>(w) * h > MAX_PIXELS) return 0;

  BitmapToRegion(image, MakeColorRef(255, 0, 255));
  QImage piece;
  CutBitmap(image, &piece, w / 4, h / 4, w - w / 4, h);
  CutBitmap(image, &piece, -3, -3, w + 3, h + 3);
  // Client sizes around the design size, with halves inside and outside it.
  CMainSkin::ComposeBackground(image, w + 17, h + 9, w, h, w / 2, h / 2);
  CMainSkin::ComposeBackground(image, w / 2, h + 9, w, h, w + 5, h / 3);
  CMainSkin::ComposeBackground(image, w + 3, h / 2, w, h, -2, h * 2);
  QImage canvas(64, 48, QImage::Format_RGB32);
  QPainter dc(&canvas);
  DrawNineGrid(&dc, &image, w / 3, 2 * w / 3, h / 3, 2 * h / 3, SkinRect{0, 0, 64, 48}, SkinRect{0, 0, w, h});
  DrawNineGrid(&dc, &image, w, -w, h + 1, 0, SkinRect{5, 5, 40, 30}, SkinRect{-1, 2, w * 2, h});
  TileBlt(dc, image, SkinRect{0, 0, 64, 48}, SkinRect{1, 1, w, h});
  return 0;
}
