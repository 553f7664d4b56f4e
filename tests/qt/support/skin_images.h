// Images for the skin tests: pixels that name their own source position,
// solid and patterned sheets, BMP files in a temporary folder.
#pragma once
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// Pixel (x, y) holds x and y (up to 4095 each), so a drawn copy tells where
// each target pixel came from.
QImage coded_image(int width, int height);
QRgb code_of(int x, int y);

QImage solid_image(int width, int height, QRgb colour);
// An image whose pixels come from a function of x and y.
QImage pattern_image(int width, int height, const std::function<QRgb(int, int)>& pixel);

// Writes image as a 24-bit BMP file; false on failure.
bool write_bmp(const QImage& image, const QString& path);

// A folder that lives as long as the object.
class temp_folder {
 public:
  QString path(const QString& name = QString()) const;
  // Writes text into the file name; returns its path.
  QString write(const QString& name, const QByteArray& text) const;

 private:
  QTemporaryDir dir_;
};
