// The image-acquisition stand-in: what it reads, the properties it reports and the conversions it refuses.
#include "platform/os/WiaImage.h"
#include "testdata/support/TestSupport.h"

#include <FreeImage.h>
#include <QFile>
#include <gtest/gtest.h>
#include <tiffio.h>

using testsupport::TempTree;

namespace {

// FreeImage's TIFF plugin reports through libtiff's process-wide handlers; the program sends them to its
// log, the tests drop them.
const bool quietLibTiff = [] {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    return true;
}();

// A small image written by FreeImage in the format and with the flags given.
QString WriteImage(const TempTree& tree, const QString& name, FREE_IMAGE_FORMAT fif, int bpp, int flags = 0)
{
    // Nine pixels do not fill whole bytes at one bit each, so the bilevel images also have a
    // partly used last byte in each row.
    FIBITMAP* dib = FreeImage_Allocate(9, 5, bpp);
    if (bpp == 1) {
        RGBQUAD* pal = FreeImage_GetPalette(dib);
        pal[1].rgbRed = pal[1].rgbGreen = pal[1].rgbBlue = 255;
    }
    FreeImage_SetDotsPerMeterX(dib, 11811); // 300 dpi
    FreeImage_SetDotsPerMeterY(dib, 5906);  // 150 dpi
    const QString path = tree.file(name);
    // An ASSERT cannot be used in a function that returns a value. With EXPECT a failed save is
    // reported and the bitmap is still released below.
    EXPECT_TRUE(FreeImage_Save(fif, dib, QFile::encodeName(path).constData(), flags));
    FreeImage_Unload(dib);
    return path;
}

// Reads the tag with libtiff itself, so the check does not depend on the code under test. A file
// that cannot be opened gives 0, which equals none of the expected tags and so fails the
// comparison.
uint16_t CompressionTag(const QString& path)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    uint16_t c = 0;
    if (tif) {
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &c);
        TIFFClose(tif);
    }
    return c;
}

// Loads through the public interface. Since LoadFile throws WiaError on failure, a caller gets an
// image back only when the file was read.
std::unique_ptr<os::WiaImageFile> Loaded(const QString& path)
{
    auto image = os::CurrentWia().CreateImageFile();
    image->LoadFile(path);
    return image;
}

} // namespace

