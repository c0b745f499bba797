/*
 * Checks that a raster's placement survives the trip through its world file, first against literal
 * text and placements, then against GDAL. A TRas goes through SaveWorldFile to the side file, and
 * a second record that knows only path and pixel size gets the placement back from ReadWorldFile.
 * In these records x is the northing and y the easting of the lower-left corner before rotation,
 * dimx the height and dimy the width on the ground. The world file instead starts from the centre
 * of the upper-left pixel, so most expected numbers contain a half-pixel shift. Files live in a
 * TempTree belonging to each test.
 */
#include "calibration/WorldFile.h"

#include "calibration/tests/GeorefTestSupport.h"
#include "calibration/tests/QStringPrint.h"
#include "testdata/support/TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using georeftest::Record;
using testsupport::TempTree;

// Compares within tolerances because the numbers pass through decimal text. The angles are
// compared modulo a full turn, so pi and -pi count as the same rotation.
void ExpectSamePlacement(const TRas& a, const TRas& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-8);
    EXPECT_NEAR(a.y, b.y, 1e-8);
    EXPECT_NEAR(a.dimx, b.dimx, 1e-8);
    EXPECT_NEAR(a.dimy, b.dimy, 1e-8);
    EXPECT_NEAR(std::remainder(a.Rotation - b.Rotation, 2 * std::numbers::pi), 0, 1e-12);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
}

