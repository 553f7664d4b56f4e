// Skin bitmaps: loading, cutting, tiling, the nine-part grid and the window
// region cut along the key colour.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QPainter>

#include "base/program_folder.h"
#include "skin_images.h"
#include "ui/bitmap_ops.h"

namespace {
// The same magenta in two types: KEY goes to BitmapToRegion and MAGENTA_RGB is painted into the
// test images. Change one and the other must follow, or no pixel matches the key.
constexpr COLORREF KEY = MakeColorRef(255, 0, 255);
const QRgb MAGENTA_RGB = qRgb(255, 0, 255);
// Fills a target before drawing, so a pixel that still has it was not drawn on. It works as a
// marker only while no drawn pixel takes this colour.
const QRgb UNTOUCHED = qRgb(1, 2, 3);

// Source column (or row) of a nine-grid target pixel: a leading border of
// first pixels, a trailing border of last pixels and the middle tiled.
int nine_grid_source(int t, int target, int source, int split1, int split2) {
  // For the 69-pixel frame split at 4 and 64 this is 5. With a 75-pixel target, t 70 gives 64 + 0,
  // t 30 gives 4 + 26 % 60 = 30, and t 64 starts the second tile at 4. split2 must exceed split1,
  // or the remainder divides by zero.
  const int trailing = source - split2;
  if (t < split1) return t;
  if (t >= target - trailing) return split2 + t - (target - trailing);
  return split1 + (t - split1) % (split2 - split1);
}
}  // namespace

// Compares each target pixel with the source pixel that nine_grid_source computes independently,
// so borders, tile starts and the frame offset are all checked by position.
TEST(NineGrid, ButtonFrameKeepsBordersAndTilesTheMiddleAtAnySize) {
  // The 276 x 21 button sheet: frame 1 starts at x 69.
  const QImage sheet = coded_image(276, 21);
  struct size_case {
    int width, height, frame;
  };
  // 69 x 21 is the frame's own size, where the mapping is the identity. 200 x 40 repeats the
  // 60-pixel middle more than three times. 10 x 9 leaves one middle pixel each way, as 4 + 5 and 4
  // + 4 go to the borders.
  for (const size_case c : {size_case{75, 23, 0}, size_case{75, 23, 1}, size_case{69, 21, 0},
                            size_case{200, 40, 1}, size_case{10, 9, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " frame " << c.frame);
    QImage target = solid_image(c.width, c.height, UNTOUCHED);
    QPainter dc(&target);
    const SkinRect source{c.frame * 69, 0, c.frame * 69 + 69, 21};
    ASSERT_TRUE(DrawNineGrid(&dc, &sheet, 4, 64, 4, 17, {0, 0, c.width, c.height}, source));
    dc.end();
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const int sx = c.frame * 69 + nine_grid_source(x, c.width, 69, 4, 64);
        const int sy = nine_grid_source(y, c.height, 21, 4, 17);
        ASSERT_EQ(target.pixel(x, y), code_of(sx, sy)) << "at " << x << "," << y;
      }
  }
}

// A null device or a null bitmap has to come back as false instead of being dereferenced. The
// painter is declared after its image, so it is destroyed first, as QPainter requires.
TEST(NineGrid, MissingDeviceOrBitmapDrawsNothing) {
  const QImage sheet = coded_image(69, 21);
  QImage target = solid_image(20, 20, UNTOUCHED);
  QPainter dc(&target);
  EXPECT_FALSE(DrawNineGrid(nullptr, &sheet, 4, 64, 4, 17, {0, 0, 20, 20}, {0, 0, 69, 21}));
  EXPECT_FALSE(DrawNineGrid(&dc, nullptr, 4, 64, 4, 17, {0, 0, 20, 20}, {0, 0, 69, 21}));
}

// Draws once with a source from -5 to 500 and once with the exact 69 x 21 rectangle. Equal results
// mean the splits 4, 64, 4 and 17 apply to the clamped rectangle, not to the one passed in.
TEST(NineGrid, SourceOutsideTheImageIsClampedToIt) {
  const QImage sheet = coded_image(69, 21);
  // The second image begins as a shared copy of the first. Opening a painter on it detaches it, so
  // the two drawings stay separate.
  QImage clamped = solid_image(80, 30, UNTOUCHED), whole = clamped;
  QPainter a(&clamped), b(&whole);
  DrawNineGrid(&a, &sheet, 4, 64, 4, 17, {0, 0, 80, 30}, {-5, -5, 500, 500});
  DrawNineGrid(&b, &sheet, 4, 64, 4, 17, {0, 0, 80, 30}, {0, 0, 69, 21});
  a.end();
  b.end();
  EXPECT_EQ(clamped, whole);
}

