/*
 * Makes test images whose pixels are known in advance, and temporary files to load them from.
 */
#include "skin_images.h"

#include <QFile>

// Gives each pixel below 4096 x 4096 its own colour: red and green hold the low bytes of x and y,
// blue their next four bits. Pixel (300, 20) becomes (44, 20, 1).
QRgb code_of(int x, int y) { return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) & 0x0F) | (((y >> 8) & 0x0F) << 4)); }

QImage pattern_image(int width, int height, const std::function<QRgb(int, int)>& pixel) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, pixel(x, y));
  return image;
}

QImage coded_image(int width, int height) { return pattern_image(width, height, code_of); }

QImage solid_image(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

bool write_bmp(const QImage& image, const QString& path) {
  return image.convertToFormat(QImage::Format_RGB888).save(path, "BMP");
}

QString temp_folder::path(const QString& name) const {
  return name.isEmpty() ? dir_.path() : dir_.path() + "/" + name;
}

QString temp_folder::write(const QString& name, const QByteArray& text) const {
  QFile file(path(name));
  // A failed open is not reported; the path is returned either way.
  if (file.open(QIODevice::WriteOnly)) file.write(text);
  return path(name);
}
