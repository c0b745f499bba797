/*
 * Checks the text files that carry a raster's placement beside its image: writing a TAF file,
 * declining to write one, and reading a geo file. Each test builds records whose paths lie in its
 * own temporary tree, calls the save or read function, and compares the answer, 1 or 0, with the
 * file text or the record's fields. A record's x is the northing and y the easting, so the two
 * swap between record and file.
 */
#include "calibration/GeoFile.h"
#include "calibration/TafFile.h"
#include "calibration/WorldFile.h"

#include "calibration/tests/GeorefTestSupport.h"
#include "testdata/support/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using georeftest::Record;
using testsupport::TempTree;

TEST(TafFile, GoldenFile)
{
    TempTree tree;
    const TRas r = Record(tree.file("sheet.tif"), 5537600.25, 6696100.5, 500, 1000, 2000, 1000);
    ASSERT_EQ(SaveTafFile(r), 1);
    // The record's x, 5537600.25, comes out as YInsertionPoint and its y as XInsertionPoint. The
    // resolutions agree because 500 over 1000 rows and 1000 over 2000 columns both give 0.5 per
    // pixel.
    EXPECT_EQ(tree.read("sheet.TAF"), QByteArray("[RasterDrawingParams]\r\n"
                                                "Color=8\r\n"
                                                "Orientation=1\r\n"
                                                "XInsertionPoint=6696100.500000\r\n"
                                                "YInsertionPoint=5537600.250000\r\n"
                                                "XScale=1000.000000\r\n"
                                                "YScale=1000.000000\r\n"
                                                "XResolution=50.800000\r\n"
                                                "YResolution=50.800000\r\n"
                                                "Length=1000\r\n"
                                                "Width=2000\r\n"
                                                "Units=7\r\n"
                                                "Comment=\r\n"
                                                "GeoMapping=\r\n"));
}

TEST(TafFile, NoFileForARotatedRaster)
{
    TempTree tree;
    // 0.0001 rad moves the far edge of 2000 pixels by 0.2 pixel; 0.00004 rad by 0.08.
    EXPECT_EQ(SaveTafFile(Record(tree.file("r.tif"), 0, 0, 1, 2, 2000, 1000, 0.0001)), 0);
    EXPECT_FALSE(QFileInfo::exists(tree.file("r.TAF")));
    const TRas nearlyStraight = Record(tree.file("s.tif"), -0.0000001, 0, 1, 2, 2000, 1000, 0.00004);
    EXPECT_EQ(SaveTafFile(nearlyStraight), 1);
    // An x of -0.0000001 rounds to zero at six decimals, and the text must not keep its minus
    // sign.
    EXPECT_TRUE(tree.read("s.TAF").contains("\r\nYInsertionPoint=0.000000\r\n"));
}

TEST(SideFiles, NoFilesForARecordWithoutGeometry)
{
    TempTree tree;
    TRas empty = Record(tree.file("e.tif"), 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(SaveTafFile(empty), 0);
    EXPECT_EQ(SaveWorldFile(empty), 0);
    EXPECT_FALSE(QFileInfo::exists(tree.file("e.TAF")));
    EXPECT_FALSE(QFileInfo::exists(tree.file("e.tfw")));
}

TEST(GeoFile, Reading)
{
    const QByteArray head = "header 1\r\nheader 2\r\nheader 3\r\nheader 4\r\n";
    const struct {
        const char* name;
        QByteArray text;
        int answer;
        double x, y, dimx, dimy, rotation;
    } cases[] = {
        {"unrotated", head + "2000 1000 rest\r\n2000 1500\r\nline 7\r\n3000 1000\r\n", 1, 1000, 2000, 500, 1000, 0},
        {"rotated", head + "10 20\r\n7 24\r\nx\r\n18 26\r\n", 1, 20, 10, 5, 10, std::atan2(6, 8)},
        {"northing 0", head + "2000 0\r\n2000 500\r\nline 7\r\n3000 0\r\n", 0, 0, 2000, 500, 1000, 0},
        {"cut short", head + "2000 1000\r\n2000 1500\r\nline 7\r\n3000", 1, 1000, 2000, 500, std::sqrt(2e6), std::atan2(-1000, 1000)},
    };
    TempTree tree;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree.write("m.geo", c.text);
        TRas r = Record(tree.file("m.tif"), 9, 9, 9, 9, 5, 5, 9);
        EXPECT_EQ(ReadGeoFile(r), c.answer);
        EXPECT_DOUBLE_EQ(r.x, c.x);
        EXPECT_DOUBLE_EQ(r.y, c.y);
        EXPECT_DOUBLE_EQ(r.dimx, c.dimx);
        EXPECT_NEAR(r.dimy, c.dimy, 1e-9);
        EXPECT_NEAR(r.Rotation, c.rotation, 1e-12);
    }

    tree.write("m.geo", head + "2000 1000\r\n2000,5 1500\r\nline 7\r\n3000 1000\r\n");
    TRas r = Record(tree.file("m.tif"), 9, 9, 9, 9, 5, 5, 9);
    // A decimal comma makes the number unreadable, and then the record keeps its nines, unlike the
    // northing 0 case.
    EXPECT_EQ(ReadGeoFile(r), 0);
    EXPECT_EQ(r.x, 9);
    EXPECT_EQ(r.dimx, 9);

    TRas upper = Record(tree.file("UP.tif"), 0, 0, 0, 0, 5, 5);
    tree.write("UP.GEO", head + "2000 1000\r\n2000 1500\r\nline 7\r\n3000 1000\r\n");
    EXPECT_EQ(ReadGeoFile(upper), 1);
    TRas missing = Record(tree.file("none.tif"), 0, 0, 0, 0, 5, 5);
    EXPECT_EQ(ReadGeoFile(missing), 0);
}

} // namespace