TEST(TileBlt, RepeatsTheSourceAndCutsTheLastRowAndColumn) {
  const QImage image = coded_image(10, 10);
  struct tile_case {
    SkinRect target, source;
  };
  // The first target is 7 x 5 for a 3 x 2 source, so columns fall as 3 + 3 + 1 and rows as 2 + 2 +
  // 1. The second holds exactly one tile, and the third, 2 x 1, is smaller than its 3 x 3 tile.
  for (const tile_case c : {tile_case{{5, 5, 12, 10}, {1, 1, 4, 3}}, tile_case{{0, 0, 3, 2}, {1, 1, 4, 3}},
                            tile_case{{2, 3, 4, 4}, {6, 6, 9, 9}}}) {
    QImage target = solid_image(16, 16, UNTOUCHED);
    QPainter dc(&target);
    TileBlt(dc, image, c.target, c.source);
    dc.end();
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // Right and bottom are exclusive. The loops cover the whole 16 x 16 image, not just the
        // target, so a tile drawn past the edge is caught as well.
        const bool inside = x >= c.target.left && x < c.target.right && y >= c.target.top &&
                            y < c.target.bottom;
        // Tiling starts at the target's corner, not at the image's origin. In the first case
        // target pixel (11, 9) is 6 across and 4 down, so it takes source pixel (1 + 6 % 3, 1 + 4
        // % 2) = (1, 1).
        const QRgb expected = inside ? code_of(c.source.left + (x - c.target.left) % c.source.Width(),
                                               c.source.top + (y - c.target.top) % c.source.Height())
                                     : UNTOUCHED;
        ASSERT_EQ(target.pixel(x, y), expected) << "at " << x << "," << y;
      }
  }
}

// One source has zero width and the other zero height. Neither gives a step to tile by, so both
// calls must return with the target unchanged.
TEST(TileBlt, EmptySourceDrawsNothing) {
  const QImage image = coded_image(10, 10);
  QImage target = solid_image(8, 8, UNTOUCHED);
  QPainter dc(&target);
  TileBlt(dc, image, {0, 0, 8, 8}, {2, 2, 2, 5});
  TileBlt(dc, image, {0, 0, 8, 8}, {2, 2, 5, 2});
  dc.end();
  EXPECT_EQ(target, solid_image(8, 8, UNTOUCHED));
}

TEST(CutBitmap, CopiesTheRectangleUnscaled) {
  const QImage source = coded_image(40, 30);
  struct cut_case {
    int l, t, r, b;
  };
  // The whole image, a 10 x 5 piece from the inside, and the single last pixel. The last one shows
  // that right and bottom may equal the image size, being exclusive.
  for (const cut_case c : {cut_case{0, 0, 40, 30}, cut_case{5, 7, 15, 12}, cut_case{39, 29, 40, 30}}) {
    QImage piece;
    ASSERT_TRUE(CutBitmap(source, &piece, c.l, c.t, c.r, c.b));
    ASSERT_EQ(piece.size(), QSize(c.r - c.l, c.b - c.t));
    for (int y = 0; y < piece.height(); ++y)
      for (int x = 0; x < piece.width(); ++x) ASSERT_EQ(piece.pixel(x, y), code_of(c.l + x, c.t + y));
  }
}

// Covers a null source image, a null target pointer, a zero-sized rectangle and one whose right
// edge, 5, lies left of its left edge, 10. All share one piece, so the final check shows that no
// refusal left an image in it.
TEST(CutBitmap, RefusesAMissingSourceOrTargetAndAnEmptyRectangle) {
  const QImage source = coded_image(40, 30);
  QImage piece;
  EXPECT_FALSE(CutBitmap(QImage(), &piece, 0, 0, 10, 10));
  EXPECT_FALSE(CutBitmap(source, nullptr, 0, 0, 10, 10));
  EXPECT_FALSE(CutBitmap(source, &piece, 0, 0, 0, 0));
  EXPECT_FALSE(CutBitmap(source, &piece, 10, 10, 5, 20));
  EXPECT_TRUE(piece.isNull());
}

TEST(BitmapToRegion, WithoutKeyColourTheRegionIsTheWholeImage) {
  EXPECT_EQ(BitmapToRegion(solid_image(10, 6, qRgb(30, 40, 50)), KEY), QRegion(0, 0, 10, 6));
}

