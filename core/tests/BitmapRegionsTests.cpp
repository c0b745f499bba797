// Polygon areas (fill and inversion) and rectangles of the raster editing.
#include "core/Bitmap.h"
#include "testdata/support/TestSupport.h"

#include <FreeImage.h>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels whose value is not 0.
Pixels SetPixels(const Bitmap& b)
{
    // An ordered set makes the comparison independent of the order in which pixels are visited.
    Pixels set;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != 0)
                set.insert({x, y});
    return set;
}

Pixels Block(int x0, int y0, int x1, int y1)
{
    // Both corners are included: Block(1, 1, 4, 3) holds 4 * 3 = 12 pixels.
    Pixels set;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            set.insert({x, y});
    return set;
}

struct AreaCase {
    const char* name;
    std::vector<QPoint> polygon;
    // Serves the fill and the inversion alike: both must cover the same pixels.
    Pixels expected;
};

TEST(BitmapRegions, AreaIsOutlineAndInside)
{
    // A 45 degree line passes exactly through five pixels, (2,1) to (6,5), so the expectation does
    // not depend on how a line is rounded.
    Pixels diagonal;
    for (int i = 0; i <= 4; ++i)
        diagonal.insert({2 + i, 1 + i});
    // Points name pixels, and the outline belongs to the area even when it has no inside, as with
    // one or two points. The huge rectangle has sides of 200000000, whose product of 4e16 does not
    // fit in 32 bits, yet the result must be just the whole 10 by 8 bitmap.
    const AreaCase cases[] = {
        // The centre rule alone would leave out the right column and the bottom row.
        {"axis rectangle", {{1, 1}, {1, 3}, {4, 3}, {4, 1}}, Block(1, 1, 4, 3)},
        {"one point", {{5, 5}}, Block(5, 5, 5, 5)},
        {"two points", {{2, 1}, {6, 5}}, diagonal},
        {"outside", {{-9, -9}, {-9, -3}, {-3, -3}}, {}},
        {"larger than the bitmap", {{-100000000, -100000000}, {-100000000, 100000000}, {100000000, 100000000}, {100000000, -100000000}},
         Block(0, 0, 9, 7)},
        {"clipped at an edge", {{7, 2}, {7, 4}, {20, 4}, {20, 2}}, Block(7, 2, 9, 4)},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap filled(10, 8, 8);
        filled.FillPolygonArea(c.polygon, 7);
        EXPECT_EQ(SetPixels(filled), c.expected);
        // Starts out all 0, so the pixels that read non-zero afterwards are those inverted an odd
        // number of times; one touched twice would be missing.
        Bitmap inverted(10, 8, 1);
        inverted.InvertPolygon(c.polygon);
        EXPECT_EQ(SetPixels(inverted), c.expected);
    }
}

// A concave polygon whose edges cross rows many times, on every depth: the inversion changes each pixel of
// the filled area exactly once (a second inversion gives the bitmap back), and nothing else.
TEST(BitmapRegions, InversionTouchesEachPixelOnce)
{
    const std::vector<QPoint> star = {{3, 1}, {12, 30}, {20, 2}, {28, 30}, {37, 1}, {30, 18}, {38, 36}, {2, 36}, {10, 18}};
    Bitmap reference(41, 39, 8);
    reference.FillPolygonArea(star, 1);
    const Pixels area = SetPixels(reference);
    // Guards the loop below against passing on a nearly empty area; the bitmap has 41 * 39 = 1599
    // pixels.
    ASSERT_GT(area.size(), 600u);
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        Bitmap b(41, 39, bits);
        // A pattern, so that a pixel inverted twice or missed shows.
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                b.SetPixel(x, y, (x * 7 + y * 3) % 2);
        // Has to be a copy of its own, taken before the inversion, or the comparison would see no
        // change.
        const Bitmap before = b.Clone();
        b.InvertPolygon(star);
        int changed = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const bool inside = area.count({x, y}) > 0;
                // Asks only whether the value changed, not what it became, so one check serves
                // every depth.
                const bool differs = b.Pixel(x, y) != before.Pixel(x, y);
                EXPECT_EQ(differs, inside) << x << "," << y;
                changed += differs;
            }
        EXPECT_EQ(changed, int(area.size()));
        // Inverting is its own inverse, so the second call must bring back the original pattern.
        b.InvertPolygon(star);
        EXPECT_EQ(SetPixels(b), SetPixels(before));
    }
}

