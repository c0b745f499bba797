// The core's TIFF reader against FreeImage's: the same bitmap (depth, palette, every pixel, resolution)
// for each layout, coding and depth it decodes itself, and a clean refusal of what it leaves to FreeImage.
#include "core/LibTiff.h"
#include "core/VTimgcvt.h"
#include "testdata/support/FlatTiff.h"
#include "testdata/support/TestSupport.h"

#include <FreeImage.h>
#include <QFile>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QImage>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

struct TiffCase {
    const char* name;
    int bits; // 1, 8 or 24
    uint16_t compression;
    uint16_t photometric;
    bool tiled;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t predictor = PREDICTOR_NONE;
    bool resolution = true;
    uint16_t unit = RESUNIT_INCH;
    bool decodedHere = true; // false: left to FreeImage
};

constexpr uint32_t kWidth = 37, kHeight = 29; // odd sizes: partial bytes, tiles and strips at both edges

uint8_t Sample(uint32_t x, uint32_t y, uint32_t s) { return uint8_t((x * 37u + y * 101u + s * 71u) ^ (x * y)); }

// directoryFirst: the directory goes before the pixel data (as many writers place it), so that a file cut
// short loses pixel data and keeps its directory.
bool WriteCase(const TiffCase& c, const QString& path, bool directoryFirst = false)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    const uint16_t samples = c.bits == 24 ? 3 : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(c.bits == 1 ? 1 : 8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, c.orientation);
    if (c.predictor != PREDICTOR_NONE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, c.predictor);
    if (c.compression == COMPRESSION_JPEG)
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
    if (c.resolution) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 150.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, c.unit);
    }
    const uint32_t rowBytes = c.bits == 1 ? (kWidth + 7) / 8 : kWidth * samples;
    std::vector<uint8_t> image(size_t(rowBytes) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* row = image.data() + size_t(y) * rowBytes;
            if (c.bits == 1)
                row[x / 8] = uint8_t(row[x / 8] | ((Sample(x, y, 0) & 0x10) ? 0x80 >> (x % 8) : 0));
            else
                for (uint32_t s = 0; s < samples; ++s)
                    row[x * samples + s] = Sample(x, y, s);
        }
    bool ok = true;
    if (c.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     uint32_t(c.compression == COMPRESSION_CCITTFAX4 ? kHeight : c.compression == COMPRESSION_JPEG ? 16 : 6));
    }
    if (directoryFirst) {
        TIFFDeferStrileArrayWriting(tif);
        TIFFWriteCheck(tif, c.tiled, "test");
        ok = TIFFWriteDirectory(tif) && TIFFSetDirectory(tif, 0);
    }
    if (c.tiled) {
        const uint32_t tile = 16;
        const uint32_t tileRow = c.bits == 1 ? tile / 8 : tile * samples;
        std::vector<uint8_t> buf(size_t(tileRow) * tile);
        for (uint32_t ty = 0; ok && ty < kHeight; ty += tile)
            for (uint32_t tx = 0; ok && tx < kWidth; tx += tile) {
                std::fill(buf.begin(), buf.end(), 0);
                const uint32_t at = c.bits == 1 ? tx / 8 : tx * samples;
                for (uint32_t r = 0; r < tile && ty + r < kHeight; ++r)
                    for (uint32_t b = 0; b < tileRow && at + b < rowBytes; ++b)
                        buf[r * tileRow + b] = image[size_t(ty + r) * rowBytes + at + b];
                ok = TIFFWriteTile(tif, buf.data(), tx, ty, 0, 0) >= 0;
            }
    } else {
        const uint32_t rows = TIFFStripSize(tif) / rowBytes;
        for (uint32_t s = 0; ok && s < TIFFNumberOfStrips(tif); ++s) {
            const uint32_t n = std::min(rows, kHeight - s * rows);
            ok = TIFFWriteEncodedStrip(tif, s, image.data() + size_t(s) * rows * rowBytes, tmsize_t(n) * rowBytes) >= 0;
        }
    }
    if (directoryFirst)
        ok = ok && TIFFForceStrileArrayWriting(tif);
    TIFFClose(tif);
    return ok;
}

