/*
 * Writes georeferences into real TIFFs with SaveGeoTiff and compares what gdalinfo and
 * ReadGeoTiffCorners read back with the record that went in. Scripts standing in for geotifcp
 * check that a failed save leaves the raster as it was, and a recording drawing checks when a
 * raster is detached and attached. The tests that write tags are skipped where the command line
 * tools or the Python GDAL are absent; the refusals and the parsing of a listing run without them.
 */
#include "calibration/GeoTiff.h"
#include "calibration/RasCadLink.h"
#include "platform/os/FileLock.h"

#include "calibration/tests/GeorefTestSupport.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using georeftest::Record;
using testsupport::TempTree;

// This is a macro because GTEST_SKIP returns from the function it stands in, and a helper function
// would let the test run on. It expands to several statements ending in an if without braces, so
// it must stand alone in a test body and not under another if.
#define SKIP_WITHOUT_GEOTIFF_TOOLS()                                                                   \
    SKIP_WITHOUT_TOOL("geotifcp");                                                                 \
    SKIP_WITHOUT_TOOL("listgeo");                                                                  \
    SKIP_WITHOUT_TOOL("gdalinfo");                                                                 \
    if (!georeftest::HavePythonGdal())                                                             \
    GTEST_SKIP() << "python3-gdal is not installed"

QJsonObject GdalInfo(const QString& path)
{
    // Output that is not JSON gives an empty object, which then fails the geotransform size check
    // of the caller.
    return QJsonDocument::fromJson(RunTool("gdalinfo", {"-json", path})).object();
}

