/*
 * Checks quarter turns and free-angle rotation of bitmaps against pixel formulas, against each
 * other and against numpy. Noise builds repeatable random bitmaps in the depths of kShapes, and
 * ExpectSame compares two of them in pixels, palette and resolution. The tests turn clones, so the
 * source stays at hand for comparison. The last test goes through saved TIFF files and is skipped
 * where Python lacks the modules.
 */
#include "mainwindow/raster/BitmapRotate.h"

#include "core/VTimgcvt.h"
#include "testdata/support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <random>

namespace {

struct Shape {
    int bits;
    int width;
    int height;
};

// Every format, with sizes that are no multiple of 8 (the 1-bit blocks) and single rows and columns.
const Shape kShapes[] = {{1, 13, 7},  {1, 17, 9},  {1, 8, 16},  {1, 1, 9},   {4, 13, 7},  {4, 1, 3},
                         {8, 13, 7},  {8, 9, 1},   {16, 13, 7}, {16, 2, 5},  {24, 13, 7}, {24, 3, 2},
                         {32, 13, 7}, {32, 5, 1}};

// 32 bits stands apart because shifting a 32-bit 1 by 32 places is undefined; 4 bits gives (1u <<
// 4) - 1 = 15.
uint32_t MaxValue(int bits)
{
    return bits == 32 ? 0xFFFFFFFFu : bits == 24 ? 0xFFFFFFu : (1u << bits) - 1;
}

// The same shape and seed give the same bitmap, so a failure can be repeated.
Bitmap Noise(const Shape& s, unsigned seed)
{
    Bitmap b(s.width, s.height, s.bits);
    std::mt19937 random(seed);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            b.SetPixel(x, y, random() & MaxValue(s.bits));
    for (int i = 0; i < b.PaletteSize(); ++i)
        b.SetPaletteColor(i, qRgb(int(random() & 255), int(random() & 255), int(random() & 255)));
    // The two resolutions differ so that a turn that forgets to exchange them shows up.
    b.SetDotsPerMeter(11811, 3937);
    return b;
}

// The pixel bytes of each row (padding left out), the palette and the resolution.
void ExpectSame(const Bitmap& a, const Bitmap& b)
{
    // Equal sizes are asserted first because the row loop reads both bitmaps by the measures of
    // `a`. A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    ASSERT_EQ(a.Bits(), b.Bits());
    // Rounded up to whole bytes: 13 pixels of 1 bit give (13 + 7) / 8 = 2, so the three spare bits
    // of the second byte are compared as well.
    const int bytes = (a.Width() * a.Bits() + 7) / 8;
    for (int y = 0; y < a.Height(); ++y)
        ASSERT_EQ(0, std::memcmp(a.Row(y), b.Row(y), size_t(bytes))) << "row " << y;
    ASSERT_EQ(a.PaletteSize(), b.PaletteSize());
    for (int i = 0; i < a.PaletteSize(); ++i)
        EXPECT_EQ(a.PaletteColor(i), b.PaletteColor(i)) << i;
    EXPECT_EQ(a.DotsPerMeterX(), b.DotsPerMeterX());
    EXPECT_EQ(a.DotsPerMeterY(), b.DotsPerMeterY());
}

std::string Name(const Shape& s)
{
    return std::to_string(s.bits) + " bits " + std::to_string(s.width) + "x" + std::to_string(s.height);
}

TEST(BitmapRotate, QuarterTurnsMoveEveryPixelAndExchangeTheResolution)
{
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(Name(s));
        const Bitmap source = Noise(s, 7);
        Bitmap right = source.Clone(), left = source.Clone();
        ASSERT_TRUE(RotateBitmapRight90(right));
        ASSERT_TRUE(RotateBitmapLeft90(left));
        ASSERT_EQ(right.Width(), s.height);
        ASSERT_EQ(right.Height(), s.width);
        ASSERT_EQ(left.Width(), s.height);
        ASSERT_EQ(left.Height(), s.width);
        // The loops run over the turned size, so x goes up to the source's height and y up to its
        // width.
        for (int y = 0; y < s.width; ++y)
            for (int x = 0; x < s.height; ++x) {
                // For the 13 by 7 shape, pixel (0, 0) of the right turn comes from source (0, 6),
                // and that of the left turn from source (12, 0).
                ASSERT_EQ(right.Pixel(x, y), source.Pixel(y, s.height - 1 - x)) << x << "," << y;
                ASSERT_EQ(left.Pixel(x, y), source.Pixel(s.width - 1 - y, x)) << x << "," << y;
            }
        EXPECT_EQ(right.DotsPerMeterX(), 3937u);
        EXPECT_EQ(right.DotsPerMeterY(), 11811u);
        for (int i = 0; i < source.PaletteSize(); ++i)
            EXPECT_EQ(right.PaletteColor(i), source.PaletteColor(i));
    }
}

TEST(BitmapRotate, TurnsUndoThemselves)
{
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(Name(s));
        const Bitmap source = Noise(s, 11);
        Bitmap back = source.Clone();
        ASSERT_TRUE(RotateBitmapRight90(back));
        ASSERT_TRUE(RotateBitmapLeft90(back));
        ExpectSame(source, back);
        // Each turn exchanges width and height and the two resolutions, so an even number of turns
        // is needed before these can match again; the fourth also brings the pixels home.
        Bitmap round = source.Clone();
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(RotateBitmapRight90(round));
        ExpectSame(source, round);
    }
}

