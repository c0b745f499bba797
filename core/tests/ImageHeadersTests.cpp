// What raster headers declare, and every loader refusing a header that declares far more pixels than its
// file can hold before it decodes anything.
#include "core/ImageFallbacks.h"
#include "core/ImageHeaders.h"
#include "core/ImageStages.h"
#include "core/VTimgcvt.h"

#include "testdata/support/GifBytes.h"
#include "testdata/support/TestSupport.h"

#include <FreeImage.h>
#include <QBuffer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>

using testsupport::GifBytes;
using testsupport::TinyGifOfAHugeImage;

namespace {

// The length is passed explicitly, so a zero byte is kept as data instead of ending the string.
QByteArray Bytes2(char first, char second)
{
    const char b[2] = {first, second};
    return QByteArray(b, 2);
}
QByteArray Le16(uint32_t v) { return Bytes2(char(v), char(v >> 8)); }
// The char conversion keeps just the low 8 bits, so neither half needs masking. Le32(54) gives the
// bytes 54, 0, 0, 0, and a negative BMP height cast to unsigned comes out in two's complement.
QByteArray Le32(uint32_t v) { return Le16(v) + Le16(v >> 16); }
QByteArray Be16(uint32_t v) { return Bytes2(char(v >> 8), char(v)); }
// High half first, the reverse of Le32: Be32(640) gives 0, 0, 2, 128.
QByteArray Be32(uint32_t v) { return Be16(v >> 16) + Be16(v); }

// Signature, IHDR and IEND with no pixel data between them. The IHDR length of 13 is 4 + 4 for the
// size, one byte each for depth and colour type, and 3 zero bytes. Both checksums are left as
// zeros, so the size has to be readable without verifying them.
QByteArray Png(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType)
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + Be32(w) + Be32(h) + char(depth) + char(colourType) +
           QByteArray(3, '\0') + QByteArray(4, '\0') + Be32(0) + "IEND" + QByteArray(4, '\0');
}

// SOI, an APP0 segment, fill bytes, then a baseline frame header.
QByteArray Jpeg(uint32_t w, uint32_t h, uint8_t components)
{
    QByteArray j("\xFF\xD8\xFF\xE0", 4);
    // A segment length counts its own two bytes: 2 + 5 + 9 = 16. If it were wrong, a reader
    // skipping the segment would miss the next marker.
    j += Be16(16) + QByteArray("JFIF\0", 5) + QByteArray(9, '\1');
    // The frame length is 2 for itself, 1 for the precision, 2 + 2 for the size, 1 for the
    // component count and 3 per component, so 17 for three components. Height is stored before
    // width.
    j += QByteArray("\xFF\xFF\xFF\xC0", 4) + Be16(8 + 3 * components) + char(8) + Be16(h) + Be16(w) + char(components);
    j += QByteArray(3 * components, '\x11') + QByteArray("\xFF\xD9", 2);
    return j;
}

// The corners are inclusive and the minimum corner stays 0, so an xmax of 1023 declares 1024
// pixels across. Bits are per plane: 8 bits in 3 planes make 24 per pixel.
QByteArray Pcx(uint32_t xmax, uint32_t ymax, uint8_t bits, uint8_t planes)
{
    QByteArray p(128, '\0');
    p[0] = '\x0A';
    p[1] = 5;
    p[2] = 1;
    p[3] = char(bits);
    p.replace(8, 2, Le16(xmax));
    p.replace(10, 2, Le16(ymax));
    p[65] = char(planes);
    return p + QByteArray(8, '\xC1');
}

// A size of 12 selects the short header with 16-bit width and height; any other value gets the
// 40-byte layout (16 bytes of fields and 24 zeros). An unknown size such as 8 therefore changes
// just the size field. A negative height means that rows run from the top down.
QByteArray Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t infoSize = 40)
{
    QByteArray b = "BM" + Le32(0) + Le32(0) + Le32(54) + Le32(infoSize);
    if (infoSize == 12)
        b += Le16(uint32_t(w)) + Le16(uint32_t(h)) + Le16(1) + Le16(bits);
    else
        b += Le32(uint32_t(w)) + Le32(uint32_t(h)) + Le16(1) + Le16(bits) + QByteArray(24, '\0');
    return b + QByteArray(12, '\0');
}

// Takes the bytes by value because QBuffer needs a pointer to an array it may modify; the copy
// outlives the buffer that reads it.
std::optional<TDeclaredImage> DeclaredIn(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadDeclaredImage(buffer);
}

// The coding is only there to fill the struct: the comparison below leaves it out, so Packed says
// nothing about what a case should report.
TDeclaredImage Image(uint64_t w, uint64_t h, int bits) { return {w, h, bits, TPixelCoding::Packed}; }

