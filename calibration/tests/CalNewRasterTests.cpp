// The new raster's geometry, its image allocation and saving, and the whole chain from corner images to a
// saved raster with its world file, read back by gdalinfo.
#include "calibration/CalNewRaster.h"

#include "calibration/WorldFile.h"
#include "calibration/tests/ResampleTestImages.h"
#include "calibration/tests/ToolRun.h"
#include "testdata/support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>

using namespace resampletest;

namespace {

constexpr double kPi = 3.141592653589793;

TEST(NewRasterGeometryTest, UnrotatedTakesTheHelmertBox)
{
    // Turned by 20 degrees, the 300 by 400 sheet fills a box of about 418.7 in X and 478.5 in Y,
    // which at 0.5 units a pixel makes 957 columns.
    const TRas source = Placed(5600100, 6500200, 300, 400, 20 * kPi / 180, 800, 600);
    std::array<QPointF, 8> images = CornerImagesOf(source);
    images[0] += QPointF(50, -70); // a polynomial corner outside the Helmert box does not count
    TRas work;
    NewRasterGeometry(0, 0.5, images, work);
    double minX, minY, maxX, maxY;
    RasterBounds(source, minX, minY, maxX, maxY);
    EXPECT_DOUBLE_EQ(work.x, minX);
    EXPECT_DOUBLE_EQ(work.y, minY);
    EXPECT_DOUBLE_EQ(work.dimx, maxX - minX);
    EXPECT_DOUBLE_EQ(work.dimy, maxY - minY);
    // Columns run along Y, so the width comes from the Y extent and not from dimx.
    EXPECT_EQ(work.Width, int(std::nearbyint((maxY - minY) / 0.5)));
    EXPECT_EQ(work.Rotation, 0);
}

TEST(NewRasterGeometryTest, RotatedFrameEnclosesAllEightImages)
{
    const double rotation = -25 * kPi / 180;
    // Height times pixel size gives dimx (600 * 0.5 = 300) and width times pixel size gives dimy
    // (800 * 0.5 = 400). A new frame of the same rotation must therefore reproduce the source
    // exactly.
    const TRas source = Placed(5600100, 6500200, 300, 400, rotation, 800, 600); // 0.5 units a pixel
    TRas work;
    NewRasterGeometry(rotation, 0.5, CornerImagesOf(source), work);
    SizeNewImage(work, 8, 0.5);
    EXPECT_NEAR(work.x, source.x, 1e-6);
    EXPECT_NEAR(work.y, source.y, 1e-6);
    EXPECT_NEAR(work.dimx, 300, 1e-9);
    EXPECT_NEAR(work.dimy, 400, 1e-9);
    EXPECT_EQ(work.Width, 800);
    EXPECT_EQ(work.Height, 600);

    std::array<QPointF, 8> images = CornerImagesOf(source);
    double X, Y;
    // The point lies 100 columns to the right of the raster and 40 rows above it, so 800 by 600
    // grows to 900 by 640. Growth to the right and upwards leaves the lower-left corner, and with
    // it x and y, in place.
    PixelToWorld(source, 900, -40, X, Y); // P3 beyond the upper right corner widens the frame
    images[2] = QPointF(X, Y);
    NewRasterGeometry(rotation, 0.5, images, work);
    SizeNewImage(work, 8, 0.5);
    EXPECT_EQ(work.Width, 900);
    EXPECT_EQ(work.Height, 640);
    EXPECT_NEAR(work.x, source.x, 1e-6);
}

TEST(NewRasterGeometryTest, TwentyFourBitRowsAreWidenedToFourPixels)
{
    struct Case {
        int width, bits, widened;
    };
    // Only 24-bit widths go up to the next multiple of four: 1001 becomes 1004, and 2000 stays
    // because it is one already. Widths of 1-bit and 8-bit images are kept as they are.
    for (const Case& c : {Case{1998, 24, 2000}, Case{1001, 24, 1004}, Case{2000, 24, 2000}, Case{1998, 1, 1998},
                          Case{1998, 8, 1998}}) {
        // The height goes in as 0, so the 400 expected below can only come from dimx: 100 / 0.25.
        TRas work = Placed(0, 0, 100, c.width * 0.25, 0, c.width, 0);
        SizeNewImage(work, c.bits, 0.25);
        EXPECT_EQ(work.Width, c.widened) << c.width << " " << c.bits;
        // The Y extent has to grow with the added columns, or the pixel size would drift: 1998
        // columns cover 499.5 units, the widened 2000 cover 500.
        EXPECT_DOUBLE_EQ(work.dimy, c.widened * 0.25);
        EXPECT_EQ(work.Height, 400);
    }
}

TEST(NewRasterGeometryTest, CountsBeyondThirtyTwoBitsAreRefused)
{
    const TRas source = Placed(5600100, 6500200, 300, 400, 0, 800, 600);
    struct Case {
        const char* name;
        double rotation, pixelSize;
        bool fits;
    };
    // The limit is 2147483647, the largest 32-bit signed count. The source is 400 units wide, so a
    // pixel of 1e-7 asks for 4e9 columns, and one of 1e-320 makes the division overflow to
    // infinity.
    const Case cases[] = {
        {"unrotated, fine pixels", 0, 1e-5, true},     // 4e7 columns
        {"unrotated, width overflows", 0, 1e-7, false}, // 4e9 columns
        {"rotated, the 1000-unit frame overflows", 0.3, 1e-7, false},
        {"unrotated, a tiny pixel gives infinity", 0, 1e-320, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRas work;
        // Either step may refuse. The && keeps SizeNewImage from working on a frame that
        // NewRasterGeometry has already turned down.
        const bool sized = NewRasterGeometry(c.rotation, c.pixelSize, CornerImagesOf(source), work)
                           && SizeNewImage(work, 24, c.pixelSize);
        EXPECT_EQ(sized, c.fits);
        if (sized) {
            EXPECT_GT(work.Width, 0);
        }
    }

    // A width near the top of the range cannot be widened to four pixels.
    TRas wide = Placed(0, 0, 1, 2147483646 * 1.0, 0, 2147483646, 1);
    // The next multiple of four after 2147483646 is 2147483648, one more than an int can hold.
    EXPECT_FALSE(SizeNewImage(wide, 24, 1));
    // The height alone may overflow.
    TRas tall = Placed(0, 0, 1e12, 10, 0, 10, 1);
    // Ten columns of 8 bits need no widening, so the refusal can only come from the 1e12 rows.
    EXPECT_FALSE(SizeNewImage(tall, 8, 1));
}

TEST(NewRasterImageTest, AllocationReleasesMemoryStepByStep)
{
    const Bitmap source(10, 10, 1);
    struct Case {
        int failures;
        bool allocated;
        int destinationReleases, allReleases;
    };
    // Each failed attempt frees more before the next one: first the destination, then everything,
    // and after a third failure a null image comes back. With two failures both releases run once
    // and the third attempt succeeds.
    for (const Case& c : {Case{0, true, 0, 0}, Case{1, true, 1, 0}, Case{2, true, 1, 1}, Case{3, false, 1, 1}}) {
        int calls = 0, destination = 0, all = 0;
        // The allocator is shared by the whole program. It is put back before the checks, so that
        // later tests allocate real images again and the lambda does not outlive the locals it
        // refers to.
        const TImageAllocator saved = ImageAllocator();
        ImageAllocator() = [&](int w, int h, int bits) { return ++calls <= c.failures ? Bitmap() : Bitmap(w, h, bits); };
        const Bitmap image = AllocateNewImage(30, 20, source, {[&] { ++destination; }, [&] { ++all; }});
        ImageAllocator() = saved;
        SCOPED_TRACE(c.failures);
        EXPECT_EQ(!image.IsNull(), c.allocated);
        EXPECT_EQ(destination, c.destinationReleases);
        EXPECT_EQ(all, c.allReleases);
        if (c.allocated) {
            EXPECT_EQ(image.Width(), 30);
            // Bit depth and palette are taken from the source bitmap; only the size is passed in.
            EXPECT_EQ(image.Bits(), 1);
            EXPECT_EQ(image.PaletteColor(1), source.PaletteColor(1));
        }
    }
}

TEST(NewRasterImageTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
    testsupport::TempTree tree;
    const QString old = tree.write("map.xyz", "the only copy");
    int sourceReleases = 0, allReleases = 0;
    const Bitmap image(8, 8, 1);
    // A result other than 0 means failure. By then both release callbacks have run, once each, and
    // the existing file must still hold its old bytes.
    EXPECT_NE(SaveNewImage(image, old, {}, [&] { ++sourceReleases; }, [&] { ++allReleases; }), 0);
    EXPECT_EQ(tree.read("map.xyz"), QByteArray("the only copy"));
    EXPECT_EQ(sourceReleases, 1);
    EXPECT_EQ(allReleases, 1);

    const QString tif = tree.write("map.tif", "old raster");
    EXPECT_EQ(SaveNewImage(image, tif, {300, 300, 1, -1}, {}, {}), 0);
    EXPECT_NE(tree.read("map.tif"), QByteArray("old raster"));
}

TEST(NewRasterImageTest, AWorldFileBesideTheTargetIsReplacedWithTheRaster)
{
    const TRas placement = Placed(5600100, 6500200, 4, 8, 0, 8, 8);
    // Built with CRLF after every line, the last included, because the file is compared byte for
    // byte below.
    const QByteArray newWorld = (WorldFileLines(placement).join("\r\n") + "\r\n").toUtf8();
    const struct {
        const char* name;
        const char* world; // the world file there before, or none
        bool nullImage;    // the converter fails
        bool saved;
    } cases[] = {
        {"a stale world file", "map.tfw", false, true},
        {"one of upper-case extension", "map.TFW", false, true},
        {"no world file", nullptr, false, true},
        {"a failed save", "map.tfw", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempTree tree;
        const QString tif = tree.write("map.tif", "old raster");
        if (c.world)
            tree.write(c.world, "1\r\n0\r\n0\r\n-1\r\n100\r\n200\r\n");
        // A null bitmap makes the save fail, and then both the raster and its world file must keep
        // their old content.
        const Bitmap image = c.nullImage ? Bitmap() : Bitmap(8, 8, 1);
        const int result = SaveNewImageWithWorldFile(image, tif, {300, 300, 1, -1}, placement, {}, {});
        EXPECT_EQ(result == 0, c.saved) << result;
        EXPECT_EQ(tree.read("map.tif") != QByteArray("old raster"), c.saved);
        QStringList expected{"map.tif"};
        if (c.world) {
            expected << c.world;
            EXPECT_EQ(tree.read(c.world) == newWorld, c.saved);
        }
        expected.sort();
        // Hidden files are listed too, so that a leftover temporary file with a leading dot would
        // be noticed. Both lists are sorted because only the set of names matters.
        QStringList left = QDir(tree.path()).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        EXPECT_EQ(left, expected)
            << "no temporary file left, no world file added";
        if (c.saved && c.world) {
            TRas back;
            back.FilePath = tif;
            // A world file holds no raster size, so the size is set by hand before reading.
            back.Width = back.Height = 8;
            ASSERT_EQ(ReadWorldFile(back), 1);
            EXPECT_NEAR(back.x, placement.x, 1e-6);
            EXPECT_NEAR(back.y, placement.y, 1e-6);
        }
    }
}

// Corner images -> new raster -> fit -> resampling -> saved raster and world file -> gdalinfo.
TEST(NewRasterChainTest, GdalinfoReadsTheExpectedCorners)
{
    SKIP_WITHOUT_TOOL("gdalinfo");
    testsupport::TempTree tree;
    const int srcW = 400, srcH = 300;
    const Bitmap source = PositionCoded(srcW, srcH);
    // The scan lies turned by 12 degrees at half a unit a pixel; control points are its pixels' places.
    const TRas scan = Placed(5600100, 6500200, srcH * 0.5, srcW * 0.5, 12 * kPi / 180, srcW, srcH);
    // The new raster is tried north-up, turned like the scan, and turned against it.
    for (double rotation : {0.0, 12 * kPi / 180, -30 * kPi / 180}) {
        SCOPED_TRACE(rotation);
        TRas work;
        NewRasterGeometry(rotation, 0.5, CornerImagesOf(scan), work);
        SizeNewImage(work, 24, 0.5);
        TFitPointArray points{};
        int count = 0;
        for (double c : {20.0, 150.0, 260.0, 380.0})
            for (double r : {15.0, 140.0, 285.0}) {
                double X, Y, nc, nr;
                PixelToWorld(scan, c, r, X, Y);
                WorldToPixel(work, X, Y, nc, nr);
                // Points are stored from index 1, so slot 0 stays unused. The new raster's pixel
                // comes first and the source pixel second, because resampling has to find the
                // source place for a given new pixel.
                points[static_cast<size_t>(++count)] = TFitPoint{nc, nr, c, r, 0, 0};
            }
        TResampleParams params;
        ASSERT_TRUE(FitNewToSource(2, 1.0, points, count, params));
        Bitmap image = AllocateNewImage(work.Width, work.Height, source, {});
        ASSERT_EQ(RunResampling(source, image, params, {}, std::atomic<bool>{false}), TResampleResult::Done);
        // The rotation goes into the name to give each pass its own file: 12, 32 and -40 follow
        // "new". FilePath must be set before SaveWorldFile, which is given nothing but the record.
        work.FilePath = tree.file(QStringLiteral("new%1.tif").arg(count + int(rotation * 100)));
        ASSERT_EQ(SaveNewImage(image, work.FilePath, {300, 300, 1, -1}, {}, {}), 0);
        ASSERT_EQ(SaveWorldFile(work), 1);

        const QJsonObject info = QJsonDocument::fromJson(RunTool("gdalinfo", {"-json", work.FilePath})).object();
        const QJsonObject corners = info["cornerCoordinates"].toObject();
        std::array<double, 4> Xs, Ys; // lower-left, upper-left, upper-right, lower-right
        RasterCorners(work, Xs, Ys);
        const struct {
            const char* name;
            int k;
        } names[] = {{"lowerLeft", 0}, {"upperLeft", 1}, {"upperRight", 2}, {"lowerRight", 3}};
        if (rotation == 0) { // gdalinfo's corner coordinates (3 decimals) are those of the unrotated grid
            for (const auto& n : names) {
                const QJsonArray p = corners[n.name].toArray();
                // The first coordinate from gdalinfo is the easting, which is Y here, so the axes
                // are compared crosswise.
                EXPECT_NEAR(p[0].toDouble(), Ys[size_t(n.k)], 1e-3) << n.name;
                EXPECT_NEAR(p[1].toDouble(), Xs[size_t(n.k)], 1e-3) << n.name;
            }
        }
        const QJsonArray gt = info["geoTransform"].toArray();
        ASSERT_EQ(gt.size(), 6);
        for (const auto& n : names) { // every corner through the geotransform
            // Geotransform rows count downwards from the upper edge, so the upper corners take row
            // 0 and the lower ones the full height.
            const double col = (n.k >= 2) ? work.Width : 0, row = (n.k == 1 || n.k == 2) ? 0 : work.Height;
            const double e = gt[0].toDouble() + col * gt[1].toDouble() + row * gt[2].toDouble();
            const double nn = gt[3].toDouble() + col * gt[4].toDouble() + row * gt[5].toDouble();
            EXPECT_NEAR(e, Ys[size_t(n.k)], 1e-4) << n.name;
            EXPECT_NEAR(nn, Xs[size_t(n.k)], 1e-4) << n.name;
        }
        // The new pixel at a control point's place took that source pixel.
        int c, r;
        // Point 5 is source column 150, row 140: three points come from column 20, and this is the
        // second of column 150. Rounding to a whole new pixel shifts the place slightly, hence the
        // tolerance of one pixel.
        DecodePosition(image, srcW, int(std::nearbyint(points[5].RasterX)), int(std::nearbyint(points[5].RasterY)), c, r);
        EXPECT_NEAR(c, points[5].MapX, 1.0);
        EXPECT_NEAR(r, points[5].MapY, 1.0);
    }
}

} // namespace