TEST(BitmapRegions, RectanglesAreClippedAndFragmentsKeepTheColourTable)
{
    Bitmap b(20, 10, 8);
    b.SetPaletteColor(3, qRgb(200, 10, 30));
    b.SetPixel(18, 9, 3);
    b.SetDotsPerMeter(11811, 11811);
    // A QRect made from two points includes both, so columns 15 to 19 and rows 5 to 9 are what a
    // 20 by 10 bitmap leaves.
    EXPECT_EQ(b.Clipped(QRect(QPoint(15, 5), QPoint(400, 900))), QRect(QPoint(15, 5), QPoint(19, 9)));
    EXPECT_TRUE(b.Clipped(QRect(30, 0, 5, 5)).isEmpty());
    // The bounds include the extreme points: columns -2 to 7 are 10 pixels wide. They are not cut
    // to any bitmap, so negative values remain.
    EXPECT_EQ(PolygonPixelBounds({{5, 9}, {-2, 3}, {7, 1}}), QRect(QPoint(-2, 1), QPoint(7, 9)));

    const Bitmap fragment = b.CopyRect(QRect(QPoint(15, 5), QPoint(1000000, 1000000)));
    ASSERT_FALSE(fragment.IsNull());
    EXPECT_EQ(fragment.Width(), 5);
    EXPECT_EQ(fragment.Height(), 5);
    // The pixel set at (18,9) moves by the fragment's corner (15,5) to (3,4).
    EXPECT_EQ(fragment.Pixel(3, 4), 3u);
    EXPECT_EQ(fragment.PaletteColor(3), qRgb(200, 10, 30));
    EXPECT_EQ(fragment.DotsPerMeterX(), 11811u);
    // A rectangle wholly outside yields a null bitmap, not an empty one of some size.
    EXPECT_TRUE(b.CopyRect(QRect(-10, -10, 5, 5)).IsNull());
}

// The polygon burnt by gdal_rasterize, which takes the pixels whose centres lie inside, agrees with the
// area everywhere farther than one pixel from the outline.
TEST(BitmapRegions, AreaAgreesWithGdalRasterize)
{
    SKIP_WITHOUT_TOOL("gdal_rasterize");
    const int w = 120, h = 90;
    const std::vector<QPoint> polygon = {{5, 4}, {60, 80}, {70, 20}, {115, 85}, {110, 3}, {40, 40}};
    testsupport::TempTree tree;
    // Pixel centre (x, y) lies at (x + 0.5, h - y - 0.5) in the burnt raster's coordinates.
    QString ring;
    // Runs one step past the last point, where the remainder returns to point 0: a GeoJSON ring
    // must end on its first position.
    for (size_t i = 0; i <= polygon.size(); ++i) {
        const QPoint p = polygon[i % polygon.size()];
        // Rows count downwards in the bitmap but y grows upwards in the raster. With h = 90, pixel
        // (5,4) becomes (5.5, 85.5).
        ring += QStringLiteral("%1[%2,%3]").arg(i ? QStringLiteral(",") : QString()).arg(p.x() + 0.5).arg(h - p.y() - 0.5);
    }
    const QString json = tree.write(QStringLiteral("area.geojson"),
                                    (QStringLiteral("{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                                                    "\"properties\":{},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[") +
                                     ring + QStringLiteral("]]}}]}"))
                                        .toUtf8());
    const QString tif = tree.file(QStringLiteral("burnt.tif"));
    QProcess gdal;
    // The extent given by -te equals the size given by -ts, so one raster pixel is one unit and
    // the centres computed above fall on whole pixels.
    gdal.start(QStringLiteral("gdal_rasterize"),
               {QStringLiteral("-q"), QStringLiteral("-burn"), QStringLiteral("1"), QStringLiteral("-ot"), QStringLiteral("Byte"),
                QStringLiteral("-ts"), QString::number(w), QString::number(h), QStringLiteral("-te"), QStringLiteral("0"),
                QStringLiteral("0"), QString::number(w), QString::number(h), json, tif});
    // Also false when the program did not start, so the exit code is read only after a real run.
    ASSERT_TRUE(gdal.waitForFinished(60000));
    ASSERT_EQ(gdal.exitCode(), 0) << gdal.readAllStandardError().toStdString();
    Bitmap burnt = Bitmap::FromLoadedDib(FreeImage_Load(FIF_TIFF, tif.toLocal8Bit().constData(), 0));
    ASSERT_FALSE(burnt.IsNull());

    Bitmap filled(w, h, 8), inverted(w, h, 1);
    filled.FillPolygonArea(polygon, 1);
    inverted.InvertPolygon(polygon);
    const auto nearOutline = [&](int x, int y) {
        for (size_t i = 0; i < polygon.size(); ++i) {
            const QPointF a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            const QPointF d = b - a, p = QPointF(x, y) - a;
            // Clamping keeps the foot on the edge itself rather than on its endless line: for an
            // edge from (0,0) to (4,0) and the point (6,0), 1.5 becomes 1 and the distance is 2.
            // The divisor is not zero because neighbouring points of this polygon differ.
            const double t = std::clamp(QPointF::dotProduct(p, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
            const QPointF foot = a + t * d;
            if (std::hypot(x - foot.x(), y - foot.y()) <= 1.0)
                return true;
        }
        return false;
    };
    int compared = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Near the outline the two rules may differ, since the area takes in outline pixels
            // whatever their centres do, so these pixels are not compared.
            if (nearOutline(x, y))
                continue;
            ++compared;
            const bool in = burnt.Pixel(x, y) != 0;
            ASSERT_EQ(filled.Pixel(x, y) != 0, in) << x << "," << y;
            ASSERT_EQ(inverted.Pixel(x, y) != 0, in) << x << "," << y;
        }
    // Shows that the skipping left enough to judge: more than 5400 of the 10800 pixels must have
    // been compared.
    EXPECT_GT(compared, w * h / 2);
}

} // namespace