TEST(WorldFile, Names)
{
    // The side file's extension is the first and last letter of the raster's, in lower case, plus
    // w: Jpeg gives jgw. A one-letter extension is used once (P gives pw), and cit or no extension
    // gives an empty name.
    const struct {
        const char* raster;
        const char* world;
    } cases[] = {
        {"/m/a.tif", "/m/a.tfw"}, {"/m/a.TIFF", "/m/a.tfw"}, {"/m/a.b.Jpeg", "/m/a.b.jgw"},
        {"/m/a.png", "/m/a.pgw"}, {"/m/a.bmp", "/m/a.bpw"},   {"/m/x.P", "/m/x.pw"},
        {"/m/a.pcx", "/m/a.pxw"}, {"/m/a.cit", ""},           {"/m/noext", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorldFileName(c.raster), QString(c.world)) << c.raster;
}

TEST(WorldFile, GoldenFile)
{
    TempTree tree;
    // Pixels are 1 by 1 here: 1000 / 1000 across and 500 / 500 down. The centre of the upper-left
    // pixel is therefore at easting 2000 + 0.5 and northing 1000 + 500 - 0.5, the last two lines
    // of the file.
    TRas r = Record(tree.file("map.tif"), 1000, 2000, 500, 1000, 1000, 500);
    ASSERT_EQ(SaveWorldFile(r), 1);
    EXPECT_EQ(tree.read("map.tfw"), QByteArray("1.000000000000000000000000000000\r\n"
                                              "0.000000000000000000000000000000\r\n"
                                              "0.000000000000000000000000000000\r\n"
                                              "-1.000000000000000000000000000000\r\n"
                                              "2000.5000000000\r\n"
                                              "1499.5000000000\r\n"));
    // Only the pixel size is filled in, since a world file holds no raster size; the zeros show
    // that the placement really comes from the file.
    TRas back = Record(r.FilePath, 0, 0, 0, 0, 1000, 500);
    ASSERT_EQ(ReadWorldFile(back), 1);
    ExpectSamePlacement(back, r);
}

TEST(WorldFile, NumbersCarryEighteenSignificantDigits)
{
    TRas r = Record("/m/a.tif", 5537600.123456789, 6696100.987654321, 100, 300, 3, 7, 0.3);
    const QStringList lines = WorldFileLines(r);
    for (const QString& line : lines) {
        QString digits = line;
        // Sign, decimal point and the zeros at both ends are not significant digits, so they are
        // stripped before counting.
        digits.remove(u'-').remove(u'.');
        while (digits.startsWith(u'0'))
            digits.remove(0, 1);
        while (digits.endsWith(u'0'))
            digits.chop(1);
        EXPECT_LE(digits.size(), 18) << line.toStdString();
    }
    // The fifth line holds an easting, so it starts like y, not x, and it keeps exactly ten
    // decimals.
    EXPECT_TRUE(lines[4].startsWith("6696") && lines[4].section(u'.', 1).size() == 10) << lines[4].toStdString();
}

TEST(WorldFile, RoundTripsOfRotatedAndNonSquareRasters)
{
    TempTree tree;
    // The cases cover unequal pixel sides, a negative origin, an upper-case extension, and angles
    // of either sign up to half a turn.
    const TRas cases[] = {
        // px = 2, py = 1: line 5 is y + 1, line 6 is x + dimx - 0.5.
        Record(tree.file("a.png"), 1000, 2000, 500, 2000, 1000, 500),
        Record(tree.file("b.jpg"), 5537600.25, 6696100.75, 333.3, 1234.5, 777, 555, 0.3),
        Record(tree.file("c.TIF"), -50, 10, 20, 60, 13, 11, -2.5),
        Record(tree.file("d.bmp"), 1e6, 7e6, 4000, 3000, 4000, 6000, std::numbers::pi),
    };
    for (const TRas& r : cases) {
        SCOPED_TRACE(r.FilePath.toStdString());
        TRas w = Record(r.FilePath, r.x, r.y, r.dimx, r.dimy, r.Width, r.Height, r.Rotation);
        ASSERT_EQ(SaveWorldFile(w), 1);
        // The reading record starts with zero placement and no rotation, so a value that the
        // reader failed to set would show up in the comparison.
        TRas back = Record(r.FilePath, 0, 0, 0, 0, r.Width, r.Height);
        ASSERT_EQ(ReadWorldFile(back), 1);
        ExpectSamePlacement(back, r);
        EXPECT_EQ(back.Afinity, 0);
    }
    const QStringList nonSquare = WorldFileLines(cases[0]);
    EXPECT_EQ(nonSquare[4], "2001.0000000000");
    EXPECT_EQ(nonSquare[5], "1499.5000000000");
}

TEST(WorldFile, SameGeoreferenceLeavesTheFileUntouched)
{
    TempTree tree;
    TRas r = Record(tree.file("m.tif"), 1000, 2000, 500, 1000, 1000, 500, 0.01);
    ASSERT_EQ(SaveWorldFile(r), 1);
    QFile file(tree.file("m.tfw"));
    // The file is dated three days back because a rewrite within the same second would not show in
    // the comparison of whole seconds below.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();

    // The result 2 means the file already held this georeference and was not written; 1 means it
    // was written.
    EXPECT_EQ(SaveWorldFile(r), 2);
    EXPECT_EQ(QFileInfo(tree.file("m.tfw")).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

    // A rescale that moves the far edge by 25 pixels is a new georeference.
    r.dimx *= 1.05;
    EXPECT_EQ(SaveWorldFile(r), 1);
    TRas back = Record(r.FilePath, 0, 0, 0, 0, 1000, 500);
    ASSERT_EQ(ReadWorldFile(back), 1);
    EXPECT_NEAR(back.dimx, r.dimx, 1e-9);
}

TEST(WorldFile, ReadingIsStrictAfterTheFirstLine)
{
    TempTree tree;
    const QString raster = tree.file("r.tif");
    // The first line may have a decimal comma or blanks inside the number; the later lines may not
    // have a comma, though words after a number are ignored. Empty lines are skipped and the last
    // line needs no line end. 1e300 is a finite double, so its row needs a check beyond parsing.
    const struct {
        const char* name;
        const char* text;
        bool ok;
    } cases[] = {
        {"comma on the first line", "1,5\r\n0\r\n0\r\n-1\r\n10.75\r\n20.5\r\n", true},
        {"blanks and LF line ends", " 1 . 5 \n\n 0  \n0 trailing words\n-1\n10.75\n20.5", true},
        {"comma later", "1.5\r\n0\r\n0\r\n-1,0\r\n10.75\r\n20.5\r\n", false},
        {"five numbers", "1.5\r\n0\r\n0\r\n-1\r\n10.75\r\n", false},
        {"a word", "1.5\r\n0\r\nzero\r\n-1\r\n10.75\r\n20.5\r\n", false},
        {"nan on the first line", "nan\r\n0\r\n0\r\n-1\r\n10.75\r\n20.5\r\n", false},
        {"inf on the first line", "inf\r\n0\r\n0\r\n-1\r\n10.75\r\n20.5\r\n", false},
        {"letters on the first line", "abc\r\n0\r\n0\r\n-1\r\n10.75\r\n20.5\r\n", false},
        {"overflow on the first line", "1e999\r\n0\r\n0\r\n-1\r\n10.75\r\n20.5\r\n", false},
        {"nan later", "1.5\r\n0\r\n0\r\n-1\r\nnan\r\n20.5\r\n", false},
        {"a size that overflows", "1e300\r\n0\r\n0\r\n-1\r\n10.75\r\n20.5\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree.write("r.tfw", c.text);
        // The sevens are markers: after a refused file they must still be there, so a failed read
        // may not leave a half-changed placement.
        TRas r = Record(raster, 7, 7, 7, 7, 4, 2);
        EXPECT_EQ(ReadWorldFile(r), c.ok ? 1 : 0);
        if (c.ok) {
            // With 4 by 2 pixels of 1.5 by 1, dimy is 4 * 1.5 = 6 and dimx is 2 * 1 = 2. Going
            // from the pixel centre to the corner gives y = 10.75 - 0.75 = 10 and x = 20.5 + 0.5 -
            // 2 = 19.
            EXPECT_DOUBLE_EQ(r.dimy, 6);
            EXPECT_DOUBLE_EQ(r.dimx, 2);
            EXPECT_DOUBLE_EQ(r.y, 10);
            EXPECT_DOUBLE_EQ(r.x, 19);
        } else {
            EXPECT_EQ(r.x, 7);
            EXPECT_EQ(r.dimx, 7);
        }
    }
}

TEST(WorldFile, SideFileInUpperCaseAndSizeFromTheHeader)
{
    TempTree tree;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(tree.file("SCAN.png")));
    // The extension is in upper case although WorldFileName gives pgw, so the reader must also
    // find this spelling on a case-sensitive file system.
    tree.write("SCAN.PGW", "2\r\n0\r\n0\r\n-2\r\n101\r\n259\r\n");
    // Width and Height are left unset, so the reader has to take 40 by 30 from the image. That
    // makes dimy 40 * 2 = 80, y = 101 - 1 = 100 and x = 259 + 1 - 30 * 2 = 200.
    TRas r;
    r.FilePath = tree.file("SCAN.png");
    ASSERT_EQ(ReadWorldFile(r), 1);
    EXPECT_EQ(r.Width, 40);
    EXPECT_EQ(r.Height, 30);
    EXPECT_DOUBLE_EQ(r.dimy, 80);
    EXPECT_DOUBLE_EQ(r.x, 200);
    EXPECT_DOUBLE_EQ(r.y, 100);

    TRas missing;
    missing.FilePath = tree.file("none.png");
    EXPECT_EQ(ReadWorldFile(missing), 0);
    TRas noRaster; // a world file without a raster to take the size from
    noRaster.FilePath = tree.file("gone.png");
    tree.write("gone.pgw", "2\r\n0\r\n0\r\n-2\r\n101\r\n259\r\n");
    EXPECT_EQ(ReadWorldFile(noRaster), 0);
}

// gdalinfo places a raster with our world file where RasterCorners says (easting first).
TEST(WorldFileCrossCheck, GdalinfoReportsOurCorners)
{
    SKIP_WITHOUT_TOOL("gdalinfo");
    TempTree tree;
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(tree.file("cross.png")));
    // The pixels are 360 / 120 = 3 wide and 160 / 80 = 2 high, and the raster is rotated, so
    // swapped axes or a wrong sign would move the corners.
    TRas r = Record(tree.file("cross.png"), 5537600.5, 6696100.25, 160, 360, 120, 80, 0.4);
    ASSERT_EQ(SaveWorldFile(r), 1);
    const QByteArray json = RunTool("gdalinfo", {"-json", r.FilePath});
    const QJsonObject info = QJsonDocument::fromJson(json).object();
    const QJsonObject corners = info["cornerCoordinates"].toObject();
    const QJsonArray gt = info["geoTransform"].toArray();
    ASSERT_EQ(gt.size(), 6);
    std::array<double, 4> xs, ys;
    RasterCorners(r, xs, ys);
    const char* keys[4] = {"lowerLeft", "upperLeft", "upperRight", "lowerRight"};
    // Column and row of each corner in the order of keys. Rows count downwards, so the lower-left
    // corner is column 0, row 80.
    const double grid[4][2] = {{0, 80}, {0, 0}, {120, 0}, {120, 80}};
    for (int i = 0; i < 4; ++i) {
        // The corners by GDAL's geotransform at full precision; its printed corners have 3 decimals.
        const double e = gt[0].toDouble() + grid[i][0] * gt[1].toDouble() + grid[i][1] * gt[2].toDouble();
        const double n = gt[3].toDouble() + grid[i][0] * gt[4].toDouble() + grid[i][1] * gt[5].toDouble();
        // GDAL gives the easting first, so its first coordinate is compared with ys and its second
        // with xs.
        EXPECT_NEAR(e, ys[i], 1e-6) << keys[i];
        EXPECT_NEAR(n, xs[i], 1e-6) << keys[i];
        const QJsonArray c = corners[keys[i]].toArray();
        ASSERT_EQ(c.size(), 2) << keys[i];
        EXPECT_NEAR(c[0].toDouble(), ys[i], 1e-3) << keys[i];
        EXPECT_NEAR(c[1].toDouble(), xs[i], 1e-3) << keys[i];
    }
}

// A world file that gdal_translate wrote is read as GDAL's geotransform says.
TEST(WorldFileCrossCheck, ReadsTheWorldFileOfGdalTranslate)
{
    SKIP_WITHOUT_TOOL("gdal_translate");
    if (!georeftest::HavePythonGdal())
        GTEST_SKIP() << "python3-gdal is not installed";
    TempTree tree;
    const QString src = tree.file("src.tif");
    // Rotated, non-square pixels: A = 1.5 cos, D = 1.5 sin, B = 0.5 sin, E = -0.5 cos.
    const double R = 0.2, A = 1.5 * std::cos(R), D = 1.5 * std::sin(R), B = 0.5 * std::sin(R), E = -0.5 * std::cos(R);
    const double ulE = 6500000.5, ulN = 5600000.25;
    // The transform is passed in GDAL's order: origin easting, A, B, origin northing, D, E.
    // Seventeen significant digits carry each double unchanged, and setting d to None closes the
    // dataset so that the file is complete on disk.
    const QString script = QString("from osgeo import gdal\n"
                                   "d = gdal.GetDriverByName('GTiff').Create('%1', 30, 20, 1, gdal.GDT_Byte)\n"
                                   "d.SetGeoTransform([%2, %3, %4, %5, %6, %7])\n"
                                   "d = None\n")
                               .arg(src)
                               .arg(ulE, 0, 'g', 17)
                               .arg(A, 0, 'g', 17)
                               .arg(B, 0, 'g', 17)
                               .arg(ulN, 0, 'g', 17)
                               .arg(D, 0, 'g', 17)
                               .arg(E, 0, 'g', 17);
    georeftest::RunPython(script);
    ASSERT_TRUE(QFileInfo::exists(src));
    // TFW=YES makes GDAL write out.tfw beside the copy; that side file is what the test reads.
    RunTool("gdal_translate", {"-q", "-co", "TFW=YES", src, tree.file("out.tif")});
    ASSERT_TRUE(QFileInfo::exists(tree.file("out.tfw")));

    TRas r;
    r.FilePath = tree.file("out.tif");
    ASSERT_EQ(ReadWorldFile(r), 1);
    EXPECT_EQ(r.Width, 30);
    EXPECT_EQ(r.Height, 20);
    // GDAL writes ten decimals.
    EXPECT_NEAR(r.dimy, 45, 1e-8);
    // 20 rows of 0.5 make 10, as 30 columns of 1.5 make the 45 above.
    EXPECT_NEAR(r.dimx, 10, 1e-8);
    EXPECT_NEAR(r.Rotation, R, 1e-10);
    // The upper-left corner of the grid is GDAL's origin.
    double n = 0, e = 0;
    // Pixel position (0, 0) is the outer corner of the first pixel, not its centre, so it must
    // meet GDAL's origin without a half-pixel shift.
    PixelToWorld(r, 0, 0, n, e);
    EXPECT_NEAR(e, ulE, 1e-6);
    EXPECT_NEAR(n, ulN, 1e-6);
}

} // namespace
