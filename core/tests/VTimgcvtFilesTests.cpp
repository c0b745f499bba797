// The converter on real files: round trips, file options, TIFF defaults read back with libtiff.
#include "core/VTimgcvt.h"

#include "core/tests/TiffReadBack.h"
#include "testdata/support/ChildProcess.h"
#include "testdata/support/TestSupport.h"

#include <FreeImage.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

// A bitmap with a pattern of several colours (palette depths: several entries).
Bitmap Pattern(int bits, int w = 13, int h = 7, bool greyPalette = false)
{
    Bitmap b(w, h, bits);
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 40, 10), qRgb(16, 120, 240)};
    // Depths without colours set here keep the palette the Bitmap starts with: 1 bit, and 8 bits
    // with greyPalette, where the values 0, 80, 160 and 240 are used instead.
    if (bits == 4 || (bits == 8 && !greyPalette))
        for (int i = 0; i < 4; ++i)
            b.SetPaletteColor(i, colours[i]);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbours in a row or column differ, so an image shifted by one pixel shows: with 4
            // colours (0,0) gives 0, (1,0) gives 7 % 4 = 3 and (2,1) gives 17 % 4 = 1.
            const int k = (x * 7 + y * 3) % (bits == 1 ? 2 : 4);
            if (bits == 8 && greyPalette)
                b.SetPixel(x, y, uint32_t(k * 80));
            else if (bits <= 8)
                b.SetPixel(x, y, uint32_t(k));
            else
                b.SetPixel(x, y, b.ValueForColor(colours[k]));
        }
    return b;
}

// Pixels that no codec compresses much.
Bitmap Noise(int bits, int w, int h)
{
    Bitmap b(w, h, bits);
    uint32_t state = 12345;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.Row(y);
        // Bytes that hold pixels, rounded up: 300 pixels of 1 bit take 307 / 8 = 38.
        for (int i = 0; i < (w * bits + 7) / 8; ++i) {
            // Unsigned arithmetic wraps by definition. The top byte is used, as the low bits of
            // such a generator repeat after few steps.
            state = state * 1664525u + 1013904223u;
            row[i] = uint8_t(state >> 24);
        }
    }
    return b;
}

// Compares colours, not palette indexes, so a reader may renumber the palette; 0 means equal in
// every pixel. The size is taken from a, so b must be at least as large.
int MaxDifference(const Bitmap& a, const Bitmap& b)
{
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const QRgb p = a.PixelColor(x, y), q = b.PixelColor(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

struct RoundTrip {
    const char* ext;
    int bits;
    // The depth a load gives back, not the one saved: a 32-bit PNG returns with 24 bits, a 1-bit
    // JPEG with 24.
    int loadedBits;
    int tolerance; // lossy formats: of the mean difference
    bool greyPalette;
    int size = 0;  // square size; 0: 13 x 7
};

// The mean forgives the large errors JPEG makes at single pixels beside hard edges, which a
// maximum would not. It is taken over the three channels of each pixel; a must not be empty, or
// the division is by 0.
double MeanDifference(const Bitmap& a, const Bitmap& b)
{
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const QRgb p = a.PixelColor(x, y), q = b.PixelColor(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.Width() * a.Height());
}

class ConverterRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ConverterRoundTrip, PixelsSurvive)
{
    testsupport::TempTree tree;
    const RoundTrip c = GetParam();
    const Bitmap original = Pattern(c.bits, c.size ? c.size : 13, c.size ? c.size : 7, c.greyPalette);
    const QString file = tree.file(QStringLiteral("r.") + c.ext);
    ASSERT_EQ(SaveImageFile(original, file, {150, 150, -1, 95}), 0);
    Bitmap loaded;
    TIMG_FILE_INFO info;
    ASSERT_EQ(LoadImageFile(loaded, file, info), 0);
    EXPECT_EQ(loaded.Width(), original.Width());
    EXPECT_EQ(loaded.Height(), original.Height());
    EXPECT_EQ(loaded.Bits(), c.loadedBits);
    if (c.tolerance == 0)
        EXPECT_EQ(MaxDifference(original, loaded), 0);
    else
        EXPECT_LE(MeanDifference(original, loaded), c.tolerance);
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("r.") + c.ext});
}