TEST(DeclaredImage, ReadFromTheHeaderOfEachFormat)
{
    // Bits per pixel are depth times channels: PNG RGBA gives 8 * 4 = 32, while a palette image
    // keeps its index depth of 4. The GIF image at 5, 7 of 100 x 200 reaches 105 x 207, past its
    // 10 x 10 screen. The PNG cut to 20 bytes ends right after its width, so there is no height to
    // report.
    const struct {
        const char* what;
        QByteArray bytes;
        std::optional<TDeclaredImage> declared;
    } cases[] = {
        {"GIF: screen and image", TinyGifOfAHugeImage(), Image(17481, 21569, 8)},
        {"GIF: an image past the screen widens it", GifBytes(10, 10, 5, 7, 100, 200), Image(105, 207, 8)},
        {"GIF cut in its comment", GifBytes(10, 20, 0, 0, 10, 20).left(20), Image(10, 20, 8)},
        {"GIF87a without a table", "GIF87a" + Le16(3) + Le16(4) + QByteArray(3, '\0') + "\x3B", Image(3, 4, 8)},
        {"PNG RGBA", Png(640, 480, 8, 6), Image(640, 480, 32)},
        {"PNG 16-bit grey", Png(7, 9, 16, 0), Image(7, 9, 16)},
        {"PNG palette", Png(7, 9, 4, 3), Image(7, 9, 4)},
        {"PNG of no colour type", Png(7, 9, 8, 5), std::nullopt},
        {"PNG cut short", Png(7, 9, 8, 2).left(20), std::nullopt},
        {"JPEG after APP0 and fill bytes", Jpeg(3000, 2000, 3), Image(3000, 2000, 24)},
        {"JPEG grey", Jpeg(5, 6, 1), Image(5, 6, 8)},
        {"JPEG without a frame header", QByteArray("\xFF\xD8\xFF\xDA\0\x02", 6), std::nullopt},
        {"JPEG with a segment past the end", QByteArray("\xFF\xD8\xFF\xE1\xFF\xFF", 6) + "x", std::nullopt},
        {"BMP bottom-up", Bmp(300, 200, 24), Image(300, 200, 24)},
        {"BMP top-down", Bmp(300, -200, 8), Image(300, 200, 8)},
        {"BMP core header", Bmp(40, 30, 1, 12), Image(40, 30, 1)},
        {"BMP of an unknown header", Bmp(40, 30, 1, 8), std::nullopt},
        {"PCX 8-bit, 3 planes", Pcx(1023, 767, 8, 3), Image(1024, 768, 24)},
        {"PNM P4 with a comment", QByteArray("P4\n# made by hand\n 640 480\n") + QByteArray(10, '\0'), Image(640, 480, 1)},
        {"PNM P6", QByteArray("P6 3 2 255\n") + QByteArray(18, '\0'), Image(3, 2, 24)},
        {"PNM of no number", QByteArray("P5 x 2 255\n"), std::nullopt},
        {"no image", QByteArray("hello world"), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TDeclaredImage> got = DeclaredIn(c.bytes);
        // Must be an ASSERT: the comparison below dereferences both optionals, which is valid only
        // when they agree on having a value.
        ASSERT_EQ(got.has_value(), c.declared.has_value());
        if (got) {
            EXPECT_EQ(std::tie(got->Width, got->Height, got->BitsPerPixel),
                      std::tie(c.declared->Width, c.declared->Height, c.declared->BitsPerPixel));
        }
    }
}

// Sets the global setting for one scope. The initializer of old runs before the constructor body,
// so it captures the earlier value; the destructor puts that back even when a failed ASSERT leaves
// the test early.
struct WinXPMode {
    explicit WinXPMode(bool on) { ImageConverterSettings.WinXPmode = on; }
    ~WinXPMode() { ImageConverterSettings.WinXPmode = old; }
    bool old = ImageConverterSettings.WinXPmode;
};

// Every path that decodes a file, for files of a few hundred bytes at most whose headers declare
// hundreds of megabytes: each refuses the file (the refusal recorded for the load cascade) and fails
// as its load fails, before anything of that size is allocated.
TEST(DeclaredImage, EveryLoaderRefusesAHeaderItsFileCannotHold)
{
    // In frame.gif the screen is a modest 16 x 16 and just the image inside is huge, so checking
    // the screen size alone would let it through. The PCX maximum of 29999 declares 30000 pixels a
    // side.
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"tiny.gif", TinyGifOfAHugeImage()},
        {"frame.gif", GifBytes(16, 16, 0, 0, 30000, 30000)},
        {"tiny.png", Png(30000, 30000, 8, 2)},
        {"tiny.jpg", Jpeg(30000, 30000, 3)},
        {"tiny.pcx", Pcx(29999, 29999, 8, 1)},
        {"tiny.pbm", QByteArray("P5 30000 30000 255\n") + QByteArray(40, '\0')},
        {"tiny.bmp", Bmp(30000, 30000, 24)},
    };
    const WinXPMode wia(true);
    ImageFallbacks& fallbacks = CurrentImageFallbacks();
    ImageStages& stages = CurrentImageStages();
    // The loaders share one signature and return nonzero on failure. Those marked wiaFormatsOnly
    // are skipped for the pcx and pbm files.
    const struct {
        const char* name;
        bool wiaFormatsOnly;
        std::function<int(Bitmap&, const QString&, TIMG_FILE_INFO&)> load;
    } loaders[] = {
        {"FreeImage", false, [&](Bitmap& b, const QString& f, TIMG_FILE_INFO& i) { return stages.ReadFreeImage(b, f, i); }},
        {"picture classes", false, [&](Bitmap& b, const QString& f, TIMG_FILE_INFO& i) { return fallbacks.LoadViaPicture(b, f, i); }},
        {"automation load", true, [&](Bitmap& b, const QString& f, TIMG_FILE_INFO& i) { return fallbacks.LoadViaWia(b, f, i); }},
        {"automation conversion", true, [&](Bitmap&, const QString& f, TIMG_FILE_INFO& i) {
             TIMG_FILE_INFO target{0, 0, -1, -1};
             // The output goes into the source's folder, the root of the temporary tree, which is
             // where the loop looks for a file that should not exist.
             return fallbacks.ConvertImageWia(f, QFileInfo(f).path() + QStringLiteral("/converted.bmp"), i, target);
         }},
    };
    testsupport::TempTree tree;
    for (const auto& f : files) {
        const QString file = tree.write(QString::fromLatin1(f.name), f.bytes);
        // Guards the fixtures themselves: a refusal proves the point only while the file is far
        // too small for its declared size.
        ASSERT_LT(QFileInfo(file).size(), 200) << f.name;
        const bool wiaFormat = !QString::fromLatin1(f.name).endsWith(u"pcx") && !QString::fromLatin1(f.name).endsWith(u"pbm");
        for (const auto& l : loaders) {
            if (l.wiaFormatsOnly && !wiaFormat)
                continue;
            SCOPED_TRACE(std::string(f.name) + " by " + l.name);
            // Drops a refusal left by an earlier load, so the check after this load cannot pass on
            // an old one.
            TakeImageFileRefusal();
            Bitmap bitmap;
            TIMG_FILE_INFO info;
            EXPECT_NE(l.load(bitmap, file, info), 0);
            EXPECT_TRUE(TakeImageFileRefusal()) << "refused for its header";
            EXPECT_TRUE(bitmap.IsNull());
            EXPECT_FALSE(QFileInfo::exists(tree.file(QStringLiteral("converted.bmp"))));
        }
        SCOPED_TRACE(f.name);
        Bitmap bitmap;
        TIMG_FILE_INFO info;
        // The full cascade has to fail as well: no later step may accept a file that the single
        // loaders refuse.
        EXPECT_NE(LoadImageFile(bitmap, file, info), 0);
        EXPECT_TRUE(bitmap.IsNull());
    }
}

