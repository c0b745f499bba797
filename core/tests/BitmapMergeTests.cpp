// Bitmap::CopyPixels and Bitmap::MergeFrom against a per-pixel reference at every depth, at source and
// target offsets that start inside a byte, stretched and 1:1, and across palettes that differ.
#include "core/Bitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct Depth {
    int bits;
    bool rgb565;
};

// 16 bits appears twice because the same pixel size has two channel layouts, which only the flag
// tells apart.
const Depth kDepths[] = {{1, false}, {4, false}, {8, false}, {16, false}, {16, true}, {24, false}, {32, false}};

std::string Name(const Depth& d) { return std::to_string(d.bits) + (d.rgb565 ? "bit565" : "bit"); }

// Random pixels, a fifth of them white.
Bitmap Noise(int width, int height, const Depth& d, unsigned seed)
{
    Bitmap b(width, height, d.bits, d.rgb565);
    std::mt19937 rng(seed);
    // White is looked up rather than assumed, since its value differs with depth and palette.
    const uint32_t white = b.ValueForColor(qRgb(255, 255, 255));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // One random number decides both whether the pixel is white and, through its low 24
            // bits, its colour. The same size, depth and seed always give the same picture, which
            // the tests use to make identical pairs.
            const uint32_t r = rng();
            b.SetPixel(x, y, r % 5 == 0 ? white : b.ValueForColor(QRgb(r & 0xFFFFFFu)));
        }
    return b;
}

void ExpectSamePixels(const Bitmap& a, const Bitmap& b, const std::string& what)
{
    // A failing ASSERT leaves only this helper, at the first differing pixel; the calling test
    // goes on with its next case.
    ASSERT_EQ(a.Width(), b.Width());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << what << " at " << x << "," << y;
}

// The rule pixel by pixel: nearest source pixel; not white replaces by the nearest colour.
void ReferenceMerge(Bitmap& target, const Bitmap& source, const QRect& s, const QRect& t)
{
    // QRect's right() and bottom() are the last pixels inside, hence <=. The loop is cut to the
    // target here, the source is checked per pixel below.
    for (int y = std::max(t.top(), 0); y <= std::min(t.bottom(), target.Height() - 1); ++y)
        for (int x = std::max(t.left(), 0); x <= std::min(t.right(), target.Width() - 1); ++x) {
            // Samples at the pixel's centre. In "2.5 by 1.5", source left 2 and width 6 go onto 15
            // columns: x = 3 gives 3.5 * 6 / 15 = 1.4, floored to 1, so source column 3.
            const int sx = s.left() + int(std::floor((x - t.left() + 0.5) * s.width() / t.width()));
            const int sy = s.top() + int(std::floor((y - t.top() + 0.5) * s.height() / t.height()));
            if (sx < 0 || sy < 0 || sx >= source.Width() || sy >= source.Height())
                continue;
            const QRgb c = source.PixelColor(sx, sy);
            // The top byte is masked off, so alpha plays no part in deciding what is white.
            if ((c & 0xFFFFFFu) != 0xFFFFFFu)
                target.SetPixel(x, y, target.ValueForColor(c));
        }
}

TEST(BitmapCopyPixels, EveryDepthAtOffsetsInsideBytesMatchesPixelByPixel)
{
    struct Case {
        QRect source;
        QPoint target;
    };
    // Source and target columns mostly differ in their position within a byte, so the bits must be
    // shifted. In the last case source columns 33 to 36 are all that remain, landing on target
    // columns 0 to 3.
    const Case cases[] = {
        {{0, 0, 37, 9}, {0, 0}},    {{3, 1, 29, 7}, {5, 2}},   {{7, 0, 17, 5}, {1, 3}},
        {{1, 2, 8, 4}, {9, 0}},     {{-4, -2, 20, 8}, {2, 1}}, {{30, 0, 20, 5}, {-3, 4}}, // clipped at both sides
    };
    for (const Depth& d : kDepths) {
        const Bitmap source = Noise(37, 9, d, 7);
        for (const Case& c : cases) {
            // Both start with the same noise rather than blank, so a write outside the copied
            // rectangle shows as a difference too.
            Bitmap fast = Noise(41, 11, d, 11), slow = Noise(41, 11, d, 11);
            fast.CopyPixels(source, c.source, c.target);
            const QPoint shift = c.target - c.source.topLeft();
            for (int y = c.source.top(); y <= c.source.bottom(); ++y)
                for (int x = c.source.left(); x <= c.source.right(); ++x)
                    if (x >= 0 && y >= 0 && x < source.Width() && y < source.Height())
                        slow.SetPixel(x + shift.x(), y + shift.y(), source.Pixel(x, y));
            // The loop above checks only the source's bounds, so the reference counts on SetPixel
            // ignoring positions outside the target.
            ExpectSamePixels(fast, slow, Name(d) + " from " + std::to_string(c.source.left()) + " to " +
                                             std::to_string(c.target.x()));
        }
    }
}