// The names are made of extension and depth, and GoogleTest needs them unique, so a pair may stand
// in the table once. The icon row sets its own size, 16 x 16.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConverterRoundTrip,
    ::testing::Values(RoundTrip{"bmp", 1, 1, 0, false}, RoundTrip{"bmp", 4, 4, 0, false}, RoundTrip{"bmp", 8, 8, 0, false},
                      RoundTrip{"bmp", 16, 16, 0, false}, RoundTrip{"bmp", 24, 24, 0, false},
                      RoundTrip{"bmp", 32, 32, 0, false}, RoundTrip{"tif", 1, 1, 0, false},
                      RoundTrip{"tif", 4, 4, 0, false}, RoundTrip{"tif", 8, 8, 0, false},
                      RoundTrip{"tif", 24, 24, 0, false}, RoundTrip{"tiff", 32, 32, 0, false},
                      RoundTrip{"png", 1, 1, 0, false}, RoundTrip{"png", 4, 4, 0, false},
                      RoundTrip{"png", 8, 8, 0, false}, RoundTrip{"png", 24, 24, 0, false},
                      RoundTrip{"png", 32, 24, 0, false}, RoundTrip{"gif", 8, 8, 0, false},
                      RoundTrip{"tga", 8, 8, 0, false}, RoundTrip{"tga", 24, 24, 0, false},
                      RoundTrip{"tga", 32, 32, 0, false}, RoundTrip{"jpg", 24, 24, 50, false},
                      RoundTrip{"jpeg", 8, 8, 6, true}, RoundTrip{"jpg", 1, 24, 25, false},
                      RoundTrip{"pbm", 1, 1, 0, false}, RoundTrip{"pgm", 8, 8, 0, true},
                      RoundTrip{"ppm", 24, 24, 0, false}, RoundTrip{"xpm", 8, 8, 0, false},
                      RoundTrip{"ico", 8, 8, 0, false, 16}, RoundTrip{"wbmp", 1, 1, 0, false}),
    [](const auto& info) { return std::string(info.param.ext) + std::to_string(info.param.bits); });

// Writes a 16 x 4 image of one sample a pixel, in one strip, with libtiff itself, so that the
// loader is tested on files the converter's own writers did not make.
QString WriteLibTiff(const QString& path, int bits, uint16_t compression, uint16_t photometric)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    const uint32_t w = 16, h = 4;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 400.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 400.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row(TIFFScanlineSize(tif));
    for (uint32_t y = 0; y < h; ++y) {
        // At 1 bit the first pixel of the first row is 1 and the rest are 0. Other depths get a
        // ramp over the bytes: byte 2 of row 1 is 2 * 16 + 1 = 33.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = bits == 1 ? (y == 0 && i == 0 ? 0x80 : 0x00) : uint8_t(i * 16 + y);
        TIFFWriteScanline(tif, row.data(), y);
    }
    TIFFClose(tif);
    return path;
}

