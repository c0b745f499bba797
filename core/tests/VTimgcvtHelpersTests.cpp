#include "core/VTimgcvt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 1-bit bitmap from rows of '#' (set, white) and '.' (clear, black).
Bitmap Mono(const std::vector<std::string>& rows)
{
    Bitmap b(int(rows[0].size()), int(rows.size()), 1);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            b.SetPixel(int(x), int(y), rows[y][x] == '#' ? 1 : 0);
    return b;
}

std::vector<std::string> Rows(const Bitmap& b)
{
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string r;
        for (int x = 0; x < b.Width(); ++x)
            r += b.Pixel(x, y) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

TEST(DespeckleBitmap, Fixtures)
{
    struct Case {
        const char* name;
        int size;
        bool removeSet;
        std::vector<std::string> before, after;
    } cases[] = {
        {"lone pixel goes", 1, true,
         {"......", "..#...", "......", "....##", "......"},
         {"......", "......", "......", "....##", "......"}},
        {"edge pixels stay", 1, true,
         {"#.....", "......", ".....#", "......"},
         {"#.....", "......", ".....#", "......"}},
        {"clear speck on white", 1, false,
         {"######", "##.###", "######", "######"},
         {"######", "######", "######", "######"}},
        {"2x2 block and single pixel", 2, true,
         {"........", ".##.....", ".##.....", "........", ".....#..", "........", "........"},
         {"........", "........", "........", "........", "........", "........", "........"}},
        {"size 2 keeps a 3-wide run", 2, true,
         {"......", ".###..", "......", "......"},
         {"......", ".###..", "......", "......"}},
        {"3x3 speck around a set centre", 3, true,
         {".......", ".......", "..#.#..", "...#...", "..#....", ".......", "......."},
         {".......", ".......", ".......", ".......", ".......", ".......", "......."}},
        {"size 3 keeps a line that crosses every ring", 3, true,
         {"..........", "..........", "..........", "..######..", "..........", "..........", ".........."},
         {"..........", "..........", "..........", "..######..", "..........", "..........", ".........."}},
        {"4x4 speck", 4, true,
         {"........", "........", "..####..", "..####..", "..####..", "..####..", "........", "........"},
         {"........", "........", "........", "........", "........", "........", "........", "........"}},
        {"5x5 speck", 5, true,
         {".........", ".........", ".........", "....#....", "...###...", "....#....", ".........", ".........",
          "........."},
         {".........", ".........", ".........", ".........", ".........", ".........", ".........", ".........",
          "........."}},
        {"other sizes change nothing", 6, false,
         {"......", "..#...", "......"},
         {"......", "..#...", "......"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = Mono(c.before);
        DespeckleBitmap(b, c.removeSet, c.size);
        EXPECT_EQ(Rows(b), c.after);
    }
}

TEST(WhitenMargins, BandsAndBounds)
{
    const QRgb white = qRgb(255, 255, 255);
    Bitmap allWhite(12, 12, 24);
    allWhite.FillRect(QRect(0, 0, 12, 12), allWhite.ValueForColor(white));
    Bitmap copy = allWhite.Clone();
    EXPECT_TRUE(WhitenMargins(copy, 3));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(copy.PixelColor(x, y), white);

    // Black bitmap with a white column 3 and white row 3: the left and top bands (0..1) turn white,
    // except where the tested pixel is black.
    Bitmap b(12, 12, 8);
    const uint32_t w = b.ValueForColor(white);
    b.FillRect(QRect(3, 0, 1, 12), w);
    b.FillRect(QRect(0, 3, 12, 1), w);
    b.SetPixel(3, 6, 0); // row 6 tests a black pixel
    WhitenMargins(b, 3);
    EXPECT_EQ(b.PixelColor(0, 5), white);
    EXPECT_EQ(b.PixelColor(1, 5), white);
    EXPECT_EQ(b.PixelColor(2, 5), qRgb(0, 0, 0));
    EXPECT_EQ(b.PixelColor(0, 6), qRgb(0, 0, 0));
    EXPECT_EQ(b.PixelColor(1, 6), qRgb(0, 0, 0));
    EXPECT_EQ(b.PixelColor(8, 0), white) << "column 8 is white up to row 1 (its pixel at row 3 is white)";
    EXPECT_EQ(b.PixelColor(8, 2), qRgb(0, 0, 0));

    // The right band starts at W - w - 2: with pixel (7, y) white, pixels 7..11 turn white.
    Bitmap r(12, 3, 1);
    r.SetPixel(7, 1, 1);
    WhitenMargins(r, 3);
    EXPECT_EQ(r.PixelColor(11, 1), white);
    EXPECT_EQ(r.PixelColor(6, 1), qRgb(0, 0, 0));

    // A band as wide as half the bitmap (or wider) reads outside it: those pixels count as not white.
    for (int band : {5, 6, 12, 40}) {
        Bitmap small(6, 6, 1);
        small.FillRect(QRect(0, 0, 6, 6), 1);
        small.SetPixel(0, 0, 0);
        EXPECT_TRUE(WhitenMargins(small, band));
    }
}

TEST(BitmapHelpers, CornersInversionDefaults)
{
    Bitmap b(4, 3, 24);
    const uint32_t white = b.ValueForColor(qRgb(255, 255, 255));
    b.SetPixel(0, 0, white);
    EXPECT_FALSE(HasWhiteCorners(b));
    b.SetPixel(3, 2, white);
    EXPECT_TRUE(HasWhiteCorners(b));
    b.SetPixel(3, 2, b.ValueForColor(qRgb(254, 255, 255)));
    EXPECT_FALSE(HasWhiteCorners(b)) << "white is exactly FFFFFF";

    Bitmap m = Mono({"#..", ".#."});
    InvertBitmap(m);
    EXPECT_EQ(Rows(m), (std::vector<std::string>{".##", "#.#"}));

    TIMG_FILE_INFO info{300, 300, -1, -1};
    SetDefaultImageInfo(Bitmap(2, 2, 1), info);
    EXPECT_EQ(info, (TIMG_FILE_INFO{300, 300, 5, 40}));
    SetDefaultImageInfo(Bitmap(2, 2, 8), info);
    EXPECT_EQ(info.Compression, 1);

    EXPECT_TRUE(IsBitmapMissing(nullptr));
    Bitmap none;
    EXPECT_TRUE(IsBitmapMissing(&none));
    EXPECT_FALSE(IsBitmapMissing(&b));
}

} // namespace
