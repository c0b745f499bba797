// Cutting out: the 1:1 copy at every depth and offset, the winding-rule clip and the blank bitmap of
// the same kind.
#include "core/Bitmap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every pixel different from its neighbours, at every depth.
Bitmap Noise(int w, int h, int bits)
{
    Bitmap b(w, h, bits);
    // Red equals the index, so all 256 entries differ and a wrong index also shows as a wrong
    // colour.
    if (bits == 8)
        for (int i = 0; i < 256; ++i)
            b.SetPaletteColor(i, qRgb(i, 255 - i, (i * 37) & 255));
    uint32_t seed = 7;
    // Shifting a 32-bit value by 32 is undefined, hence the separate constant. For 4 bits the mask
    // is (1 << 4) - 1 = 15.
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Unsigned overflow wraps, which the generator relies on. With a fixed seed every run
            // sees the same picture; the shift by 7 drops the low bits, which repeat quickly in
            // such a generator.
            seed = seed * 1664525u + 1013904223u;
            // 16-bit pixels keep their top bit clear, leaving 15 bits of value.
            b.SetPixel(x, y, (seed >> 7) & mask & (bits == 16 ? 0x7FFFu : mask));
        }
    return b;
}

TEST(BitmapClip, CopyAtEveryDepthAndOffsetMatchesPixelByPixel)
{
    // 1, 7, 9 and 13 start inside a byte at 1 bit per pixel. The last two offsets also leave the
    // source: from row 11, target rows 12 to 14 lie below its 23 rows, and (-3,-2) leaves three
    // columns and two rows uncovered.
    for (int bits : {1, 4, 8, 16, 24, 32})
        for (const QPoint from : {QPoint(0, 0), QPoint(1, 2), QPoint(7, 0), QPoint(9, 5), QPoint(13, 11), QPoint(-3, -2)}) {
            SCOPED_TRACE(std::to_string(bits) + " bit from " + std::to_string(from.x()) + "," + std::to_string(from.y()));
            const Bitmap source = Noise(67, 23, bits);
            Bitmap target = source.BlankLike(50, 15);
            ASSERT_FALSE(target.IsNull());
            // Pixels without a source are expected white, whose value depends on the depth and
            // palette, so the target is asked for it.
            const uint32_t white = target.ValueForColor(qRgb(255, 255, 255));
            ASSERT_TRUE(target.CopyFrom(source, from));
            for (int y = 0; y < target.Height(); ++y)
                for (int x = 0; x < target.Width(); ++x) {
                    const int sx = x + from.x(), sy = y + from.y();
                    const bool inside = sx >= 0 && sy >= 0 && sx < source.Width() && sy < source.Height();
                    ASSERT_EQ(target.Pixel(x, y), inside ? source.Pixel(sx, sy) : white) << x << "," << y;
                }
        }
}

TEST(BitmapClip, BlankLikeKeepsPaletteAndResolutionAndOtherDepthsAreRefused)
{
    Bitmap source = Noise(10, 10, 8);
    source.SetDotsPerMeter(11811, 5906);
    const Bitmap blank = source.BlankLike(4, 3);
    EXPECT_EQ(blank.Bits(), 8);
    EXPECT_EQ(blank.PaletteColor(200), source.PaletteColor(200));
    EXPECT_EQ(blank.DotsPerMeterX(), 11811u);
    EXPECT_EQ(blank.DotsPerMeterY(), 5906u);
    EXPECT_EQ(blank.Pixel(3, 2), source.ValueForColor(qRgb(255, 255, 255))) << "the nearest entry to white in that palette";
    Bitmap other(4, 3, 24);
    // An 8-bit source and a 24-bit target: both the plain and the polygon form must refuse instead
    // of converting.
    EXPECT_FALSE(other.CopyFrom(source, QPoint(0, 0)));
    EXPECT_FALSE(other.CopyFrom(source, QPoint(0, 0), {{0, 0}, {4, 0}, {0, 3}}, 0));
}

// A pentagram drawn in one line: its centre is wound twice, inside by the non-zero rule (the even-odd
// rule would leave it out).
TEST(BitmapClip, PolygonClipUsesTheWindingRuleByPixelCentres)
{
    const std::vector<QPointF> star = {{10, 0.5}, {16, 19.5}, {0.5, 7.5}, {19.5, 7.5}, {4, 19.5}};
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        const Bitmap source = Noise(40, 30, bits);
        Bitmap target = source.BlankLike(20, 20);
        const uint32_t outside = target.ValueForColor(qRgb(255, 255, 255));
        // The polygon is in target coordinates and only the pixels are shifted: target (0,0) takes
        // source (5,3) if it lies inside the star.
        ASSERT_TRUE(target.CopyFrom(source, QPoint(5, 3), star, outside));
        std::string picture;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                // The reference: a ray to the right from the pixel's centre, edges counted by direction.
                const double cx = x + 0.5, cy = y + 0.5;
                int winding = 0;
                for (size_t i = 0; i < star.size(); ++i) {
                    const QPointF a = star[i], b = star[(i + 1) % star.size()];
                    // Row 7 has its centres at y = 7.5, exactly on two of the star's points. Using
                    // <= at both ends counts such a point once and skips the horizontal edge
                    // between them, which would otherwise divide by zero below.
                    if ((a.y() <= cy) != (b.y() <= cy)) {
                        const double xc = a.x() + (cy - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
                        if (xc > cx)
                            winding += b.y() > a.y() ? 1 : -1;
                    }
                }
                const bool in = winding != 0;
                picture += in ? '#' : '.';
                ASSERT_EQ(target.Pixel(x, y), in ? source.Pixel(x + 5, y + 3) : outside) << x << "," << y;
            }
            picture += '\n';
        }
        // Each row takes 21 characters, 20 pixels and a line feed, so index 10 * 21 + 10 = 220 is
        // pixel (10,10) in the star's doubly wound centre.
        EXPECT_EQ(picture[size_t(10 * 21 + 10)], '#') << picture;
    }
}

TEST(BitmapClip, ClipPartlyOutsideTheSourceLeavesTheRestOutside)
{
    const Bitmap source = Noise(10, 10, 1);
    Bitmap target = source.BlankLike(12, 12);
    // The polygon covers the whole target, so only the source's edge cuts: starting at 2, a width
    // of 10 leaves columns 0 to 7, and the rest takes the outside value 1.
    ASSERT_TRUE(target.CopyFrom(source, QPoint(2, 2), {{-5, -5}, {30, -5}, {30, 30}, {-5, 30}}, 1));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(target.Pixel(x, y), x < 8 && y < 8 ? source.Pixel(x + 2, y + 2) : 1u) << x << "," << y;
}

} // namespace
