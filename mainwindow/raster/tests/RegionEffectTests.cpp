// The pixel effects on whole bitmaps, rectangles and polygons, at the depths rasters come in.
#include "mainwindow/raster/RegionEffect.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A bitmap with a pattern, so that any changed pixel shows (8-bit: a palette of distinct colours).
Bitmap Patterned(int bits, int w = 40, int h = 30)
{
    Bitmap b(w, h, bits);
    if (bits == 8)
        for (int i = 0; i < 256; ++i)
            b.SetPaletteColor(i, qRgb(i, 255 - i, (i * 7) & 255));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, bits == 1 ? uint32_t((x + y) % 3 == 0) : bits == 8 ? uint32_t(x * 5 + y) : uint32_t(x * 0x010203 + y * 0x30201));
    return b;
}

// The pixels that differ between two bitmaps of one size.
std::vector<QPoint> Changed(const Bitmap& a, const Bitmap& b)
{
    std::vector<QPoint> out;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y))
                out.push_back({x, y});
    return out;
}

const std::vector<QPoint> kTriangle = {{5, 5}, {30, 8}, {12, 25}};

struct EffectCase {
    const char* name;
    int effect;
    RegionKind kind;
};

// Every effect on every area kind and depth changes pixels only inside its area, and inversion and
// fill change exactly their area.
TEST(RegionEffect, ChangesOnlyItsArea)
{
    const EffectCase cases[] = {
        {"inversion whole", effect::Inversion, RegionKind::Whole},  {"inversion rect", effect::Inversion, RegionKind::Rect},
        {"inversion polygon", effect::Inversion, RegionKind::Polygon}, {"fill whole", effect::Fill, RegionKind::Whole},
        {"fill rect", effect::Fill, RegionKind::Rect},              {"fill polygon", effect::Fill, RegionKind::Polygon},
        {"frame trace rect", effect::FrameTrace, RegionKind::Rect}, {"frame trace polygon", effect::FrameTrace, RegionKind::Polygon},
    };
    const QRect rect(QPoint(6, 4), QPoint(20, 17));
    for (int bits : {1, 8, 24})
        for (const EffectCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(bits) + " bit");
            Bitmap b = Patterned(bits);
            const Bitmap before = b.Clone();
            TRegionEffect e;
            e.effect = c.effect;
            e.kind = c.kind;
            e.rect = c.kind == RegionKind::Polygon ? PolygonPixelBounds(kTriangle) : rect;
            e.polygon = kTriangle;
            e.fillColor = qRgb(0, 0, 0);
            ASSERT_EQ(ApplyRegionEffect(b, e), edit::Done);
            const std::vector<QPoint> changed = Changed(before, b);
            if (c.effect == effect::FrameTrace) {
                EXPECT_TRUE(changed.empty());
                continue;
            }
            Bitmap area(b.Width(), b.Height(), 8);
            if (c.kind == RegionKind::Whole)
                area.FillRect(QRect(0, 0, b.Width(), b.Height()), 1);
            else if (c.kind == RegionKind::Rect)
                area.FillRect(rect, 1);
            else
                area.FillPolygonArea(kTriangle, 1);
            for (int y = 0; y < b.Height(); ++y)
                for (int x = 0; x < b.Width(); ++x) {
                    const bool in = area.Pixel(x, y) != 0;
                    if (c.effect == effect::Inversion) {
                        ASSERT_EQ(b.Pixel(x, y) != before.Pixel(x, y), in) << x << "," << y;
                    } else if (in) {
                        ASSERT_EQ(b.Pixel(x, y), b.ValueForColor(qRgb(0, 0, 0))) << x << "," << y;
                    } else {
                        ASSERT_EQ(b.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
                    }
                }
        }
}

TEST(RegionEffect, DespecklesOneBitOnlyAndInsideItsRectangle)
{
    Bitmap b(40, 30, 1);
    b.FillRect(QRect(0, 0, 40, 30), 1); // white
    for (const QPoint p : {QPoint(10, 10), QPoint(30, 20), QPoint(3, 25)})
        b.SetPixel(p.x(), p.y(), 0); // black specks
    const Bitmap before = b.Clone();
    TRegionEffect e;
    e.effect = effect::Despeckle;
    e.speck = 2;
    e.kind = RegionKind::Rect;
    e.rect = QRect(QPoint(5, 5), QPoint(35, 24));
    ASSERT_EQ(ApplyRegionEffect(b, e), edit::Done);
    const std::vector<QPoint> changed = Changed(before, b);
    EXPECT_EQ(changed, (std::vector<QPoint>{{10, 10}, {30, 20}}));
    // A polygon works on its bounding rectangle.
    e.kind = RegionKind::Polygon;
    e.polygon = {{0, 22}, {8, 22}, {8, 29}};
    e.rect = PolygonPixelBounds(e.polygon);
    ASSERT_EQ(ApplyRegionEffect(b, e), edit::Done);
    EXPECT_EQ(b.Pixel(3, 25), 1u);

    for (int bits : {8, 24}) {
        Bitmap other = Patterned(bits);
        const Bitmap untouched = other.Clone();
        e.kind = RegionKind::Whole;
        EXPECT_EQ(ApplyRegionEffect(other, e), edit::NotSuitable) << bits;
        EXPECT_TRUE(Changed(untouched, other).empty());
    }
}

// The editor gets the fragment of the area (a polygon far larger than the bitmap gives no more than
// the bitmap) and what it answers goes back into that area, stretched when it changed its size.
TEST(RegionEffect, OutsideEditorFragmentIsClippedAndCopiedBack)
{
    Bitmap b = Patterned(8);
    const Bitmap before = b.Clone();
    TRegionEffect e;
    e.effect = effect::OutsideEditor;
    e.kind = RegionKind::Polygon;
    e.polygon = {{-50000000, -50000000}, {-50000000, 20}, {50000000, 20}, {50000000, -50000000}};
    e.rect = PolygonPixelBounds(e.polygon);
    QSize seen;
    const auto enlarge = [&](Bitmap& fragment) {
        seen = {fragment.Width(), fragment.Height()};
        Bitmap bigger(fragment.Width() * 2, fragment.Height() * 2, 8);
        for (int i = 0; i < 256; ++i)
            bigger.SetPaletteColor(i, fragment.PaletteColor(i));
        bigger.FillRect(QRect(0, 0, bigger.Width(), bigger.Height()), 9);
        fragment = std::move(bigger);
        return edit::Done;
    };
    ASSERT_EQ(ApplyRegionEffect(b, e, enlarge), edit::Done);
    EXPECT_EQ(seen, QSize(40, 21));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            ASSERT_EQ(b.Pixel(x, y), y <= 20 ? 9u : before.Pixel(x, y)) << x << "," << y;

    // Cancelled or stopped in the editor: nothing changes.
    Bitmap c = before.Clone();
    for (int answer : {edit::NotDone, edit::Stop}) {
        const auto refuse = [&](Bitmap& fragment) {
            fragment.FillRect(QRect(0, 0, fragment.Width(), fragment.Height()), 3);
            return answer;
        };
        EXPECT_EQ(ApplyRegionEffect(c, e, refuse), answer);
        EXPECT_TRUE(Changed(before, c).empty());
    }
    // An area wholly outside is not edited.
    e.polygon = {{100, 100}, {120, 100}, {120, 130}};
    e.rect = PolygonPixelBounds(e.polygon);
    EXPECT_EQ(ApplyRegionEffect(c, e, enlarge), edit::NotDone);
}

} // namespace
