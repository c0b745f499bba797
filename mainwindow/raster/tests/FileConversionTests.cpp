// The whole-file conversions: greyscale and threshold in the image's own memory give FreeImage's own
// conversions pixel for pixel, and the converted files are byte for byte those of FreeImage's route.
#include "mainwindow/raster/FileConversion.h"

#include "mainwindow/raster/RegionEffect.h"
#include "testdata/support/GifBytes.h"
#include "testdata/support/TestSupport.h"

#include <FreeImage.h>
#include <QFile>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Lets unique_ptr unload a FreeImage bitmap. It is not called for a null pointer, so a conversion
// that returns nullptr can be held in a Dib too.
struct DibDeleter {
    void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
using Dib = std::unique_ptr<FIBITMAP, DibDeleter>;

// Noise over every grey level, at 400 dpi.
Dib Noise(int width, int height, int bits)
{
    Dib dib(FreeImage_Allocate(width, height, bits));
    // The seed depends on width and depth alone (37 wide at 24 bits gives 1171), so a second call
    // with the same arguments yields the same pixels.
    uint32_t seed = uint32_t(width * 31 + bits);
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib.get(), y);
        for (unsigned i = 0; i < FreeImage_GetLine(dib.get()); ++i) {
            // The unsigned product wraps at 32 bits by design of the generator. The byte is taken
            // from bits 16 to 23 because the lowest bits of such a sequence repeat after a few
            // steps.
            seed = seed * 1103515245u + 12345u;
            row[i] = BYTE(seed >> 16);
        }
    }
    // The vertical resolution is half the horizontal one, so exchanged axes would be noticed.
    FreeImage_SetDotsPerMeterX(dib.get(), 15748);
    FreeImage_SetDotsPerMeterY(dib.get(), 7874);
    return dib;
}

// Depth, palette, resolution and the pixel bits of every row (the padding apart).
void ExpectSameDib(FIBITMAP* ours, FIBITMAP* theirs)
{
    // Both handles are checked before any FreeImage call reads them. A failure here ends this
    // helper only, not the test.
    ASSERT_TRUE(ours);
    ASSERT_TRUE(theirs);
    ASSERT_EQ(FreeImage_GetBPP(ours), FreeImage_GetBPP(theirs));
    ASSERT_EQ(FreeImage_GetWidth(ours), FreeImage_GetWidth(theirs));
    ASSERT_EQ(FreeImage_GetHeight(ours), FreeImage_GetHeight(theirs));
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(ours), FreeImage_GetDotsPerMeterX(theirs));
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(ours), FreeImage_GetDotsPerMeterY(theirs));
    // Equal palette lengths come first, so that the memcmp stays within both palettes.
    ASSERT_EQ(FreeImage_GetColorsUsed(ours), FreeImage_GetColorsUsed(theirs));
    EXPECT_EQ(std::memcmp(FreeImage_GetPalette(ours), FreeImage_GetPalette(theirs),
                          FreeImage_GetColorsUsed(ours) * sizeof(RGBQUAD)),
              0);
    const unsigned width = FreeImage_GetWidth(ours), bits = FreeImage_GetBPP(ours);
    // A 1-bit row of 37 pixels has 4 whole bytes and 5 bits over. The leftmost pixel sits in the
    // highest bit, so shifting right by 3 drops just the unused bits.
    const unsigned whole = width * bits / 8, rest = width * bits % 8;
    for (unsigned y = 0; y < FreeImage_GetHeight(ours); ++y) {
        const BYTE* a = FreeImage_GetScanLine(ours, int(y));
        const BYTE* b = FreeImage_GetScanLine(theirs, int(y));
        ASSERT_EQ(std::memcmp(a, b, whole), 0) << "row " << y;
        if (rest) {
            ASSERT_EQ(a[whole] >> (8 - rest), b[whole] >> (8 - rest)) << "row " << y;
        }
    }
}

TEST(FileConversion, InPlaceEqualsFreeImagesConversions)
{
    for (int bits : {24, 32})
        for (int width : {1, 7, 37, 64}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            const int height = 11;
            {
                // FreeImage's result is made first, as the in-place conversion may overwrite the
                // source. Source and result are each unloaded at the end of the block, so the
                // result must be a handle of its own; it goes first, before the source whose
                // memory it may use.
                Dib source = Noise(width, height, bits), theirs(FreeImage_ConvertToGreyscale(source.get()));
                Dib ours(GreyscaleInPlace(source.get()));
                ExpectSameDib(ours.get(), theirs.get());
            }
            for (int t : {0, 1, 127, 128, 255}) {
                SCOPED_TRACE(t);
                // Each threshold starts from fresh noise, since the previous round may have
                // changed its source.
                Dib source = Noise(width, height, bits), theirs(FreeImage_Threshold(source.get(), BYTE(t)));
                Dib ours(ThresholdInPlace(source.get(), BYTE(t)));
                ExpectSameDib(ours.get(), theirs.get());
            }
        }
    // Other depths are left to FreeImage's conversions, unchanged.
    Dib palette = Noise(9, 5, 8);
    // The copy spans whole rows with their padding: 9 pixels of 8 bits take a pitch of 12, so 60
    // bytes for the 5 rows.
    const std::vector<BYTE> before(FreeImage_GetBits(palette.get()), FreeImage_GetBits(palette.get()) + FreeImage_GetPitch(palette.get()) * 5);
    EXPECT_EQ(GreyscaleInPlace(palette.get()), nullptr);
    EXPECT_EQ(ThresholdInPlace(palette.get(), 100), nullptr);
    EXPECT_EQ(std::memcmp(FreeImage_GetBits(palette.get()), before.data(), before.size()), 0);
}