TEST(ConverterLoad, TiffCompressionAndNormalisation)
{
    testsupport::TempTree tree;
    struct Case {
        const char* name;
        int bits;
        uint16_t tag;
        uint16_t photometric;
        // The converter's own number, not the libtiff tag; RLE and PackBits share 4.
        int code;
    } cases[] = {
        {"lzw.tif", 8, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 9},
        {"rle.tif", 1, COMPRESSION_CCITTRLE, PHOTOMETRIC_MINISWHITE, 4},
        {"g4.tif", 1, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 5},
        {"g3.tif", 1, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISBLACK, 2},
        {"packbits.tif", 8, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 4},
        {"none.tif", 16, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = WriteLibTiff(tree.file(c.name), c.bits, c.tag, c.photometric);
        Bitmap b;
        TIMG_FILE_INFO info;
        ASSERT_EQ(LoadImageFile(b, file, info), 0);
        EXPECT_EQ(info.Compression, c.code);
        EXPECT_NEAR(info.Xdpi, 400, 0.01);
        if (c.bits == 1) {
            // Black is 0 whatever the file's photometric: the one pixel written as 1 is black only
            // when 1 meant black.
            EXPECT_EQ(b.PaletteColor(0), qRgb(0, 0, 0));
            const QRgb expected = c.photometric == PHOTOMETRIC_MINISWHITE ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            EXPECT_EQ(b.PixelColor(0, 0), expected);
            EXPECT_EQ(b.Pixel(0, 0), c.photometric == PHOTOMETRIC_MINISWHITE ? 0u : 1u);
            EXPECT_NE(b.PixelColor(1, 0), expected);
        } else {
            EXPECT_EQ(b.Bits(), 8) << "16-bit grey becomes a standard 8-bit bitmap";
            EXPECT_EQ(b.PixelFormat(), pf8bit);
        }
    }
}

// Bilevel palettes other than black and white are normalised: the palette becomes black, white and
// the pixels follow. In both-dark.png the greys 10 and 90 both lie below 127, so the whole image
// turns black.
TEST(ConverterLoad, MonoPalettesBecomeBlackZero)
{
    testsupport::TempTree tree;
    struct Case {
        const char* name;
        QRgb zero, one;
    } cases[] = {{"white-black.png", qRgb(255, 255, 255), qRgb(0, 0, 0)},
                 {"dark-light.bmp", qRgb(40, 30, 20), qRgb(220, 230, 240)},
                 {"both-dark.png", qRgb(10, 10, 10), qRgb(90, 90, 90)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(9, 2, 1);
        b.SetPaletteColor(0, c.zero);
        b.SetPaletteColor(1, c.one);
        b.SetPixel(3, 1, 1);
        const QString file = tree.file(c.name);
        // Saved with FreeImage directly, so the palette goes to the file as set here and the
        // converter meets it on loading.
        ASSERT_TRUE(FreeImage_Save(FreeImage_GetFIFFromFilename(c.name), b.Dib(), QFile::encodeName(file).constData(), 0));
        Bitmap loaded;
        TIMG_FILE_INFO info;
        ASSERT_EQ(LoadImageFile(loaded, file, info), 0);
        EXPECT_EQ(loaded.PaletteColor(0), qRgb(0, 0, 0));
        EXPECT_EQ(loaded.PaletteColor(1), qRgb(255, 255, 255));
        // Each pixel becomes the nearer of black and white.
        const auto nearest = [](QRgb c) { return qGray(c) > 127 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); };
        // The one pixel set to 1, at (3,1), and one left at 0. For dark-light.bmp qGray gives 228
        // and 31, so white and black.
        EXPECT_EQ(loaded.PixelColor(3, 1), nearest(c.one));
        EXPECT_EQ(loaded.PixelColor(0, 0), nearest(c.zero));
    }
}

TEST(ConverterLoad, LargeBilevelTiffInOneOrManyStrips)
{
    testsupport::TempTree tree;
    // 2 MB of uncompressed input in one strip is decoded while its pages are given back; many strips too.
    const uint32_t w = 4000, h = 4000;
    // 4000 / 8 = 500 bytes a row and 4000 rows make the 2 MB. With 37 rows a strip there are 109
    // strips, the last with 4 rows (108 * 37 = 3996).
    for (uint32_t rowsPerStrip : {h, 37u}) {
        SCOPED_TRACE(rowsPerStrip);
        const QString path = tree.file("big.tif");
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        std::vector<uint8_t> row(w / 8);
        for (uint32_t y = 0; y < h; ++y) {
            // Depends on both the byte and the row, so a row from the wrong place differs: byte 1
            // of row 8 is (131 + 56) ^ 1 = 186.
            for (uint32_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t((i * 131 + y * 7) ^ (y >> 3));
            TIFFWriteScanline(tif, row.data(), y);
        }
        TIFFClose(tif);
        Bitmap b;
        TIMG_FILE_INFO info;
        ASSERT_EQ(LoadImageFile(b, path, info), 0);
        ASSERT_EQ(b.Width(), int(w));
        // The rows are compared as stored bytes: the file is min-is-black already, so the load
        // inverts nothing. ASSERT stops at the first wrong byte instead of reporting up to two
        // million.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t i = 0; i < row.size(); ++i)
                ASSERT_EQ(b.Row(int(y))[i], uint8_t((i * 131 + y * 7) ^ (y >> 3))) << y << " " << i;
    }
}

TEST(ConverterLoad, ResolutionsAndQuality)
{
    testsupport::TempTree tree;
    // A BMP whose header holds 0 pixels per metre.
    Bitmap b = Pattern(24);
    b.SetDotsPerMeter(0, 0);
    const QString bmp = tree.file("zero.bmp");
    ASSERT_TRUE(FreeImage_Save(FIF_BMP, b.Dib(), QFile::encodeName(bmp).constData(), 0));
    Bitmap loaded;
    TIMG_FILE_INFO info;
    ASSERT_EQ(LoadImageFile(loaded, bmp, info), 0);
    EXPECT_EQ(info.Xdpi, 96);
    EXPECT_EQ(info.Ydpi, 96);
    EXPECT_EQ(info.Compression, -1);

    const QString jpg = tree.file("q.jpg");
    ASSERT_EQ(SaveImageFile(b, jpg, {300, 300, -1, -1}), 0);
    ASSERT_EQ(LoadImageFile(loaded, jpg, info), 0);
    // The quality and the resolution do not echo the save, which asked for 300 dpi and left the
    // quality open: the load answers 90 and 96 dpi.
    EXPECT_EQ(info.JPEGQuality, 90);
    EXPECT_EQ(info.Xdpi, 96);
    EXPECT_EQ(loaded.Bits(), 24);

    Bitmap untouched(3, 3, 8);
    TIMG_FILE_INFO kept{1, 2, 3, 4};
    EXPECT_EQ(LoadImageFile(untouched, tree.file("missing.png"), kept), 2);
    EXPECT_EQ(untouched.Width(), 3);
    EXPECT_EQ(kept, (TIMG_FILE_INFO{1, 2, 3, 4}));

    // Not a picture at all: every reader fails, nothing changes.
    const QString junk = tree.write("junk.png", "not a picture");
    // Any failure code will do. kept is not compared, as a load that reached the readers resets
    // it.
    EXPECT_NE(LoadImageFile(untouched, junk, kept), 0);
    EXPECT_EQ(untouched.Width(), 3);
}

// Each byte goes through uint8_t, as a plain char from 0x80 up may be negative and would spread
// its sign over the higher bits. The top byte is widened to 32 bits first, so its shift cannot
// overflow an int. at + 3 must lie inside the array.
uint32_t Le32(const QByteArray& bytes, int at)
{
    return uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// BMP holds pixels per metre as whole numbers: 300 / 0.0254 = 11811.02 is written as 11811, and
// 150 / 0.0254 = 5905.5 as 5906. Converting 5906 back gives 150.01, so the exact 150 expected
// below needs rounding on the way in.
TEST(ConverterSave, BmpResolutionAtOffsets38And42)
{
    testsupport::TempTree tree;
    const QString file = tree.file("res.bmp");
    ASSERT_EQ(SaveImageFile(Pattern(8), file, {300, 150, -1, -1}), 0);
    const QByteArray bytes = tree.read("res.bmp");
    EXPECT_EQ(Le32(bytes, 38), 11811u);
    EXPECT_EQ(Le32(bytes, 42), 5906u);
    double x = 0, y = 0;
    EXPECT_TRUE(ReadBmpResolution(file, x, y));
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 150);
    // A resolution of 0 is written as 96.
    ASSERT_EQ(SaveImageFile(Pattern(8), file, {0, 0, -1, -1}), 0);
    EXPECT_EQ(Le32(tree.read("res.bmp"), 38), 3780u);

    // Four bytes end long before offset 38: both functions refuse, the file keeps its bytes and
    // the outputs keep their values.
    const QString tiny = tree.write("tiny.bmp", "BM12");
    EXPECT_FALSE(WriteBmpResolution(tiny, 300, 300));
    EXPECT_EQ(tree.read("tiny.bmp"), "BM12");
    double keepX = 7, keepY = 8;
    EXPECT_FALSE(ReadBmpResolution(tiny, keepX, keepY));
    EXPECT_EQ(keepX, 7);
}

TEST(ConverterSave, TiffCompressionDefaultsAndFallbacks)
{
    testsupport::TempTree tree;
    struct Case {
        int bits;
        int compression;
        // The tag libtiff must find in the file for the converter's code; -1 and 0 leave the
        // choice to the converter.
        uint16_t tag;
    } cases[] = {
        {1, -1, COMPRESSION_CCITTFAX4}, {1, 0, COMPRESSION_CCITTFAX4}, {24, 0, COMPRESSION_NONE},
        {24, -1, COMPRESSION_NONE},     {8, 9, COMPRESSION_LZW},       {1, 2, COMPRESSION_CCITTFAX3},
        {1, 4, COMPRESSION_PACKBITS},   {24, 6, COMPRESSION_JPEG},
        // No FreeImage route for 3 and 8: the own writer, uncompressed.
        {1, 3, COMPRESSION_NONE},       {1, 8, COMPRESSION_NONE},
        // FreeImage writes colour asked for G4 with LZW.
        {24, 5, COMPRESSION_LZW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, code " + std::to_string(c.compression));
        const QString file = tree.file("c.tif");
        ASSERT_EQ(SaveImageFile(Pattern(c.bits), file, {200, 200, c.compression, -1}), 0);
        const ReadBack f = ReadWithLibTiff(file, false);
        EXPECT_EQ(f.compression, c.tag);
        EXPECT_NEAR(f.xres, 200, 0.01);
        Bitmap back;
        TIMG_FILE_INFO info;
        ASSERT_EQ(LoadImageFile(back, file, info), 0);
        EXPECT_EQ(back.Bits(), c.bits);
        if (c.tag != COMPRESSION_JPEG) {
            EXPECT_EQ(MaxDifference(back, Pattern(c.bits)), 0);
        }
        EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"c.tif"});
    }
}

// The first luminance quantisation value tells libjpeg's quality: 16 * (5000 / q) / 100 below 50,
// 16 * (200 - 2q) / 100 from 50 on.
int FirstLuminanceQuant(const QString& path)
{
    struct Err {
        // Must stay the first member: libjpeg hands back a pointer to it, and the cast in
        // error_exit turns that into the whole Err.
        jpeg_error_mgr pub;
        std::jmp_buf jump;
    } err;
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err.pub);
    // libjpeg's default handler ends the process; this one jumps back to the setjmp below, past
    // the rest of the read. value is assigned after the last call that can jump, so a bad file
    // still answers -1.
    err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Err*>(c->err)->jump, 1); };
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!f)
        return -1;
    int value = -1;
    jpeg_create_decompress(&cinfo);
    if (!setjmp(err.jump)) {
        jpeg_stdio_src(&cinfo, f);
        jpeg_read_header(&cinfo, TRUE);
        value = cinfo.quant_tbl_ptrs[0]->quantval[0];
    }
    // Reached after a good read and after a jump alike, so the decoder and the file are released
    // either way.
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return value;
}