// An image in strips of `rowsPerStrip` rows, each row's bytes (contiguous samples) made by row(y, bytes).
bool WriteRows(const QString& path, uint32_t width, uint32_t height, uint16_t bits, uint16_t samples,
               uint16_t photometric, uint16_t compression, uint32_t rowsPerStrip,
               const std::function<void(uint32_t y, std::vector<uint8_t>& bytes)>& row)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    std::vector<uint8_t> bytes((size_t(width) * bits * samples + 7) / 8);
    bool ok = true;
    for (uint32_t y = 0; ok && y < height; ++y) {
        row(y, bytes);
        ok = TIFFWriteScanline(tif, bytes.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

Bitmap ReadByFreeImage(const QString& path)
{
    return Bitmap::FromLoadedDib(FreeImage_Load(FIF_TIFF, QFile::encodeName(path).constData(), 0));
}

// Every pixel, the palette and the resolution; the first difference is named.
void ExpectSameBitmap(const Bitmap& ours, const Bitmap& theirs)
{
    ASSERT_FALSE(theirs.IsNull());
    ASSERT_FALSE(ours.IsNull());
    ASSERT_EQ(ours.Bits(), theirs.Bits());
    ASSERT_EQ(ours.Width(), theirs.Width());
    ASSERT_EQ(ours.Height(), theirs.Height());
    EXPECT_EQ(ours.DotsPerMeterX(), theirs.DotsPerMeterX());
    EXPECT_EQ(ours.DotsPerMeterY(), theirs.DotsPerMeterY());
    ASSERT_EQ(ours.PaletteSize(), theirs.PaletteSize());
    for (int i = 0; i < ours.PaletteSize(); ++i)
        ASSERT_EQ(ours.PaletteColor(i), theirs.PaletteColor(i)) << "palette entry " << i;
    for (int y = 0; y < ours.Height(); ++y)
        for (int x = 0; x < ours.Width(); ++x)
            ASSERT_EQ(ours.Pixel(x, y), theirs.Pixel(x, y)) << "pixel " << x << ", " << y;
}

const TiffCase kCases[] = {
    // 1 bit, both polarities, every coding and layout
    {"mono_none_strips", 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, false},
    {"mono_white_none_strips", 1, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, false},
    {"mono_lzw_strips", 1, COMPRESSION_LZW, PHOTOMETRIC_MINISWHITE, false},
    {"mono_deflate_tiles", 1, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, true},
    {"mono_packbits_tiles", 1, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISWHITE, true},
    {"mono_none_tiles", 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, true},
    {"mono_g4_strip", 1, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, false},
    {"mono_g4_tiles", 1, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, true},
    // 8-bit grey
    {"grey_none_strips", 8, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, false},
    {"grey_lzw_predictor_strips", 8, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, false, ORIENTATION_TOPLEFT, PREDICTOR_HORIZONTAL},
    {"grey_deflate_tiles", 8, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, true},
    {"grey_packbits_tiles", 8, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, true},
    // 8-bit RGB
    {"rgb_none_strips", 24, COMPRESSION_NONE, PHOTOMETRIC_RGB, false},
    {"rgb_lzw_strips", 24, COMPRESSION_LZW, PHOTOMETRIC_RGB, false},
    {"rgb_deflate_predictor_strips", 24, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, false, ORIENTATION_TOPLEFT, PREDICTOR_HORIZONTAL},
    {"rgb_packbits_strips", 24, COMPRESSION_PACKBITS, PHOTOMETRIC_RGB, false},
    {"rgb_none_tiles", 24, COMPRESSION_NONE, PHOTOMETRIC_RGB, true},
    {"rgb_lzw_tiles", 24, COMPRESSION_LZW, PHOTOMETRIC_RGB, true},
    // orientation and resolution
    {"rgb_bottom_up", 24, COMPRESSION_NONE, PHOTOMETRIC_RGB, false, ORIENTATION_BOTLEFT},
    {"mono_bottom_up_tiles", 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, true, ORIENTATION_BOTLEFT},
    {"grey_no_resolution", 8, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, false, ORIENTATION_TOPLEFT, PREDICTOR_NONE, false},
    {"rgb_centimetres", 24, COMPRESSION_LZW, PHOTOMETRIC_RGB, false, ORIENTATION_TOPLEFT, PREDICTOR_NONE, true, RESUNIT_CENTIMETER},
    {"mono_no_unit", 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, false, ORIENTATION_TOPLEFT, PREDICTOR_NONE, true, RESUNIT_NONE},
    // left to FreeImage
    {"grey_white_is_zero", 8, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, false, ORIENTATION_TOPLEFT, PREDICTOR_NONE, true, RESUNIT_INCH, false},
    {"rgb_jpeg", 24, COMPRESSION_JPEG, PHOTOMETRIC_RGB, false, ORIENTATION_TOPLEFT, PREDICTOR_NONE, true, RESUNIT_INCH, false},
};

TEST(TiffReader, SameBitmapAsFreeImage)
{
    testsupport::TempTree tree;
    for (const TiffCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.file(QString::fromLatin1(c.name) + ".tif");
        ASSERT_TRUE(WriteCase(c, path));
        Bitmap direct;
        EXPECT_EQ(ReadPlainTiff(path, direct), c.decodedHere);
        if (c.decodedHere)
            ExpectSameBitmap(direct, ReadByFreeImage(path));
        ExpectSameBitmap(ReadTiffBitmap(path), ReadByFreeImage(path));
        if (c.bits == 1) {
            Bitmap bilevel;
            EXPECT_TRUE(ReadBilevelTiff(path, bilevel));
            ExpectSameBitmap(bilevel, ReadByFreeImage(path));
        }
    }
}

// What the crop cuts from the whole image: a blank bitmap of the part's size with the part copied in.
Bitmap CutOfWhole(const Bitmap& whole, const QRect& part)
{
    const QRect clipped = whole.Clipped(part);
    Bitmap cut = whole.BlankLike(clipped.width(), clipped.height());
    EXPECT_TRUE(cut.CopyFrom(whole, clipped.topLeft()));
    return cut;
}

// The same pixels, and the same bytes of every row as far as the row's pixels reach (the bits past the
// width of a 1-bit row included: a writer stores them).
void ExpectSameRowBytes(const Bitmap& ours, const Bitmap& theirs)
{
    ExpectSameBitmap(ours, theirs);
    const size_t bytes = (size_t(ours.Width()) * size_t(ours.Bits()) + 7) / 8;
    for (int y = 0; y < ours.Height(); ++y)
        ASSERT_EQ(std::memcmp(ours.Row(y), theirs.Row(y), bytes), 0) << "row " << y;
}

// A part of the image decodes to what the crop cuts from the whole: parts across strips and tiles, at odd
// bit offsets of 1-bit rows, single rows and pixels, and parts reaching past the image (clipped).
TEST(TiffReader, PartIsTheCutOfTheWholeImage)
{
    testsupport::TempTree tree;
    const QRect parts[] = {{0, 0, int(kWidth), int(kHeight)}, {5, 3, 20, 17},  {16, 16, 21, 13}, {36, 28, 1, 1},
                           {0, 7, int(kWidth), 1},           {9, 0, 3, 29},   {-3, -2, 10, 8},  {30, 20, 40, 40}};
    for (const TiffCase& c : kCases) {
        if (!c.decodedHere)
            continue;
        SCOPED_TRACE(c.name);
        const QString path = tree.file(QString::fromLatin1(c.name) + ".tif");
        ASSERT_TRUE(WriteCase(c, path));
        Bitmap whole;
        ASSERT_TRUE(ReadPlainTiff(path, whole));
        for (const QRect& part : parts) {
            SCOPED_TRACE(testing::Message() << "part " << part.x() << ", " << part.y() << ", " << part.width() << " x "
                                            << part.height());
            Bitmap cut;
            ASSERT_TRUE(ReadPlainTiffPart(path, part, cut));
            ExpectSameRowBytes(cut, CutOfWhole(whole, part));
        }
        Bitmap outside;
        EXPECT_FALSE(ReadPlainTiffPart(path, QRect(int(kWidth), 0, 5, 5), outside));
        EXPECT_TRUE(outside.IsNull());
    }
}

// The converter's part load against its whole load and the cut: the same bitmap and options, and the same
// file when saved, for a TIFF decoded here in bands side by side (many strips, several megabytes), one in a
// single strip, one left to FreeImage and a PNG; nothing of the part inside the image fails with 12.
TEST(TiffReader, LoadingAPartGivesTheCutOfTheWholeLoad)
{
    testsupport::TempTree tree;
    const QString banded = tree.file("banded.tif");
    {
        constexpr uint32_t w = 2000, h = 1200; // 7.2 MB in strips of 7 rows
        ASSERT_TRUE(WriteRows(banded, w, h, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 7, [](uint32_t y, std::vector<uint8_t>& row) {
            for (uint32_t i = 0; i < row.size(); ++i)
                row[i] = Sample(i / 3 / 7, y / 5, i % 3);
        }));
    }
    { // the whole image decoded in bands against FreeImage's reader
        Bitmap whole;
        ASSERT_TRUE(ReadPlainTiff(banded, whole));
        ExpectSameBitmap(whole, ReadByFreeImage(banded));
    }
    const QString single = tree.file("single.tif"), jpeg = tree.file("jpeg.tif"), png = tree.file("plain.png");
    ASSERT_TRUE(WriteCase(kCases[6], single));
    ASSERT_TRUE(WriteCase(kCases[std::size(kCases) - 1], jpeg));
    {
        QImage image(int(kWidth), int(kHeight), QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(Sample(uint32_t(x), uint32_t(y), 0), Sample(uint32_t(x), uint32_t(y), 1), 9));
        ASSERT_TRUE(image.save(png));
    }
    struct Case {
        const char* name;
        QString file;
        QRect part;
    };
    for (const Case& c : {Case{"banded, inside", banded, QRect(151, 121, 1701, 1003)}, Case{"banded, whole", banded, QRect(0, 0, 2000, 1200)},
                          Case{"banded, past the end", banded, QRect(1900, 1100, 300, 300)},
                          Case{"single strip", single, QRect(3, 5, 30, 20)}, Case{"FreeImage", jpeg, QRect(3, 5, 30, 20)},
                          Case{"PNG", png, QRect(-1, 2, 30, 40)}}) {
        SCOPED_TRACE(c.name);
        Bitmap whole, part;
        TIMG_FILE_INFO wholeInfo, partInfo;
        ASSERT_EQ(LoadImageFile(whole, c.file, wholeInfo), 0);
        ASSERT_EQ(LoadImageFilePart(part, c.file, c.part, partInfo), 0);
        const Bitmap cut = CutOfWhole(whole, c.part);
        ExpectSameRowBytes(part, cut);
        EXPECT_EQ(partInfo, wholeInfo);
        const QString a = tree.file("a.tif"), b = tree.file("b.tif");
        TIMG_FILE_INFO lzw = wholeInfo;
        lzw.Compression = cut.Bits() == 1 ? 5 : 9;
        ASSERT_EQ(SaveImageFile(cut, a, lzw), 0);
        ASSERT_EQ(SaveImageFile(part, b, lzw), 0);
        QFile fa(a), fb(b);
        ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        EXPECT_TRUE(fa.readAll() == fb.readAll());
    }
    Bitmap kept(3, 3, 24), outside;
    TIMG_FILE_INFO info;
    EXPECT_EQ(LoadImageFilePart(kept, banded, QRect(2000, 0, 10, 10), info), 12);
    EXPECT_EQ(kept.Width(), 3);
    EXPECT_EQ(LoadImageFilePart(outside, png, QRect(-20, 0, 10, 10), info), 12);
    EXPECT_TRUE(outside.IsNull());
}

// A scan of some megabytes in one G4 strip, decoded by one thread while its bitmap's pages are mapped ahead of
// it: every row holds the bits coded.
TEST(TiffReader, ALargeScanInOneStripDecodesEveryRow)
{
    testsupport::TempTree tree;
    const QString path = tree.file("scan.tif");
    constexpr uint32_t width = 8192, height = 4800, rowBytes = width / 8;
    const auto row = [](uint32_t y, std::vector<uint8_t>& bits) {
        for (uint32_t b = 0; b < rowBytes; ++b)
            bits[b] = uint8_t((b / (1 + y % 5) * 29 + y / 3 * 7) & 0xFF) & (y % 64 < 40 ? 0xFF : 0x0F);
    };
    ASSERT_TRUE(WriteRows(path, width, height, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, height, row));
    std::vector<uint8_t> bits(rowBytes);
    Bitmap scan;
    ASSERT_TRUE(ReadBilevelTiff(path, scan));
    ASSERT_EQ(scan.Width(), int(width));
    ASSERT_EQ(scan.Height(), int(height));
    int wrong = 0;
    for (uint32_t y = 0; y < height; ++y) {
        row(y, bits);
        wrong += std::memcmp(scan.Row(int(y)), bits.data(), rowBytes) != 0;
    }
    EXPECT_EQ(wrong, 0) << "rows";
}

// A file cut short (in its pixel data, its directory kept; or before its directory) and a strip whose coded
// data is garbage give no bitmap, and the converter's load fails with nothing loaded.
TEST(TiffReader, DamagedFilesFailCleanly)
{
    testsupport::TempTree tree;
    const auto expectRefused = [](const QString& file) {
        Bitmap bmp;
        EXPECT_FALSE(ReadPlainTiff(file, bmp));
        EXPECT_TRUE(ReadTiffBitmap(file).IsNull());
        Bitmap loaded;
        TIMG_FILE_INFO info;
        EXPECT_NE(LoadImageFile(loaded, file, info), 0);
        EXPECT_TRUE(loaded.IsNull());
    };
    for (const TiffCase& c : {kCases[1], kCases[3], kCases[10], kCases[13], kCases[17]}) {
        SCOPED_TRACE(c.name);
        for (bool directoryFirst : {true, false}) {
            SCOPED_TRACE(directoryFirst ? "directory first" : "directory last");
            const QString path = tree.file(QString::fromLatin1(c.name) + ".tif");
            ASSERT_TRUE(WriteCase(c, path, directoryFirst));
            Bitmap whole;
            ASSERT_TRUE(ReadPlainTiff(path, whole));
            QFile f(path);
            ASSERT_TRUE(f.resize(f.size() * 3 / 4));
            expectRefused(path);
        }
    }
    // Garbage in the coded data of an LZW and a deflate strip.
    for (const TiffCase& c : {kCases[10], kCases[13]}) {
        SCOPED_TRACE(c.name);
        const QString path = tree.file(QString::fromLatin1(c.name) + "_garbage.tif");
        ASSERT_TRUE(WriteCase(c, path, true));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        ASSERT_TRUE(f.seek(size / 2));
        ASSERT_EQ(f.write(QByteArray(int(size / 4), '\xFF')), size / 4);
        f.close();
        Bitmap bmp;
        EXPECT_FALSE(ReadPlainTiff(path, bmp));
    }
}

// Pixels of several samples under a byte each: FreeImage misreads them or aborts (8 one-bit samples), so
// the load refuses them before any decoder runs; a one-sample 4-bit image still loads.
TEST(TiffReader, SubByteSamplesOfSeveralPerPixelAreRefused)
{
    testsupport::TempTree tree;
    struct Layout {
        const char* name;
        uint16_t bits;
        uint16_t samples;
        uint16_t photometric;
        bool loads;
    };
    for (const Layout& l : {Layout{"eight one-bit samples", 1, 8, PHOTOMETRIC_MINISBLACK, false},
                            Layout{"two four-bit samples", 4, 2, PHOTOMETRIC_MINISBLACK, false},
                            Layout{"four-bit RGB", 4, 3, PHOTOMETRIC_RGB, false},
                            Layout{"one four-bit sample", 4, 1, PHOTOMETRIC_MINISBLACK, true}}) {
        SCOPED_TRACE(l.name);
        const QString path = tree.file(QString::fromLatin1(l.name) + ".tif");
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
        std::vector<uint8_t> row((kWidth * l.bits * l.samples + 7) / 8);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = Sample(uint32_t(i), y, 0);
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        }
        TIFFClose(tif);
        TTiffProbe probe;
        ASSERT_TRUE(ProbeTiff(path, probe));
        QString why;
        EXPECT_EQ(TiffMayBeDecoded(probe, &why), l.loads) << why.toStdString();
        EXPECT_EQ(ReadTiffBitmap(path).IsNull(), !l.loads);
        Bitmap loaded;
        TIMG_FILE_INFO info;
        EXPECT_EQ(LoadImageFile(loaded, path, info) == 0, l.loads);
        EXPECT_EQ(loaded.IsNull(), !l.loads);
    }
}

// Samples whose bare numbers are not what the image shows: CIELab colour comes as its RGB, grey in signed
// integers with its range spread over black to white (the least value black); other signed layouts are
// refused, and no later reader shows their numbers instead.
TEST(TiffReader, LabAndSignedSamplesLoadAsTheyShowOrAreRefused)
{
    testsupport::TempTree tree;
    // Lab as stored: L in 0..100 scaled to the sample's range, a and b signed (in 256ths for 16 bits).
    const auto lab = [](int bits, int L, int a, int b) {
        testsupport::FlatTiff t;
        t.photometric = PHOTOMETRIC_CIELAB;
        t.bits = uint16_t(bits);
        const int unit = bits == 8 ? 1 : 256;
        t.pixel = {(L * (bits == 8 ? 255 : 65535) + 50) / 100, a * unit, b * unit};
        return t;
    };
    const auto signedGrey = [](int bits, int v, uint16_t photometric = PHOTOMETRIC_MINISBLACK) {
        testsupport::FlatTiff t;
        t.photometric = photometric;
        t.format = SAMPLEFORMAT_INT;
        t.bits = uint16_t(bits);
        t.pixel = {v};
        return t;
    };
    const auto tiled = [](testsupport::FlatTiff t) {
        t.tiled = true;
        return t;
    };
    testsupport::FlatTiff signedRgb = signedGrey(16, 27520, PHOTOMETRIC_RGB);
    signedRgb.pixel = {27520, 0, 0};
    struct Layout {
        const char* name;
        testsupport::FlatTiff tiff;
        int red, green, blue; // the loaded colour; -1: refused
        int tolerance = 1;
    };
    const Layout layouts[] = {
        // L* 92.16 (the byte 235): relative luminance 0.8085, through the display's gamma of 2.4.
        {"CIELab light grey", lab(8, 92, 0, 0), 233, 233, 233, 2},
        {"CIELab red", lab(8, 54, 81, 70), 255, 0, 0, 25},
        {"CIELab in tiles", tiled(lab(8, 92, 0, 0)), 233, 233, 233, 2},
        {"CIELab of 16 bits", lab(16, 92, 0, 0), 232, 232, 232, 2},
        {"signed 16-bit grey, light", signedGrey(16, 27520), 235, 235, 235},
        {"signed 16-bit grey, least", signedGrey(16, -32768), 0, 0, 0},
        {"signed 16-bit grey, zero", signedGrey(16, 0), 128, 128, 128},
        {"signed 16-bit grey, greatest", signedGrey(16, 32767), 255, 255, 255},
        {"signed 16-bit grey, white is zero", signedGrey(16, 27520, PHOTOMETRIC_MINISWHITE), 20, 20, 20},
        {"signed 8-bit grey", signedGrey(8, 107), 235, 235, 235},
        {"signed 16-bit grey in tiles", tiled(signedGrey(16, 27520)), -1, -1, -1},
        {"signed 16-bit RGB", signedRgb, -1, -1, -1},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        const QString path = tree.file(QString::fromLatin1(l.name) + ".tif");
        ASSERT_TRUE(testsupport::WriteFlatTiff(path, l.tiff));
        Bitmap loaded;
        TIMG_FILE_INFO info;
        const int result = LoadImageFile(loaded, path, info);
        if (l.red < 0) {
            EXPECT_NE(result, 0);
            EXPECT_TRUE(loaded.IsNull());
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_EQ(loaded.Width(), int(l.tiff.width));
        ASSERT_EQ(loaded.Height(), int(l.tiff.height));
        for (const auto& [x, y] : {std::pair{0, 0}, {18, 14}, {36, 28}}) {
            const QRgb c = loaded.PixelColor(x, y);
            EXPECT_NEAR(qRed(c), l.red, l.tolerance) << x << "," << y;
            EXPECT_NEAR(qGreen(c), l.green, l.tolerance) << x << "," << y;
            EXPECT_NEAR(qBlue(c), l.blue, l.tolerance) << x << "," << y;
        }
    }
}

} // namespace
