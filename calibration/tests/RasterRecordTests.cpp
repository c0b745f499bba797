/*
 * Checks how a raster record maps between world and pixel positions, when two placements count as
 * the same, and how records are copied and freed. In an unrotated record X grows upwards and Y to
 * the right: dimx covers the Height rows, dimy the Width columns, and row 0 lies at the largest X.
 * The records are small enough for the expected numbers to be worked out by hand. The CAD link
 * changes what SameGeoref accepts and outlives the call that sets it, so the test that sets it
 * clears it again.
 */
#include "calibration/RasCadLink.h"
#include "calibration/RasterRecord.h"
#include "calibration/tests/GeorefTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TRas Record(double x, double y, double dimx, double dimy, int width, int height, double rotation = 0)
{
    return georeftest::Record(QString(), x, y, dimx, dimy, width, height, rotation);
}

struct NamedRecord {
    const char* name;
    TRas ras;
};

std::vector<NamedRecord> Records()
{
    // Filled by push_back because an initializer list copies its elements, and a record that owns
    // its images through std::unique_ptr has no implicit copy.
    std::vector<NamedRecord> v;
    v.push_back({"unrotated", Record(1000, 2000, 500, 1000, 1000, 500)});
    v.push_back({"non-square pixels", Record(5537600, 6696100, 500, 2000, 1000, 500)});
    v.push_back({"rotated 30 degrees", Record(-20, 70, 300, 800, 400, 200, std::numbers::pi / 6)});
    v.push_back({"rotated -100 degrees", Record(5000, 100, 120, 90, 37, 61, -100 * std::numbers::pi / 180)});
    return v;
}

TEST(RasterGeometry, CornersAndPixelsAgree)
{
    for (const auto& [name, r] : Records()) {
        SCOPED_TRACE(name);
        std::array<double, 4> xs, ys;
        RasterCorners(r, xs, ys);
        // The order is that of RasterCorners: bottom left, top left, top right, bottom right. The
        // first is the insertion point, which therefore lies at row Height and not at row 0.
        const double pixels[4][2] = {{0, double(r.Height)}, {0, 0}, {double(r.Width), 0}, {double(r.Width), double(r.Height)}};
        for (int i = 0; i < 4; ++i) {
            double X = 0, Y = 0;
            PixelToWorld(r, pixels[i][0], pixels[i][1], X, Y);
            EXPECT_NEAR(X, xs[i], 1e-6);
            EXPECT_NEAR(Y, ys[i], 1e-6);
        }
        EXPECT_DOUBLE_EQ(xs[0], r.x);
        EXPECT_DOUBLE_EQ(ys[0], r.y);
        // The far corner lies at the diagonal's length from the insertion point.
        EXPECT_NEAR(std::hypot(xs[2] - r.x, ys[2] - r.y), std::hypot(r.dimx, r.dimy), 1e-6);
        for (double col : {0.0, 0.5, 13.25, double(r.Width)}) {
            for (double row : {0.0, 7.75, double(r.Height)}) {
                double X = 0, Y = 0, c = 0, w = 0;
                PixelToWorld(r, col, row, X, Y);
                WorldToPixel(r, X, Y, c, w);
                EXPECT_NEAR(c, col, 1e-6);
                EXPECT_NEAR(w, row, 1e-6);
            }
        }
    }
}

TEST(RasterGeometry, WholePixelsRoundHalvesToEven)
{
    const TRas r = Record(1000, 2000, 500, 1000, 1000, 500); // pixel 1 x 1
    // The int results select the overload that rounds to whole pixels; the double one keeps the
    // fraction.
    int col = 0, row = 0;
    // X 1489.5 lies 10.5 below the top edge at 1500 and goes to row 10; Y lies 2.5 from the left
    // edge and goes to column 2. The next pair, 11.5 and 3.5, goes up to 12 and 4.
    WorldToPixel(r, 1000 + 500 - 10.5, 2000 + 2.5, col, row);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 10);
    WorldToPixel(r, 1000 + 500 - 11.5, 2000 + 3.5, col, row);
    EXPECT_EQ(col, 4);
    EXPECT_EQ(row, 12);
}

TEST(RasterGeometry, BoundsOfTheCorners)
{
    double minX, minY, maxX, maxY;
    RasterBounds(Record(1000, 2000, 500, 1000, 1000, 500), minX, minY, maxX, maxY);
    EXPECT_EQ(std::vector<double>({minX, minY, maxX, maxY}), std::vector<double>({1000, 2000, 1500, 3000}));
    // A quarter turn: the raster's right axis points north.
    RasterBounds(Record(0, 0, 10, 20, 20, 10, std::numbers::pi / 2), minX, minY, maxX, maxY);
    // dimy, 20, now runs along X, and dimx, 10, runs towards negative Y, so the insertion point is
    // the corner with the smallest X and the largest Y.
    EXPECT_NEAR(minX, 0, 1e-9);
    EXPECT_NEAR(maxX, 20, 1e-9);
    EXPECT_NEAR(minY, -10, 1e-9);
    EXPECT_NEAR(maxY, 0, 1e-9);
}