// At quality 40 the formula gives 16 * 125 / 100 = 20, and at 90 it gives 16 * 20 / 100 = 3. At
// 100 it gives 0, which libjpeg raises to 1, the smallest divisor allowed; 1000 must end there
// too.
TEST(ConverterSave, JpegQuality)
{
    testsupport::TempTree tree;
    const QString file = tree.file("q.jpeg");
    ASSERT_EQ(SaveImageFile(Pattern(24), file, {96, 96, -1, -1}), 0);
    EXPECT_EQ(FirstLuminanceQuant(file), 20); // quality 40
    ASSERT_EQ(SaveImageFile(Pattern(24), file, {96, 96, -1, 90}), 0);
    EXPECT_EQ(FirstLuminanceQuant(file), 3);
    ASSERT_EQ(SaveImageFile(Pattern(32), file, {96, 96, -1, 1000}), 0);
    EXPECT_EQ(FirstLuminanceQuant(file), 1); // bounded to 100

    // Colours come back in their channels.
    Bitmap flat(16, 16, 24);
    // One flat colour loses almost nothing to JPEG, so a tolerance of 4 is enough, while red and
    // blue swapped would be off by 190.
    flat.FillRect(QRect(0, 0, 16, 16), flat.ValueForColor(qRgb(200, 40, 10)));
    ASSERT_EQ(SaveImageFile(flat, file, {96, 96, -1, 90}), 0);
    Bitmap back;
    TIMG_FILE_INFO info;
    ASSERT_EQ(LoadImageFile(back, file, info), 0);
    const QRgb c = back.PixelColor(7, 7);
    EXPECT_NEAR(qRed(c), 200, 4);
    EXPECT_NEAR(qGreen(c), 40, 4);
    EXPECT_NEAR(qBlue(c), 10, 4);
}