TEST(BitmapCopyPixels, OtherPaletteIsConvertedByColour)
{
    Bitmap source(6, 1, 8), target(6, 1, 8);
    // The source keeps its initial palette, taken as a rising grey ramp. Its index 50 is grey 50,
    // which sits at 255 - 50 = 205 here, so a raw copy of the indices would fail.
    for (int i = 0; i < 256; ++i)
        target.SetPaletteColor(i, qRgb(255 - i, 255 - i, 255 - i)); // reversed grey ramp
    for (int x = 0; x < 6; ++x)
        source.SetPixel(x, 0, uint32_t(x * 50));
    target.CopyPixels(source, QRect(0, 0, 6, 1), QPoint(0, 0));
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(target.Pixel(x, 0), uint32_t(255 - x * 50));
}

TEST(BitmapMergeFrom, MatchesTheRuleAtEveryDepthPairStretchedAndOneToOne)
{
    struct Geometry {
        const char* name;
        QRect source, target;
    };
    // In "1:1 clipped" the target starts at column -5, so source column 5 is the first to appear,
    // at target column 0.
    const Geometry geometries[] = {
        {"1:1", {0, 0, 23, 7}, {3, 2, 23, 7}},
        {"1:1 inside bytes", {5, 1, 13, 5}, {11, 0, 13, 5}},
        {"1:1 clipped", {0, 0, 23, 7}, {-5, -2, 23, 7}},
        {"twice", {0, 0, 12, 4}, {1, 1, 24, 8}},
        {"2.5 by 1.5", {2, 1, 6, 4}, {0, 0, 15, 6}},
    };
    // Seven source depths by seven target depths make 49 pairs, each run through every geometry.
    for (const Depth& sd : kDepths)
        for (const Depth& td : kDepths) {
            const Bitmap source = Noise(23, 7, sd, 3);
            for (const Geometry& g : geometries) {
                Bitmap fast = Noise(29, 10, td, 5), slow = Noise(29, 10, td, 5);
                fast.MergeFrom(source, g.source, g.target);
                ReferenceMerge(slow, source, g.source, g.target);
                ExpectSamePixels(fast, slow, Name(sd) + " into " + Name(td) + " " + g.name);
            }
        }
}

TEST(BitmapMergeFrom, PaletteTargetTakesNearestColourNotTheIndex)
{
    // Source index 1 is red; in the target's palette index 1 is green and red sits at 7.
    Bitmap source(2, 1, 4), target(2, 1, 8);
    source.SetPaletteColor(1, qRgb(255, 0, 0));
    source.SetPaletteColor(2, qRgb(255, 255, 255));
    target.SetPaletteColor(1, qRgb(0, 255, 0));
    // Not quite the source's 255, so the entry has to be found by distance and not by an exact
    // match.
    target.SetPaletteColor(7, qRgb(250, 0, 0));
    target.SetPaletteColor(9, qRgb(255, 255, 255));
    // The background is index 1, the same as the source pixel's index, so copying the index would
    // look like no change at all; only a colour match yields 7.
    target.FillRect(QRect(0, 0, 2, 1), 1);
    source.SetPixel(0, 0, 1);
    source.SetPixel(1, 0, 2);
    target.MergeFrom(source, QRect(0, 0, 2, 1), QRect(0, 0, 2, 1));
    EXPECT_EQ(target.Pixel(0, 0), 7u);
    EXPECT_EQ(target.Pixel(1, 0), 1u) << "white leaves the green";
}

TEST(BitmapMergeFrom, BlackAndWhiteOntoColourDrawsOnlyTheBlack)
{
    Bitmap mono(16, 1, 1), colour(16, 1, 24);
    mono.FillRect(QRect(0, 0, 16, 1), 1);
    // Value 0 is black in the 1-bit bitmap. Five pixels from column 3 cover columns 3 to 7,
    // matching the range checked below.
    mono.FillRect(QRect(3, 0, 5, 1), 0);
    colour.FillRect(QRect(0, 0, 16, 1), 0x0000FFu);
    colour.MergeFrom(mono, QRect(0, 0, 16, 1), QRect(0, 0, 16, 1));
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(colour.Pixel(x, 0), x >= 3 && x < 8 ? 0u : 0x0000FFu) << x;
}

} // namespace