TEST(GeoTiff, WrittenTagsReadBackByGdalAndListgeo)
{
    SKIP_WITHOUT_GEOTIFF_TOOLS();
    TempTree tree;
    const struct {
        const char* name;
        const char* options;
        int bands;
        const char* compression; // as gdalinfo names it afterwards
    } cases[] = {
        {"plain.tif", "['PROFILE=BASELINE']", 1, ""},
        {"jpeg.TIF", "['COMPRESS=JPEG', 'PROFILE=BASELINE']", 3, "JPEG"},
        {"g4.tiff", "['COMPRESS=CCITTFAX4', 'NBITS=1', 'PROFILE=BASELINE']", 1, "CCITTFAX4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.file(c.name);
        ASSERT_TRUE(georeftest::MakeTiff(path, 64, 48, c.bands, c.options));
        // Pixel sizes differ on purpose so that swapped axes show: dimx 96 over 48 rows is 2 per
        // row, and dimy 256 over 64 columns is 4 per column. The rotation of 0.25 is in radians.
        TRas r = Record(path, 5537600.5, 6696100.25, 96, 256, 64, 48, 0.25);
        ASSERT_EQ(SaveGeoTiff(r, nullptr), 1);
        EXPECT_EQ(r.FilePath, path);

        const QJsonObject info = GdalInfo(path);
        const QJsonArray gt = info["geoTransform"].toArray();
        ASSERT_EQ(gt.size(), 6);
        double ulN = 0, ulE = 0;
        // The geotransform starts at the upper left corner while x and y of the record are the
        // lower left one, so the origin has to be worked out.
        PixelToWorld(r, 0, 0, ulN, ulE);
        const double px = r.dimy / r.Width, py = r.dimx / r.Height, cs = std::cos(r.Rotation), sn = std::sin(r.Rotation);
        // The order is GDAL's: origin easting, its step per column and per row, then the same for
        // northing. With px = 4 and py = 2 the steps are about 3.876, 0.495, 0.990 and -1.938; the
        // last is negative because rows run south.
        const double expected[6] = {ulE, px * cs, py * sn, ulN, px * sn, -py * cs};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(gt[i].toDouble(), expected[i], 1e-6) << i;
        // A substring is enough because GDAL may qualify the name, as in YCbCr JPEG.
        EXPECT_TRUE(info["metadata"].toObject()["IMAGE_STRUCTURE"].toObject()["COMPRESSION"].toString().contains(
            c.compression));

        // The position, extent and rotation start at zero, so the values checked below can only
        // come from the file.
        TRas back = Record(path, 0, 0, 0, 0, 64, 48);
        ASSERT_EQ(ReadGeoTiffCorners(back), 1);
        EXPECT_NEAR(back.x, r.x, 1e-3);
        EXPECT_NEAR(back.y, r.y, 1e-3);
        // Coordinates printed to three decimals, as in the listing test below, explain the wider
        // tolerances. A length depends on two corners and gets twice the margin, and an error of
        // 0.001 across the 96 long edge turns the rotation by only about 1e-5.
        EXPECT_NEAR(back.dimx, r.dimx, 2e-3);
        EXPECT_NEAR(back.dimy, r.dimy, 2e-3);
        EXPECT_NEAR(back.Rotation, r.Rotation, 1e-4);
        EXPECT_EQ(back.Width, 64);
    }
    // Nothing of the run is left beside the rasters.
    const QStringList left = QDir(tree.path()).entryList(QDir::Files);
    for (const QString& name : left)
        EXPECT_FALSE(name.contains("$$$")) << name.toStdString();
}

TEST(GeoTiff, FailingToolLeavesTheRasterIntact)
{
    SKIP_WITHOUT_GEOTIFF_TOOLS();
    TempTree tree;
    const QString path = tree.file("scan.tif");
    ASSERT_TRUE(georeftest::MakeTiff(path, 40, 30, 1, "['COMPRESS=LZW']"));
    const QByteArray original = tree.read("scan.tif");

    // Only the first script reports failure through its exit code. The other two exit with 0 and
    // leave a file that is no TIFF or a TIFF without georeference, so SaveGeoTiff has to look at
    // the result as well as the code before it replaces the raster. The positions $5 and $6 tie
    // the scripts to the argument order SaveGeoTiff uses for geotifcp.
    const struct {
        const char* name;
        const char* script; // $5 input, $6 output
    } fakes[] = {
        {"fails after writing part", "#!/bin/sh\nhead -c 100 \"$5\" > \"$6\"\nexit 1\n"},
        {"writes garbage", "#!/bin/sh\necho garbage > \"$6\"\n"},
        {"copies without tags", "#!/bin/sh\ncp \"$5\" \"$6\"\n"},
    };
    for (const auto& fake : fakes) {
        SCOPED_TRACE(fake.name);
        const QString tool = tree.write("tools/geotifcp", fake.script);
        // The script is started as a program, so it needs the execute permission that a plainly
        // written file lacks.
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        os::SetToolFolder(tree.file("tools"));
        TRas r = Record(path, 100, 200, 30, 40, 40, 30);
        EXPECT_EQ(SaveGeoTiff(r, nullptr), 0);
        // The tool folder outlives this test, so it is reset before the checks; otherwise later
        // tests would run the fake.
        os::SetToolFolder(QString());
        EXPECT_EQ(r.FilePath, path);
        EXPECT_EQ(tree.read("scan.tif"), original);
        QStringList left = QDir(tree.path()).entryList(QDir::Files);
        // The listing does not descend into folders, so the fake under tools is not counted and
        // only leftovers beside the raster would show.
        EXPECT_EQ(left, QStringList{"scan.tif"});
    }
}

TEST(GeoTiff, ARasterHeldByTheCadIsDetachedAndAttachedAgain)
{
    SKIP_WITHOUT_GEOTIFF_TOOLS();
    TempTree tree;
    const QString path = tree.file("held.tif");
    ASSERT_TRUE(georeftest::MakeTiff(path, 16, 8, 1, "[]"));
    // The calls are recorded in order and both answer true, so the test sees the sequence without
    // a real drawing.
    struct Drawing final : TDrawingRasters {
        QStringList calls;
        bool DetachRaster(TRas&) override
        {
            calls << "detach";
            return true;
        }
        bool AttachRaster(TRas&) override
        {
            calls << "attach";
            return true;
        }
    } drawing;
    TRas r = Record(path, 100, 200, 8, 16, 16, 8);
    EXPECT_EQ(SaveGeoTiff(r, &drawing), 1);
    EXPECT_TRUE(drawing.calls.isEmpty()); // nobody holds the file
    {
        // A shared lock plays the part of the CAD holding the file. The fake DetachRaster does not
        // release it, and the save is still expected to succeed. The block ends the lock before
        // the final check.
        os::FileLock lock;
        ASSERT_TRUE(lock.Lock(path, os::FileLock::Kind::Shared));
        EXPECT_EQ(SaveGeoTiff(r, &drawing), 1);
    }
    EXPECT_EQ(drawing.calls, (QStringList{"detach", "attach"}));
}

TEST(GeoTiff, OnlyForTiffFilesAndWithTheTools)
{
    TempTree tree;
    TRas png = Record(tree.write("a.png", "not read"), 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(SaveGeoTiff(png, nullptr), 0);
    EXPECT_EQ(ReadGeoTiffCorners(png), 0);

    // With no tool on the path even a file with the right extension has to be refused, and its
    // three bytes must stay as they are.
    testsupport::EnvGuard path("PATH", std::string("/nonexistent"));
    TRas tif = Record(tree.write("a.tif", "II*"), 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(SaveGeoTiff(tif, nullptr), 0);
    EXPECT_EQ(ReadGeoTiffCorners(tif), 0);
    EXPECT_EQ(tree.read("a.tif"), "II*");
}

TEST(GeoTiff, ListgeoListing)
{
    const QString listing = "Geotiff_Information:\n   End_Of_Geotiff.\n\nCorner Coordinates:\n"
                            "Upper Left    (    1999.900,    1499.950)\n"
                            "Lower Left    (    2009.900,    1474.950)  ( 0d 0' 1.2\"E, 0d 0' 3.4\"N)\n"
                            "Upper Right   (    2049.900,    1509.950)\n"
                            "Lower Right   (    2059.900,    1484.950)\n"
                            "Center        (    2029.900,    1492.450)\n";
    // The listing gives easting before northing, so x is the second number of Lower Left. The
    // degrees after that corner must not be taken for coordinates.
    TRas r = Record("x.tif", 0, 0, 0, 0, 100, 50);
    ASSERT_TRUE(GeorefFromListgeoListing(listing, r));
    EXPECT_DOUBLE_EQ(r.x, 1474.95);
    EXPECT_DOUBLE_EQ(r.y, 2009.9);
    // The left edge runs from (2009.9, 1474.95) to (1999.9, 1499.95), a step of 10 by 25 and a
    // length of about 26.93.
    EXPECT_NEAR(r.dimx, std::hypot(10, 25), 1e-9);
    EXPECT_NEAR(r.dimy, std::hypot(50, 10), 1e-9);
    // The corners are sheared so that the choice of edge matters: the left edge gives about 0.381
    // radians, while the bottom edge with its step of 50 by 10 would give about 0.197.
    EXPECT_NEAR(r.Rotation, std::atan2(10, 25), 1e-12); // from the left edge
    EXPECT_EQ(r.Width, 100);

    TRas untouched = Record("x.tif", 1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(GeorefFromListgeoListing("Geotiff_Information:\n   End_Of_Geotiff.\n", untouched));
    // All four corner names are there, but Upper Left has one number instead of two, and one
    // incomplete corner is enough for a refusal.
    EXPECT_FALSE(GeorefFromListgeoListing("Corner Coordinates:\nUpper Left (1)\nLower Left (2, 3)\n"
                                          "Upper Right (4, 5)\nLower Right (6, 7)\n",
                                          untouched));
}

} // namespace