// A file that cannot be opened reads as an empty array.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file FreeImage's own route writes: load, convert, save.
QByteArray ByFreeImage(const QString& source, const QString& target, FIBITMAP* (*convert)(FIBITMAP*, int), int value)
{
    // The source format is read from the file's contents, the target format from its name.
    Dib dib(FreeImage_Load(FreeImage_GetFileType(QFile::encodeName(source).constData(), 0), QFile::encodeName(source).constData(), 0));
    Dib result(convert(dib.get(), value));
    EXPECT_TRUE(FreeImage_Save(FreeImage_GetFIFFromFilename(QFile::encodeName(target).constData()), result.get(),
                               QFile::encodeName(target).constData(), 0));
    return Bytes(target);
}

TEST(FileConversion, FilesEqualFreeImagesRoute)
{
    testsupport::TempTree tree;
    struct Case {
        const char* name;
        const char* source;
        int bits, effect, value;
        FIBITMAP* (*convert)(FIBITMAP*, int);
    };
    // The value is a percentage that runs against the grey level: 0 gives 255, 50 gives 127 by
    // integer division, and 100 gives 0. The lambdas capture nothing, which lets them convert to
    // the plain function pointer in Case.
    const auto threshold = [](FIBITMAP* d, int v) { return FreeImage_Threshold(d, BYTE((100 - v) * 255 / 100)); };
    const auto grey = [](FIBITMAP* d, int) { return FreeImage_ConvertToGreyscale(d); };
    const Case cases[] = {
        {"threshold 50 of RGB", "rgb.tif", 24, effect::Threshold, 50, threshold},
        {"threshold 0 of RGB", "rgb.tif", 24, effect::Threshold, 0, threshold},
        {"threshold 100 of RGBA", "rgba.tif", 32, effect::Threshold, 100, threshold},
        {"greyscale of RGB", "rgb.tif", 24, effect::Greyscale, 0, grey},
        {"greyscale of RGBA", "rgba.tif", 32, effect::Greyscale, 0, grey},
        {"greyscale of a palette", "pal.bmp", 8, effect::Greyscale, 0, grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = tree.file(QString::fromLatin1(c.source));
        Dib noise = Noise(53, 17, c.bits);
        // The extension in the case chooses the format, so the palette case goes through a BMP and
        // the others through TIFF.
        ASSERT_TRUE(FreeImage_Save(FreeImage_GetFIFFromFilename(c.source), noise.get(), QFile::encodeName(source).constData(), 0));
        const QString ours = tree.file(QStringLiteral("ours.tif")), theirs = tree.file(QStringLiteral("theirs.tif"));
        // Both routes start from the same saved file and write TIFF, so any difference in pixels,
        // palette or tags shows in the bytes.
        ASSERT_TRUE(ConvertFileByFreeImage(source, ours, c.effect, c.value, false));
        EXPECT_EQ(Bytes(ours), ByFreeImage(source, theirs, c.convert, c.value));
    }
    EXPECT_FALSE(ConvertFileByFreeImage(tree.file(QStringLiteral("missing.tif")), tree.file(QStringLiteral("x.tif")),
                                        effect::Greyscale, 0, false));
}

// A header that declares far more pixels than its file holds is refused before FreeImage decodes it.
TEST(FileConversion, AFileDeclaringMorePixelsThanItHoldsIsNotConverted)
{
    testsupport::TempTree tree;
    const QString source = tree.file(QStringLiteral("tiny.gif")), target = tree.file(QStringLiteral("out.tif"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The count confirms that the whole sample was accepted.
    ASSERT_EQ(f.write(testsupport::TinyGifOfAHugeImage()), 51);
    // Closing flushes the buffered bytes, so that the conversion finds the complete file on disk.
    f.close();
    EXPECT_FALSE(ConvertFileByFreeImage(source, target, effect::Greyscale, 0, false));
    // A refusal must not leave a target file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