TEST(BitmapToRegion, KeyColouredPixelsAreCutOut) {
  struct region_case {
    const char* name;
    std::function<bool(int, int)> magenta;  // which pixels are magenta
    QRegion expected;
  };
  // The names describe the magenta, and the expected regions are what remains. In the third case
  // columns 0 and 9 go, leaving x 1 to 8, hence a width of 8.
  const region_case cases[] = {
      {"band along the left edge", [](int x, int) { return x < 3; }, QRegion(3, 0, 7, 6)},
      {"hole inside a row", [](int x, int y) { return y == 2 && x >= 4 && x < 7; },
       QRegion(0, 0, 10, 6).subtracted(QRegion(4, 2, 3, 1))},
      {"two runs per row", [](int x, int) { return x == 0 || x == 9; }, QRegion(1, 0, 8, 6)},
      {"everything", [](int, int) { return true; }, QRegion()},
  };
  for (const region_case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = pattern_image(
        10, 6, [&](int x, int y) { return c.magenta(x, y) ? MAGENTA_RGB : qRgb(0, 0, 0); });
    EXPECT_EQ(BitmapToRegion(image, KEY), c.expected);
  }
}

// A null image has no rows to scan and must give an empty region, the same result as an image that
// is all key colour.
TEST(BitmapToRegion, NoPixelsGiveNoRegion) { EXPECT_TRUE(BitmapToRegion(QImage(), KEY).isEmpty()); }

TEST(BitmapToRegion, ShippedBackgroundHasRoundedCorners) {
  QImage up;
  // The folder and "skin/" are joined without a separator, so the test relies on GetProgramFolder
  // ending in one.
  ASSERT_TRUE(LoadBitmapFile(up, QString::fromStdString(GetProgramFolder()) + "skin/back_up.bmp"));
  const QRegion region = BitmapToRegion(up, KEY);
  // The bounding box is still the full 501 x 472 although the four corner pixels are missing,
  // because the outline touches each side somewhere between its corners.
  EXPECT_EQ(region.boundingRect(), QRect(0, 0, 501, 472));
  for (QPoint corner : {QPoint(0, 0), QPoint(500, 0), QPoint(0, 471), QPoint(500, 471)})
    EXPECT_FALSE(region.contains(corner)) << corner.x() << "," << corner.y();
  EXPECT_TRUE(region.contains(QPoint(250, 0)));
  EXPECT_TRUE(region.contains(QPoint(250, 236)));
}

TEST(LoadBitmapFile, LoadsBmpFilesOnly) {
  temp_folder folder;
  const QImage picture = coded_image(7, 5);
  ASSERT_TRUE(write_bmp(picture, folder.path("bg.bmp")));
  ASSERT_TRUE(write_bmp(picture, folder.path("1.bmp")));
  // PNG data under a .bmp name must be refused, so the contents decide and not the extension.
  ASSERT_TRUE(picture.save(folder.path("png.bmp"), "PNG"));
  folder.write("text.bmp", "not an image");
  struct load_case {
    const char* name;
    bool loads;
  };
  // Only the background loader refuses a leading number; header and scroll
  // images named "1.bmp" load.
  for (const load_case c :
       {load_case{"bg.bmp", true}, load_case{"1.bmp", true}, load_case{"png.bmp", false},
        load_case{"text.bmp", false}, load_case{"missing.bmp", false}, load_case{"", false}}) {
    SCOPED_TRACE(c.name);
    // Starts with a valid image so that the null check below proves a failed load clears what the
    // caller passed in, rather than leaving the old picture there.
    QImage image = solid_image(2, 2, UNTOUCHED);
    EXPECT_EQ(LoadBitmapFile(image, folder.path() + "/" + c.name), c.loads);
    EXPECT_EQ(image.isNull(), !c.loads);
    if (c.loads) {
      // The last pixel of the 7 x 5 picture; reaching it needs the full size, and rows in the
      // wrong order would put another row's code here.
      EXPECT_EQ(image.pixel(6, 4), code_of(6, 4));
    }
  }
  QImage background;
  // This same 1.bmp loaded through LoadBitmapFile above, so the refusal comes from the name and
  // not from the data.
  EXPECT_FALSE(LoadBackgroundBitmap(background, folder.path() + "/1.bmp"));
  EXPECT_TRUE(background.isNull());
  EXPECT_TRUE(LoadBackgroundBitmap(background, folder.path() + "/bg.bmp"));
}