TEST(RasterGeometry, RotationSignificance)
{
    // Over 2000 columns 0.0001 radians move the far end by 0.2 pixel and 0.00004 by 0.08, on
    // either side of the tolerance of 0.1. With a tolerance of 0 only an exact zero is
    // insignificant.
    struct {
        double rotation, tolerance;
        bool significant;
    } cases[] = {{0.0001, 0.1, true}, {0.00004, 0.1, false}, {0, 0, false}, {1e-12, 0, true}, {-0.0001, 0.1, true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsRotationSignificant(Record(0, 0, 1, 2, 2000, 1000, c.rotation), c.tolerance), c.significant)
            << c.rotation << " " << c.tolerance;
}

TEST(RasterGeometry, SameGeoref)
{
    const TRas a = Record(1000, 2000, 1000, 2000, 2000, 1000); // 1 x 1 pixels
    const auto changed = [&](auto change) {
        TRas b = Record(a.x, a.y, a.dimx, a.dimy, a.Width, a.Height, a.Rotation);
        change(b);
        return b;
    };
    struct {
        const char* name;
        TRas b;
        bool same;
    } cases[] = {
        {"identical", changed([](TRas&) {}), true},
        {"corner within 1e-6", changed([](TRas& b) { b.x += 5e-7; }), true},
        {"corner moved", changed([](TRas& b) { b.y += 2e-6; }), false},
        {"extent within 0.1 pixel", changed([](TRas& b) { b.dimx += 0.09; }), true},
        // Rescaled: the far edge moves by 50 pixels although the pixel size changes by only 0.05.
        {"rescaled along x", changed([](TRas& b) { b.dimx *= 1.05; }), false},
        {"rescaled along y", changed([](TRas& b) { b.dimy += 150; }), false},
        {"other pixel count", changed([](TRas& b) { b.Width = 1999; }), false},
        {"rotation a full turn away", changed([](TRas& b) { b.Rotation = 2 * std::numbers::pi; }), true},
        {"rotation just below zero", changed([](TRas& b) { b.Rotation = -1e-9; }), false},
        {"shear", changed([](TRas& b) { b.Afinity = 0.001; }), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameGeoref(a, c.b), c.same) << c.name;

    // The sum 2 pi + 0.05 is rounded more coarsely than 0.05 itself, so taking the turn off does
    // not give 0.05 back bit for bit; the two must still match.
    TRas r1 = Record(0, 0, 10, 10, 100, 100, 0.05), r2 = Record(0, 0, 10, 10, 100, 100, 2 * std::numbers::pi + 0.05);
    EXPECT_TRUE(SameGeoref(r1, r2));
}

TEST(RasterGeometry, PixelCountsMayDifferOnACadThatComparesPlacements)
{
    const TRas a = Record(0, 0, 100, 100, 100, 100), b = Record(0, 0, 100, 100, 200, 200);
    EXPECT_FALSE(SameGeoref(a, b));
    SetRasCadLink({[] { return true; }});
    EXPECT_TRUE(SameGeoref(a, b));
    // Without this the tests that run later would also accept differing pixel counts.
    SetRasCadLink({});
    EXPECT_FALSE(SameGeoref(a, b));
}

TEST(RasterRecord, CopyGeorefCopiesThePlacementOnly)
{
    TRas source = Record(1, 2, 3, 4, 5, 6, 7);
    source.Afinity = 8;
    source.FilePath = "a.tif";
    source.id = 9;
    TRas dest;
    dest.FilePath = "b.tif";
    CopyGeoref(source, dest);
    EXPECT_TRUE(SameGeoref(source, dest));
    EXPECT_EQ(dest.Afinity, 8);
    EXPECT_EQ(dest.FilePath, "b.tif");
    EXPECT_EQ(dest.id, 0);
}

TEST(RasterRecord, FreeRasAndFreeRasList)
{
    PRas none = nullptr;
    FreeRas(none);
    EXPECT_EQ(none, nullptr);

    PRas ras = new TRas;
    ras->Image0 = std::make_unique<Bitmap>(4, 4, 8);
    ras->Image1 = std::make_unique<Bitmap>(2, 2, 1);
    FreeRas(ras);
    EXPECT_EQ(ras, nullptr);

    // The null entry must be passed over, and the list itself is deleted along with its records.
    auto* list = new QList<PRas>{new TRas, new TRas, nullptr, new TRas};
    list->front()->Image0 = std::make_unique<Bitmap>(3, 3, 24);
    FreeRasList(list);
    EXPECT_EQ(list, nullptr);
}

} // namespace