// An image well above the size that always passes, whose coding packs it into a small file, still loads
// by every path that reads its format.
TEST(DeclaredImage, ALargeImageThatCodesSmallStillLoads)
{
    testsupport::TempTree tree;
    const QString file = tree.file(QStringLiteral("blank.gif"));
    // The pixels start zeroed, so the image is a single colour index throughout, which LZW codes
    // in very few bytes.
    FIBITMAP* dib = FreeImage_Allocate(4800, 4000, 8);
    ASSERT_NE(dib, nullptr);
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    for (int i = 0; i < 256; ++i)
        palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    const bool saved = FreeImage_Save(FIF_GIF, dib, QFile::encodeName(file).constData(), 0);
    // Released before the result is asserted, because a failing ASSERT returns at once and would
    // leak the bitmap.
    FreeImage_Unload(dib);
    ASSERT_TRUE(saved);
    // 19,200,000 pixels against 16,777,216. A smaller image would pass whatever its file size and
    // prove nothing about the coding.
    ASSERT_GT(qint64(4800) * 4000, qint64(16) << 20) << "above the size that passes whatever its file";
    EXPECT_TRUE(DeclaredImageMayBeLoaded(file));
    Bitmap bitmap;
    TIMG_FILE_INFO info;
    ASSERT_EQ(LoadImageFile(bitmap, file, info), 0);
    EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), QSize(4800, 4000));
    Bitmap picture;
    EXPECT_EQ(CurrentImageFallbacks().LoadViaPicture(picture, file, info), 0);
    // Both loads above must also have left no refusal recorded, beyond having returned 0.
    EXPECT_FALSE(TakeImageFileRefusal());
}

} // namespace