TEST(ConverterSave, FailedSaveKeepsTheOldFile)
{
    testsupport::TempTree tree;
    const QString gif = tree.write("old.gif", "old bytes");
    // GIF takes no 24-bit bitmap and nothing else writes GIF here.
    EXPECT_EQ(SaveImageFile(Pattern(24), gif, {}), 82);
    EXPECT_EQ(tree.read("old.gif"), "old bytes");
    const QString unknown = tree.write("old.xyz", "old bytes");
    EXPECT_EQ(SaveImageFile(Pattern(8), unknown, {}), 82);
    EXPECT_EQ(SaveImageFile(Bitmap(), tree.file("none.tif"), {}), 99);
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"old.gif", "old.xyz"}));
}

// A disk that fills up during the save: every writer of the converter must notice, keep the old file
// and leave no temporary file behind.
TEST(ConverterSave, FullDiskKeepsTheOldFile)
{
    const struct {
        const char* name;
        int bits;
        int compression;
    } cases[] = {{"out.tif", 24, 1}, {"out.tif", 24, 9}, {"out.tif", 1, 5}, {"out.png", 24, -1},
                 {"out.bmp", 8, -1}, {"out.jpg", 24, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bits) + " bits");
        testsupport::TempTree tree;
        const QString target = tree.file(c.name);
        // Noise keeps the file large under LZW, G4, PNG and JPEG, so that it stays above the 4096
        // given to the child below.
        const Bitmap big = Noise(c.bits, 700, 700);
        TIMG_FILE_INFO info;
        info.Compression = c.compression;
        ASSERT_EQ(SaveImageFile(big, target, info), 0);
        const QByteArray old = tree.read(c.name);
        ASSERT_GT(old.size(), 4096);
        // The save runs in a child process, so the limit does not reach the test's own writes. The
        // child answers 1 when the save failed, which is what is wanted.
        const int result = testsupport::RunInChild([&] { return SaveImageFile(big, target, info) == 0 ? 0 : 1; }, 4096);
        EXPECT_EQ(result, 1) << "the save reports its failure";
        EXPECT_EQ(tree.read(c.name), old);
        EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList{c.name});
    }
}