// The tag is an unsigned 16-bit number but the property shows it as signed. PackBits is 32773,
// which becomes 32773 - 65536 = -32763; the small tags 5, 4 and 1 look the same either way.
TEST(WiaImage, TiffCompressionPropertyIsTheTagAsSigned16Bit)
{
    TempTree tree;
    const struct {
        const char* name;
        int bpp, flags;
        const char* property;
    } rows[] = {
        {"packbits.tif", 8, TIFF_PACKBITS, "-32763"},
        {"lzw.tif", 24, TIFF_LZW, "5"},
        {"g4.tif", 1, TIFF_CCITTFAX4, "4"},
        {"none.tif", 8, TIFF_NONE, "1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto image = Loaded(WriteImage(tree, r.name, FIF_TIFF, r.bpp, r.flags));
        EXPECT_EQ(image->Property("Compression"), QString(r.property));
        EXPECT_EQ(image->PixelDepth(), r.bpp);
        // The file stores whole dots per metre, so the values come back slightly off: 11811 *
        // 0.0254 = 299.9994 and 5906 * 0.0254 = 150.0124. The second needs the wider tolerance.
        EXPECT_NEAR(image->HorizontalResolution(), 300, 0.01);
        EXPECT_NEAR(image->VerticalResolution(), 150, 0.02);
    }
    // Other formats have no such property.
    const auto png = Loaded(WriteImage(tree, "a.png", FIF_PNG, 24));
    EXPECT_THROW(png->Property("Compression"), os::WiaError);
}

TEST(WiaImage, ReadsOnlyItsFiveFormats)
{
    TempTree tree;
    auto image = os::CurrentWia().CreateImageFile();
    // The Targa file is a sound picture that FreeImage itself has just written, so it is refused
    // for its format alone. The next two fail for their content and for not being there.
    EXPECT_THROW(image->LoadFile(WriteImage(tree, "a.tga", FIF_TARGA, 24)), os::WiaError);
    EXPECT_THROW(image->LoadFile(tree.write("broken.bmp", "BM not really")), os::WiaError);
    EXPECT_THROW(image->LoadFile(tree.file("missing.png")), os::WiaError);
    // No load has succeeded on this object yet, so there is no picture to ask. The loop below then
    // loads into the same object, which shows that failed loads do not spoil it.
    EXPECT_THROW(image->PixelDepth(), os::WiaError);
    for (const auto& [name, fif] : {std::pair{"a.bmp", FIF_BMP}, {"a.gif", FIF_GIF}, {"a.jpg", FIF_JPEG}}) {
        SCOPED_TRACE(name);
        // GIF holds at most 8 bits a pixel, so only the JPEG is written with 24.
        EXPECT_NO_THROW(image->LoadFile(WriteImage(tree, name, fif, fif == FIF_JPEG ? 24 : 8)));
    }
}

TEST(WiaImage, ConvertFilterFormatsAndCompressions)
{
    TempTree tree;
    const auto colour = Loaded(WriteImage(tree, "colour.bmp", FIF_BMP, 24));
    const auto mono = Loaded(WriteImage(tree, "mono.bmp", FIF_BMP, 1));
    // Builds a new process with a single Convert filter for each call, so no setting carries over
    // from one conversion to the next. An empty compression leaves the property unset, which lets
    // the default be tested.
    const auto convert = [&](const os::WiaImageFile& image, const QString& format, const QString& compression) {
        auto process = os::CurrentWia().CreateImageProcess();
        const int filter = process->AddFilter(process->FilterId("Convert"));
        process->SetFilterProperty(filter, "FormatID", format);
        if (!compression.isEmpty())
            process->SetFilterProperty(filter, "Compression", compression);
        return process->Apply(image);
    };

    // The first row sets no compression and expects LZW, the default. The bilevel source is needed
    // because the same image goes through both CCITT rows.
    const struct {
        const char* compression;
        uint16_t tag;
    } tiff[] = {{"", COMPRESSION_LZW}, {"Uncompressed", COMPRESSION_NONE}, {"RLE", COMPRESSION_PACKBITS},
                {"CCITT3", COMPRESSION_CCITTFAX3}, {"CCITT4", COMPRESSION_CCITTFAX4}};
    for (const auto& t : tiff) {
        SCOPED_TRACE(t.compression);
        const QString out = tree.file(QString("mono-%1.tif").arg(t.compression));
        convert(*mono, os::WiaFormatTiff, t.compression)->SaveFile(out);
        EXPECT_EQ(CompressionTag(out), t.tag);
    }
    // CCITT needs a bilevel image.
    EXPECT_THROW(convert(*colour, os::WiaFormatTiff, "CCITT4"), os::WiaError);
    EXPECT_THROW(convert(*colour, os::WiaFormatTiff, "CCITT3"), os::WiaError);

    // Every target format takes a colour image (GIF through a palette).
    for (const char* format : {os::WiaFormatBmp, os::WiaFormatPng, os::WiaFormatGif, os::WiaFormatJpeg}) {
        SCOPED_TRACE(format);
        // The name is made from the format id and adds no extension such as .png, so the reload
        // below gets no such hint about the format.
        const QString out = tree.file(QString("c%1").arg(format));
        const auto converted = convert(*colour, format, "");
        converted->SaveFile(out);
        EXPECT_NO_THROW(Loaded(out));
        EXPECT_NEAR(converted->HorizontalResolution(), 300, 0.01);
    }

    auto process = os::CurrentWia().CreateImageProcess();
    EXPECT_THROW(process->FilterId("Sharpen"), os::WiaError);
    // This has to come before AddFilter, because it checks a process that has no filter at all.
    EXPECT_THROW(process->Apply(*colour), os::WiaError) << "no filter";
    const int filter = process->AddFilter(process->FilterId("Convert"));
    // Bad values are refused when they are set, not only in Apply. The last check of this test
    // relies on it: the refused id must not be kept, or Apply would not fail for want of a target
    // format.
    EXPECT_THROW(process->SetFilterProperty(filter, "FormatID", "{00000000-0000-0000-0000-000000000000}"), os::WiaError);
    EXPECT_THROW(process->SetFilterProperty(filter, "Compression", "ZIP"), os::WiaError);
    EXPECT_THROW(process->SetFilterProperty(filter, "Quality", "0"), os::WiaError);
    // Only one filter was added, so the next index names none, and a valid quality does not help.
    EXPECT_THROW(process->SetFilterProperty(filter + 1, "Quality", "50"), os::WiaError);
    EXPECT_THROW(process->Apply(*colour), os::WiaError) << "no target format";
}

// Saves one picture at two qualities and compares the file sizes, which shows that the setting
// gets as far as the JPEG encoder.
TEST(WiaImage, JpegQualityReachesTheFile)
{
    TempTree tree;
    FIBITMAP* dib = FreeImage_Allocate(64, 64, 24);
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 64; ++x) {
            // Each channel wraps at 256, which gives sharp jumps between neighbours that JPEG
            // compresses badly. At x = 1, y = 1 the three values are 37 ^ 11 = 46, 53 and 58. A
            // flat picture would give nearly the same size at both qualities.
            RGBQUAD c{BYTE(x * 37 ^ y * 11), BYTE(y * 53), BYTE((x + y) * 29), 0};
            FreeImage_SetPixelColor(dib, x, y, &c);
        }
    const QString source = tree.file("noise.bmp");
    ASSERT_TRUE(FreeImage_Save(FIF_BMP, dib, QFile::encodeName(source).constData(), 0));
    FreeImage_Unload(dib);
    const auto image = Loaded(source);
    qint64 sizes[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto process = os::CurrentWia().CreateImageProcess();
        const int filter = process->AddFilter(process->FilterId("Convert"));
        process->SetFilterProperty(filter, "FormatID", os::WiaFormatJpeg);
        process->SetFilterProperty(filter, "Quality", i == 0 ? "5" : "98");
        const QString out = tree.file(QString("q%1.jpg").arg(i));
        process->Apply(*image)->SaveFile(out);
        sizes[i] = QFile(out).size();
    }
    // A factor of two leaves room for differences between encoders while still failing if the
    // quality is ignored, as both files would then be equally long.
    EXPECT_LT(sizes[0] * 2, sizes[1]);
}
