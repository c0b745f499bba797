/*
 * Writes bitmaps as TIFF and checks the result in two ways: byte by byte against a layout built by
 * hand, and by reading the file back with libtiff. TiffBytes collects a stream in memory, Le
 * assembles the expected bytes and Le32At picks single numbers out of the output. The files
 * checked hold an 8-byte header, then the data, then the directory the header points to. Wide
 * images and refused input follow at the end.
 */
#include "core/Bitmap.h"
#include "core/Bmp2Tiff.h"

#include "core/tests/TiffReadBack.h"
#include "testdata/support/TestSupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <stdexcept>
#include <vector>

namespace {

QByteArray TiffBytes(const Bitmap& b, float x, float y)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    WriteTiffStream(buffer, b, x, y);
    return buffer.data();
}

// Builds little-endian bytes. The methods return the object itself, so a run of fields can be
// written as one chain.
struct Le {
    QByteArray bytes;
    Le& u16(uint16_t v)
    {
        bytes.append(char(v & 0xFF)).append(char(v >> 8));
        return *this;
    }
    // The low half goes first: 3000 is 0x0BB8 and becomes B8 0B 00 00.
    Le& u32(uint32_t v) { return u16(uint16_t(v & 0xFFFF)).u16(uint16_t(v >> 16)); }
    // One directory entry of 2 + 2 + 4 + 4 = 12 bytes. The last field holds the value itself if it
    // fits into four bytes, otherwise its offset in the file. A 16-bit value written as 32 bits
    // still has its bytes in the right place, with zeros after it.
    Le& entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { return u16(tag).u16(type).u32(count).u32(value); }
};