TEST(BitmapRotate, MultiplesOfNinetyDegreesAreExactTurns)
{
    const Shape s{1, 10, 4};
    const Bitmap source = Noise(s, 3);
    Bitmap right = source.Clone(), left = source.Clone(), half = source.Clone();
    RotateBitmapRight90(right);
    RotateBitmapLeft90(left);
    RotateBitmapRight90(half);
    RotateBitmapRight90(half);
    // Positive degrees turn right, and whole circles drop out: -270 and 450 both come to 90, while
    // 270 and -90 are one left turn.
    const std::pair<double, const Bitmap*> cases[] = {{90, &right}, {-270, &right}, {450, &right}, {270, &left},
                                                      {-90, &left}, {180, &half},   {0, &source}, {360, &source}};
    for (const auto& [degrees, expected] : cases) {
        SCOPED_TRACE(degrees);
        Bitmap turned = source.Clone();
        ASSERT_TRUE(RotateBitmapDegrees(turned, degrees));
        ExpectSame(*expected, turned);
    }
}

TEST(BitmapRotate, OtherAnglesSpanTheRotatedCornersInBlack)
{
    Bitmap b(10, 4, 24);
    b.FillRect(QRect(0, 0, 10, 4), 0xFFFFFF);
    ASSERT_TRUE(RotateBitmapDegrees(b, 45));
    // Corners (0,0), (-2.83,2.83), (4.24,9.9), (7.07,7.07), rounded.
    EXPECT_EQ(b.Width(), 7 + 3);
    // The corners reach from 0 down to 9.9, which rounds to 10; the width is 7 less -3.
    EXPECT_EQ(b.Height(), 10);
    // The new left edge stands at -3. Pixel (0, 0) is therefore the point (-3, 0), which turns
    // back to about (-2.1, 2.1), off the source. Pixel (4, 4) is (1, 4), which turns back to about
    // (3.5, 2.1), within 10 by 4.
    EXPECT_EQ(b.Pixel(0, 0), 0u) << "outside the turned image";
    EXPECT_EQ(b.Pixel(4, 4), 0xFFFFFFu) << "inside it";
}

TEST(BitmapRotate, ANullBitmapIsRefused)
{
    Bitmap none;
    EXPECT_FALSE(RotateBitmapRight90(none));
    EXPECT_FALSE(RotateBitmapLeft90(none));
    EXPECT_FALSE(RotateBitmapDegrees(none, 30));
}

// Files turned here and read by GDAL equal numpy's turn of the source file.
TEST(BitmapRotate, TurnedFilesMatchNumpyRot90)
{
    const char* python = "/usr/bin/python3";
    // Importing the modules is the probe: a missing interpreter, a crash or a failed import all
    // give a nonzero result.
    if (QProcess::execute(QString::fromLatin1(python), {QStringLiteral("-c"), QStringLiteral("import osgeo.gdal, numpy")}) != 0)
        GTEST_SKIP() << "python3-gdal or python3-numpy is not installed";
    testsupport::TempTree tree;
    for (const Shape& s : {Shape{1, 37, 21}, Shape{8, 29, 11}, Shape{24, 23, 13}}) {
        SCOPED_TRACE(Name(s));
        Bitmap source = Noise(s, 5);
        if (s.bits == 8)
            for (int i = 0; i < 256; ++i)
                source.SetPaletteColor(i, qRgb(i, i, i)); // grey, so that GDAL gives the indices
        // The palettes are replaced before the clones are made, so all three files carry the same
        // one.
        if (s.bits == 1) {
            source.SetPaletteColor(0, qRgb(0, 0, 0));
            source.SetPaletteColor(1, qRgb(255, 255, 255));
        }
        Bitmap right = source.Clone(), left = source.Clone();
        ASSERT_TRUE(RotateBitmapRight90(right));
        ASSERT_TRUE(RotateBitmapLeft90(left));
        // The depth starts the file name and the script adds the letter and extension, as in
        // 8s.tif, 8r.tif and 8l.tif.
        const QString base = tree.file(QString::number(s.bits));
        TIMG_FILE_INFO info;
        info.Compression = 1;
        ASSERT_EQ(SaveImageFile(source, base + QStringLiteral("s.tif"), info), 0);
        ASSERT_EQ(SaveImageFile(right, base + QStringLiteral("r.tif"), info), 0);
        ASSERT_EQ(SaveImageFile(left, base + QStringLiteral("l.tif"), info), 0);
        // Stacking puts the bands on axis 0, so the turn is made over axes 1 and 2, rows and
        // columns. In numpy a count of -1 is clockwise and 1 counter-clockwise.
        const QString script = QStringLiteral(
            "import sys, numpy\n"
            "from osgeo import gdal\n"
            "def read(p):\n"
            "    d = gdal.Open(p)\n"
            "    return numpy.stack([d.GetRasterBand(i + 1).ReadAsArray() for i in range(d.RasterCount)])\n"
            "s, r, l = (read(sys.argv[1] + k + '.tif') for k in 'srl')\n"
            "ok = numpy.array_equal(numpy.rot90(s, -1, axes=(1, 2)), r) and numpy.array_equal(numpy.rot90(s, 1, axes=(1, 2)), l)\n"
            "print('same' if ok else 'different')\n");
        QProcess run;
        run.start(QString::fromLatin1(python), {QStringLiteral("-c"), script, base});
        // Gives up after a minute, so a hanging interpreter fails the test instead of blocking it.
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()).trimmed(), QStringLiteral("same"))
            << run.readAllStandardError().toStdString();
    }
}

} // namespace
