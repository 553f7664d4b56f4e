// Bitmap routines of the skin: loading skin images, cutting pieces out of
// them, drawing them into rectangles of any size, and the window region of a
// background. Skin images are QImage in Format_RGB32; a null image is "no
// bitmap".
#pragma once
#include <QImage>
#include <QRegion>
#include <QString>

#include "colorref.h"
#include "skin_rect.h"

class QPainter;

// Skin artwork is never larger than this a side; larger claimed sizes are
// refused before anything is allocated.
constexpr int MAX_SKIN_BITMAP_SIDE = 8192;
constexpr int MAX_SKIN_BITMAP_MB = MAX_SKIN_BITMAP_SIDE * MAX_SKIN_BITMAP_SIDE / (1024 * 1024) * 4;

// Loads the BMP file at path into image; true when image holds a bitmap
// afterwards.
bool LoadBitmapFile(QImage& image, const QString& path);
// The same for a background image: a file name whose leading characters
// read as a nonzero number ("1.bmp") names a resource, not a file, and
// loads nothing.
bool LoadBackgroundBitmap(QImage& image, const QString& path);

// Copies the pixels (l,t)-(r,b) of source unscaled into a new image in
// target. False when source is empty, target is missing or the rectangle is
// empty.
bool CutBitmap(const QImage& source, QImage* target, int left, int top, int right, int bottom);

// Repeats the source rectangle of image over target from its top left; the
// last column and row are cut so the copies end at target's edges.
void TileBlt(QPainter& dc, const QImage& image, const SkinRect& target, const SkinRect& source);

// Draws the source rectangle of bitmap into target as a nine-part grid split
// at x1, x2, y1, y2 (offsets inside the source): corners unscaled, edges and
// centre tiled. False when dc or bitmap is missing.
bool DrawNineGrid(QPainter* dc, const QImage* bitmap, int x1, int x2, int y1, int y2, const SkinRect& target,
                  SkinRect source);

// The rectangle of bitmap minus every pixel of keyColor; an empty region
// when the bitmap has no pixels.
QRegion BitmapToRegion(const QImage& bitmap, COLORREF keyColor);