TEST(Bmp2Tiff, ColourGoldenFile)
{
    Bitmap b(3, 2, 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            b.SetPixel(x, y, b.ValueForColor(qRgb(10 * x + 1, 20 * y + 2, 3)));
    Le g;
    g.bytes = "II";
    // The directory starts at 58: 8 of header, 16 of resolutions, 6 of bits per sample, 10 of
    // software text and 18 of pixels.
    g.u16(42).u32(58);
    // A resolution is a fraction of two 32-bit numbers, so 300 is stored as 3000 / 10.
    g.u32(3000).u32(10).u32(3000).u32(10);   // X and Y resolution at 8 and 16
    g.u16(8).u16(8).u16(8);                   // bits per sample at 24
    g.bytes += "Velt      ";                  // software at 30
    for (int y = 0; y < 2; ++y)               // pixels at 40, top row first, RGB
        for (int x = 0; x < 3; ++x)
            g.bytes.append(char(10 * x + 1)).append(char(20 * y + 2)).append(char(3));
    g.u16(15);
    // Entries stand in ascending order of their tags, as TIFF requires. The three bit counts of
    // tag 258 take 6 bytes, too many for the entry, so it holds their offset, 24.
    g.entry(254, 4, 1, 0).entry(256, 3, 1, 3).entry(257, 3, 1, 2).entry(258, 3, 3, 24).entry(259, 3, 1, 1);
    // A single strip holds both rows: 2 rows of 3 pixels of 3 bytes are 18 bytes, without the
    // padding that bitmap rows have.
    g.entry(262, 3, 1, 2).entry(273, 4, 1, 40).entry(277, 3, 1, 3).entry(278, 4, 1, 2).entry(279, 4, 1, 18);
    g.entry(282, 5, 1, 8).entry(283, 5, 1, 16).entry(284, 3, 1, 1).entry(296, 3, 1, 2).entry(305, 2, 10, 30);
    // No further directory follows. The total is 58 + 2 + 15 * 12 + 4 = 244.
    g.u32(0);
    ASSERT_EQ(g.bytes.size(), 244);
    EXPECT_EQ(TiffBytes(b, 300, 300), g.bytes);

    // 32 bits are written exactly as 24.
    Bitmap b32(3, 2, 32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            b32.SetPixel(x, y, b32.ValueForColor(b.PixelColor(x, y)));
    EXPECT_EQ(TiffBytes(b32, 300, 300), g.bytes);
}

// The casts to uint8_t matter where char is signed: a byte such as 0xD2 would otherwise be
// extended with ones and spoil the higher bytes. The top byte is widened before its shift to keep
// it out of the sign bit of int.
uint32_t Le32At(const QByteArray& bytes, int at)
{
    return uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}

TEST(Bmp2Tiff, ResolutionRoundsHalfToEven)
{
    // Both values are exact in a float, so times ten they are true halves: 722.5 goes down to 722
    // and 727.5 up to 728. Rounding halves up would give 723 for the first.
    const QByteArray bytes = TiffBytes(Bitmap(3, 2, 24), 72.25f, 72.75f);
    EXPECT_EQ(Le32At(bytes, 8), 722u);
    EXPECT_EQ(Le32At(bytes, 16), 728u);
}

struct DepthCase {
    const char* name;
    int bits;
    bool whiteFirst; // a 1-bit palette of white, black
};

class Bmp2TiffDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(Bmp2TiffDepth, LibTiffReadsEveryPixel)
{
    testsupport::TempTree tree;
    const DepthCase c = GetParam();
    // Ten pixels fill neither whole bytes at 1 bit nor a multiple of four bytes at 4 bits, so
    // wrong row lengths would shift the later rows.
    Bitmap b(10, 3, c.bits);
    // With the palette reversed, value 0 is white; a writer that took 0 for black would give the
    // negative.
    if (c.whiteFirst) {
        b.SetPaletteColor(0, qRgb(255, 255, 255));
        b.SetPaletteColor(1, qRgb(0, 0, 0));
    }
    // Entry 3 gets a colour with three different channels, so swapped channels would show. The
    // pattern below uses this index.
    if (c.bits == 4 || c.bits == 8)
        b.SetPaletteColor(3, qRgb(200, 100, 50));
    // A diagonal pattern that differs from row to row, with the last column set in every row.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            if ((x + y) % 3 == 0 || x == 9)
                b.SetPixel(x, y, c.bits == 1 ? 1 : c.bits <= 8 ? 3 : b.ValueForColor(qRgb(255, 255, 255)));
    const QString path = tree.file("t.tif");
    WriteTiffFile(path, b, 200, 200);
    const ReadBack r = ReadWithLibTiff(path);
    ASSERT_EQ(r.width, 10u); // the 4-bit width keeps its last columns
    ASSERT_EQ(r.height, 3u);
    EXPECT_EQ(r.compression, COMPRESSION_NONE);
    EXPECT_FLOAT_EQ(r.xres, 200.0f);
    // The pixels read back lie row by row from the top, so (x, y) is at y * 10 + x.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(r.pixels[size_t(y * 10 + x)], b.PixelColor(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Depths, Bmp2TiffDepth,
                         ::testing::Values(DepthCase{"mono", 1, false}, DepthCase{"monoWhiteFirst", 1, true},
                                           DepthCase{"nibble", 4, false}, DepthCase{"palette", 8, false},
                                           DepthCase{"rgb", 24, false}, DepthCase{"rgbx", 32, false},
                                           DepthCase{"rgb555", 16, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bmp2Tiff, LayoutOfMonoAndPaletteDirectories)
{
    const QByteArray mono = TiffBytes(Bitmap(10, 4, 1), 100, 100);
    // 2 bytes a row at 8, then the resolutions, the software text, the directory of 14 entries.
    const uint32_t dir = Le32At(mono, 4);
    // Ten pixels of 1 bit take 2 bytes, and 4 rows take 8, with no padding to four bytes. The
    // directory therefore starts at 42.
    EXPECT_EQ(dir, 8u + 8 + 8 + 8 + 10);
    // The directory begins with its 16-bit entry count, whose low byte comes first.
    EXPECT_EQ(uint8_t(mono[int(dir)]), 14);
    const QByteArray nibble = TiffBytes(Bitmap(10, 4, 4), 100, 100);
    // colour map 3 x 16 x 2 bytes, resolutions, software, then 5 bytes a row.
    const uint32_t nibbleDir = Le32At(nibble, 4);
    // The sum is 150; here the pixels come last before the directory, not first after the header.
    EXPECT_EQ(nibbleDir, 8u + 96 + 16 + 10 + 4 * 5);
    EXPECT_EQ(uint8_t(nibble[int(nibbleDir)]), 15);
}

TEST(Bmp2Tiff, WideImagesUseLongSizes)
{
    testsupport::TempTree tree;
    // 70000 does not fit into 16 bits; cut down it would read as 4464.
    Bitmap b(70000, 2, 1);
    b.SetPixel(69999, 1, 1);
    const QString path = tree.file("wide.tif");
    WriteTiffFile(path, b, 300, 300);
    const ReadBack r = ReadWithLibTiff(path);
    EXPECT_EQ(r.width, 70000u);
    // The last pixel of the last row is the one set above, the final bit of its 8750-byte row.
    EXPECT_EQ(r.pixels.back(), qRgb(255, 255, 255));
}

TEST(Bmp2Tiff, EmptyBitmapRaises)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The buffer is open, so the exception can only come from the empty bitmap.
    EXPECT_THROW(WriteTiffStream(buffer, Bitmap(), 300, 300), std::runtime_error);
    QBuffer closed;
    // The reverse: a valid bitmap and a device that was never opened.
    EXPECT_THROW(WriteTiffStream(closed, Bitmap(2, 2, 8), 300, 300), std::runtime_error);
}

} // namespace
