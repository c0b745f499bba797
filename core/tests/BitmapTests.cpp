/*
 * Draws small figures into bitmaps of 1 to 32 bits a pixel and compares them with pictures written
 * out as text. Ink gives the value to draw with at the depth under test and Picture turns the
 * result into rows of # and dots, so one expected string serves the six depths. The parameterised
 * tests cover drawing, conversion to packed DIBs and QImages, and the handing over of the
 * FreeImage image. The plain tests cover palettes and pixel formats, refused input, zeroed memory
 * and views.
 */
#include "core/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Draws with values that are not 0 at every depth and reads them back through the top-origin accessors.
class BitmapDepth : public ::testing::TestWithParam<int> {};

// White is looked up through the bitmap because its raw value depends on the depth: an index for
// palette bitmaps, packed channels for the others. It has to be non-zero, or Picture would show it
// as background.
uint32_t Ink(const Bitmap& b) { return b.ValueForColor(qRgb(255, 255, 255)); }

// Tests raw values and not colours, so a pixel counts as drawn when its value is not 0, whatever
// the palette says. Row 0 comes first, and each row ends in a newline.
std::string Picture(const Bitmap& b)
{
    std::string s;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x)
            s += b.Pixel(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

TEST_P(BitmapDepth, FillRectIsClippedAndTopOrigin)
{
    // At 1 bit a width of 9 puts the last pixel into a second byte.
    Bitmap b(9, 4, GetParam());
    ASSERT_FALSE(b.IsNull());
    b.FillRect(QRect(-2, 0, 4, 1), Ink(b)); // x -2..1 of row 0
    // Asks for x 7..16 and y 3..12, of which only x 7..8 of row 3 exist. At 1 bit these two pixels
    // lie on either side of a byte edge.
    b.FillRect(QRect(7, 3, 10, 10), Ink(b));
    EXPECT_EQ(Picture(b), "##.......\n"
                          ".........\n"
                          ".........\n"
                          ".......##\n");
    EXPECT_EQ(b.PixelColor(0, 0), qRgb(255, 255, 255));
    // Row 0 is the last row of FreeImage's bottom-up store.
    EXPECT_EQ(b.Row(0), b.Row(3) + 3 * b.Pitch());
}

TEST_P(BitmapDepth, PolygonUsesEvenOddRule)
{
    // The outline walks from (0,0) to (2,2) and closes along the same diagonal, so the seam is
    // crossed twice and changes nothing. A pixel centre such as (3.5, 3.5) lies inside both
    // squares, an even count, and stays empty.
    Bitmap b(8, 8, GetParam());
    // An outer square and an inner square in one outline: the inner one is a hole.
    b.FillPolygon({{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}, {2, 2}, {2, 6}, {6, 6}, {6, 2}, {2, 2}}, Ink(b));
    EXPECT_EQ(Picture(b), "########\n"
                          "########\n"
                          "##....##\n"
                          "##....##\n"
                          "##....##\n"
                          "##....##\n"
                          "########\n"
                          "########\n");
}

TEST_P(BitmapDepth, LineInvertAndStretch)
{
    Bitmap b(5, 5, GetParam());
    b.DrawLine({0, 0}, {4, 4}, Ink(b));
    // Runs right to left, so the step in x is negative. Both lines share the pixel (2,2).
    b.DrawLine({4, 0}, {0, 4}, Ink(b));
    EXPECT_EQ(Picture(b), "#...#\n.#.#.\n..#..\n.#.#.\n#...#\n");
    // Turns row 0 from #...# into .###. and must leave white and black exchanged, which also shows
    // that the complement of 0 is white at palette depths.
    b.InvertRect(QRect(0, 0, 5, 1));
    EXPECT_EQ(b.PixelColor(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(b.PixelColor(0, 0), qRgb(0, 0, 0));
    // A second inversion undoes the first, so the stretch starts from the two crossing diagonals.
    b.InvertRect(QRect(0, 0, 5, 1));

    Bitmap big(10, 10, GetParam());
    // Doubles the size, so target pixel x comes from source x / 2: for x = 3, (3 + 0.5) * 5 / 10 =
    // 1.75, which is column 1.
    big.StretchCopy(b, QRect(0, 0, 5, 5), QRect(0, 0, 10, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(big.PixelColor(x, y), b.PixelColor(x / 2, y / 2)) << x << "," << y;
}

TEST_P(BitmapDepth, PackedDibAndQImageKeepPixels)
{
    // Seven pixels leave part of the last byte unused at 1 and 4 bits, and the pixel set at (6,2)
    // is the last one before that gap.
    Bitmap b(7, 3, GetParam());
    b.FillRect(QRect(1, 0, 3, 2), Ink(b));
    b.SetPixel(6, 2, b.ValueForColor(qRgb(255, 255, 255)));
    // The two resolutions differ, so a horizontal value taken from the vertical one would show.
    b.SetDotsPerMeter(11811, 5906);
    const Bitmap back = Bitmap::FromPackedDib(b.ToPackedDib());
    ASSERT_FALSE(back.IsNull());
    EXPECT_EQ(back.Bits(), b.Bits());
    // The bit count alone cannot tell the 5-5-5 layout from 5-6-5 at 16 bits; the pixel format
    // can.
    EXPECT_EQ(back.PixelFormat(), b.PixelFormat());
    EXPECT_EQ(Picture(back), Picture(b));
    EXPECT_EQ(back.DotsPerMeterX(), 11811u);
    const QImage img = b.ToQImage();
    // Only the colour channels are compared; the mask drops alpha.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(img.pixel(x, y) & 0xFFFFFF, b.PixelColor(x, y) & 0xFFFFFF);
}

// The caller of Release owns what it gets: the pixels, palette and resolution outlive the bitmap, and one
// FreeImage_Unload frees them (the sanitizer build reports a use after free, a leak or a second free).
TEST_P(BitmapDepth, ReleasedImagesOutliveTheBitmap)
{
    // Declared outside the block because the bitmap is destroyed at its end, and the image must
    // still be usable after that.
    FIBITMAP* dib = nullptr;
    std::string before;
    TPixelFormat format = pfCustom;
    {
        Bitmap b(13, 5, GetParam());
        b.FillRect(QRect(3, 1, 7, 3), Ink(b));
        b.SetPixel(12, 4, Ink(b));
        b.SetDotsPerMeter(3937, 1968);
        before = Picture(b);
        format = b.PixelFormat();
        dib = b.Release();
        // After Release the bitmap must hold nothing, or its destructor would free the image that
        // dib now points to.
        EXPECT_TRUE(b.IsNull());
        EXPECT_EQ(b.Width(), 0);
    }
    ASSERT_NE(dib, nullptr);
    // Adopt takes over the ownership, so the image is freed when back goes out of scope and needs
    // no FreeImage_Unload here.
    const Bitmap back = Bitmap::Adopt(dib);
    EXPECT_EQ(Picture(back), before);
    EXPECT_EQ(back.PixelFormat(), format);
    EXPECT_EQ(back.PixelColor(3, 1), qRgb(255, 255, 255));
    EXPECT_EQ(back.DotsPerMeterX(), 3937u);
    EXPECT_EQ(back.DotsPerMeterY(), 1968u);
}

INSTANTIATE_TEST_SUITE_P(AllDepths, BitmapDepth, ::testing::Values(1, 4, 8, 16, 24, 32),
                         [](const auto& info) { return std::to_string(info.param) + "bit"; });

TEST(Bitmap, ColoursAndPalettes)
{
    Bitmap mono(2, 2, 1);
    EXPECT_EQ(mono.PixelFormat(), pf1bit);
    EXPECT_EQ(mono.PaletteColor(0), qRgb(0, 0, 0));
    EXPECT_EQ(mono.PaletteColor(1), qRgb(255, 255, 255));
    // This grey is not in the palette; it becomes index 1, white, the nearer of the two entries.
    EXPECT_EQ(mono.ValueForColor(qRgb(200, 200, 200)), 1u);

    // Without the fourth argument 16 bits means 5-5-5, which reports itself as pf15bit.
    Bitmap c16(1, 1, 16), c565(1, 1, 16, true);
    EXPECT_EQ(c16.PixelFormat(), pf15bit);
    EXPECT_EQ(c565.PixelFormat(), pf16bit);
    // Full red and blue must come back as 255 although each is stored in 5 bits.
    c565.SetPixel(0, 0, c565.ValueForColor(qRgb(255, 0, 255)));
    EXPECT_EQ(c565.PixelColor(0, 0), qRgb(255, 0, 255));

    Bitmap rgb(1, 1, 24);
    rgb.SetPixel(0, 0, rgb.ValueForColor(qRgb(10, 20, 30)));
    EXPECT_EQ(rgb.Row(0)[0], 30); // blue first
    EXPECT_EQ(rgb.PixelColor(0, 0), qRgb(10, 20, 30));

    EXPECT_EQ(PixelFormatBits(pf15bit), 15);
    EXPECT_EQ(PixelFormatFromBits(24), pf24bit);
    // No pixel format has 2 bits, so the answer is pfCustom.
    EXPECT_EQ(PixelFormatFromBits(2), pfCustom);
    EXPECT_EQ(PixelFormatBits(pfDevice), 0);
}

TEST(Bitmap, MalformedPackedDibsAreRefused)
{
    const QByteArray good = Bitmap(4, 4, 8).ToPackedDib();
    EXPECT_FALSE(Bitmap::FromPackedDib(good).IsNull());
    // One missing byte at the end already makes the pixel data too short.
    EXPECT_TRUE(Bitmap::FromPackedDib(good.left(good.size() - 1)).IsNull());
    // 30 bytes end inside the 40-byte BITMAPINFOHEADER.
    EXPECT_TRUE(Bitmap::FromPackedDib(good.left(30)).IsNull());
    QByteArray huge = good;
    // The width is a little-endian field at offset 4. Its top byte stays 0, so the number is large
    // but positive.
    huge[4] = '\xFF';
    huge[5] = '\xFF';
    huge[6] = '\xFF'; // width about 16 million, far more than the data
    EXPECT_TRUE(Bitmap::FromPackedDib(huge).IsNull());
    QByteArray compressed = good;
    compressed[16] = 1; // RLE8
    EXPECT_TRUE(Bitmap::FromPackedDib(compressed).IsNull());
}

// New pixels are 0 even where the memory held something before, from small images to those on fresh pages.
TEST(Bitmap, NewBitmapsStartAtZeroAtEverySize)
{
    for (const QSize size : {QSize(3, 2), QSize(300, 200), QSize(4000, 3000)}) {
        // The first round leaves its pixels at 255 before the memory is freed. The second may be
        // given the same memory, where old values would show up.
        for (int round = 0; round < 2; ++round) {
            Bitmap b(size.width(), size.height(), 8);
            ASSERT_FALSE(b.IsNull());
            // Rows are stored bottom-up, so the last row has the lowest address, and Pitch times
            // Height bytes from there cover the whole store. That includes the row padding: 3
            // pixels take 4 bytes.
            const uint8_t* bytes = b.Row(b.Height() - 1);
            const size_t count = size_t(b.Pitch()) * size_t(b.Height());
            ASSERT_EQ(std::count(bytes, bytes + count, uint8_t(0)), ptrdiff_t(count)) << size.width() << ", round " << round;
            b.FillRect(QRect(0, 0, size.width(), size.height()), 255);
        }
    }
}

TEST(Bitmap, ViewSharesPixelsWithItsOwnResolution)
{
    Bitmap b(3, 3, 8);
    b.SetDotsPerMeter(100, 100);
    FIBITMAP* view = b.MakeView();
    ASSERT_NE(view, nullptr);
    // The view is adopted like any other image. Being declared after b, it is destroyed before b,
    // whose pixels it shares.
    Bitmap viewed = Bitmap::Adopt(view);
    viewed.SetDotsPerMeter(5000, 5000);
    viewed.SetPixel(1, 1, 200);
    // A write through the view shows in b, while the resolution set on the view must not.
    EXPECT_EQ(b.Pixel(1, 1), 200u);
    EXPECT_EQ(b.DotsPerMeterX(), 100u);
}

} // namespace