// A file cut short must not load with grey or garbage in place of the missing part, whichever reader
// of the cascade would take it.
TEST(ConverterLoad, FilesCutShortAreRefused)
{
    const struct {
        const char* name;
        int bits;
        int compression;
    } cases[] = {{"cut.tif", 24, 1}, {"cut.tif", 24, 9}, {"cut.tif", 1, 5}, {"cut.tif", 8, 4}, {"cut.jpg", 24, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " compression " + std::to_string(c.compression));
        testsupport::TempTree tree;
        const QString file = tree.file(c.name);
        TIMG_FILE_INFO info;
        info.Compression = c.compression;
        // Noise fills the file with pixel data: 24 bits uncompressed take 300 * 300 * 3 = 270000
        // bytes, of which the cut removes about a third.
        ASSERT_EQ(SaveImageFile(Noise(c.bits, 300, 300), file, info), 0);
        Bitmap whole;
        ASSERT_EQ(LoadImageFile(whole, file, info), 0);
        QFile cut(file);
        ASSERT_TRUE(cut.resize(cut.size() * 2 / 3));
        Bitmap back;
        EXPECT_NE(LoadImageFile(back, file, info), 0);
    }
}

// Headers that declare far more pixels than their files hold, or than memory takes, fail at once
// (no allocation of gigabytes, no sanitizer abort).
TEST(ConverterLoad, ImpossibleDeclaredSizesAreRefused)
{
    testsupport::TempTree tree;
    {
        const QString file = tree.file("huge.tif");
        TIFF* tif = TIFFOpen(QFile::encodeName(file).constData(), "w");
        ASSERT_NE(tif, nullptr);
        // 100000 x 100000 grey pixels are 10 GB once decoded, while the file holds 16 bytes of
        // data.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 100000u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 100000u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 100000u);
        char data[16] = {};
        // Raw: the bytes are stored as they are, without LZW encoding, and the one strip stands
        // for all 100000 rows.
        TIFFWriteRawStrip(tif, 0, data, sizeof data);
        TIFFClose(tif);
        ASSERT_LT(QFileInfo(file).size(), 400);
        Bitmap b;
        TIMG_FILE_INFO info;
        EXPECT_NE(LoadImageFile(b, file, info), 0);
        EXPECT_TRUE(b.IsNull());
    }
    // At 24 bits the larger side needs 3 * 10^12 bytes and 60000 needs 10.8 * 10^9; neither size
    // fits in 32 bits, so a computation in that width would wrap to a smaller one.
    for (const uint32_t side : {1000000u, 60000u}) {
        SCOPED_TRACE(side);
        // BITMAPFILEHEADER + BITMAPINFOHEADER of a 24-bit image, a few pixels of data.
        QByteArray bmp(54 + 12, '\0');
        const auto put32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bmp[at + i] = char(v >> (8 * i));
        };
        bmp[0] = 'B';
        bmp[1] = 'M';
        // Little-endian fields: file size 66, pixel data at 54 (14 + 40), info header of 40 bytes,
        // then width and height. The bytes at 26 and 28 are the planes and the bits per pixel; the
        // rest stay 0, which means uncompressed.
        put32(2, uint32_t(bmp.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, side);
        put32(22, side);
        bmp[26] = 1;
        bmp[28] = 24;
        const QString file = tree.write("huge.bmp", bmp);
        Bitmap b;
        TIMG_FILE_INFO info;
        EXPECT_NE(LoadImageFile(b, file, info), 0);
    }
}

} // namespace