// A 4 x 2 run-length (RLE8) bitmap whose bottom row ends at once: its skipped
// pixels must come out as palette colour 0, not as whatever memory held.
TEST(LoadBitmapFile, PixelsSkippedByRunLengthCodesTakeColourZero) {
  QByteArray bmp;
  // Writes the low byte first, as the BMP format demands, whatever the byte order of the machine.
  auto u16 = [&bmp](int v) { bmp.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
  auto u32 = [&](int v) {
    u16(v & 0xFFFF);
    u16((v >> 16) & 0xFFFF);
  };
  // The explicit length 6 is needed because the data starts with a zero byte, where a C string
  // would end. Rows are stored bottom-up, so the first end of line closes the bottom row and the
  // run fills the top one.
  const QByteArray pixels("\x00\x00\x04\x01\x00\x01", 6);  // end of line; 4 x index 1; end
  // File header, info header and two palette entries of 4 bytes: 62, the offset at which the pixel
  // data starts.
  const int header = 14 + 40 + 2 * 4;
  bmp.append("BM");
  u32(header + pixels.size());
  u32(0);
  u32(header);
  u32(40);
  u32(4);  // width
  u32(2);  // height, bottom-up
  u16(1);
  u16(8);
  u32(1);  // BI_RLE8
  u32(pixels.size());
  u32(2835);
  u32(2835);
  u32(2);  // colours used
  u32(0);
  // Palette entries are stored blue, green, red, zero. Written low byte first, 0x0000FF puts FF in
  // the blue byte, which reads back as 0xFF0000FF.
  u32(0x0000FF);  // index 0: blue
  u32(0xFFFFFF);  // index 1: white
  bmp.append(pixels);
  temp_folder folder;
  QImage image;
  ASSERT_TRUE(LoadBitmapFile(image, folder.write("rle.bmp", bmp)));
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(image.pixel(x, 0), 0xFFFFFFFFu) << x;  // top row: the run
    EXPECT_EQ(image.pixel(x, 1), 0xFF0000FFu) << x;  // bottom row: skipped
  }
}

namespace {
// On Linux ru_maxrss is the highest resident size so far in KiB. It never falls, so the difference
// of two readings shows growth beyond the earlier peak.
long peak_rss_kib() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The 54-byte header of an uncompressed bitmap of w x h at bpp bits, and
// pixels bytes after it.
QByteArray bmp_claiming(int w, int h, int bpp, int pixels) {
  QByteArray bmp;
  auto u16 = [&bmp](int v) { bmp.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
  auto u32 = [&](int v) {
    u16(v & 0xFFFF);
    u16((v >> 16) & 0xFFFF);
  };
  bmp.append("BM");
  u32(54 + pixels);
  u32(0);
  u32(54);
  u32(40);
  u32(w);
  u32(h);
  u16(1);
  u16(bpp);
  u32(0);  // BI_RGB
  u32(pixels);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  bmp.append(QByteArray(pixels, '\x40'));
  return bmp;
}
}  // namespace

// A 70-byte file may claim 16000 x 16000 x 32 bits: it is refused without
// allocating the gigabyte it claims; artwork up to 8192 a side still loads.
TEST(LoadBitmapFile, SizesBeyondSkinArtworkAreRefused) {
  struct size_case {
    int w, h, bpp, pixels;
    bool loads;
  };
  // Rows are padded to 4 bytes: 8193 x 3 = 24579 needs one more, and a one-pixel row of 3 bytes
  // takes 4. The data of the 8193 cases is therefore complete, so the size alone is the ground for
  // refusal.
  const size_case cases[] = {{16000, 16000, 32, 16, false},
                             {8193, 1, 24, 8193 * 3 + 1, false},
                             {1, 8193, 24, 8193 * 4, false},
                             {8192, 1, 24, 8192 * 3, true},
                             {1, 8192, 24, 8192 * 4, true}};
  temp_folder folder;
  for (const size_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    QImage image = solid_image(2, 2, UNTOUCHED);
    const QByteArray bmp = bmp_claiming(c.w, c.h, c.bpp, c.pixels);
    // Read after the file's bytes are built, so that they do not count towards the growth measured
    // below.
    const long peak_before = peak_rss_kib();
    EXPECT_EQ(LoadBitmapFile(image, folder.write("big.bmp", bmp)), c.loads);
    if (c.w == 16000) {
      EXPECT_EQ(bmp.size(), 70);
      // Building the claimed image would take it up by about 1 GiB.
      EXPECT_LT(peak_rss_kib() - peak_before, 64 * 1024) << "memory was taken for the claimed size";
    }
    EXPECT_EQ(image.isNull(), !c.loads);
    if (c.loads) {
      EXPECT_EQ(image.size(), QSize(c.w, c.h));
    }
  }
}
