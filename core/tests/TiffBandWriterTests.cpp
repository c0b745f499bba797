// The TIFF band writer beside the converter's own TIFF save of the whole image, and its failures.
#include "core/TiffBandWriter.h"

#include "core/ImageStages.h"
#include "core/ThreadStart.h"
#include "platform/os/UsableCpus.h"

#include "testdata/support/ChildProcess.h"
#include "testdata/support/WriteFailure.h"
#include "testdata/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

// Pixels of several values at every depth; palettes as the case names them.
Bitmap Pattern(int bits, int w, int h, const char* palette)
{
    Bitmap b(w, h, bits);
    const QString kind = QString::fromLatin1(palette);
    if (kind == QLatin1String("white first")) {
        b.SetPaletteColor(0, qRgb(255, 255, 255));
        b.SetPaletteColor(1, qRgb(0, 0, 0));
    } else if (kind == QLatin1String("colours")) {
        const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 40, 10), qRgb(16, 120, 240)};
        for (int i = 0; i < 4; ++i)
            b.SetPaletteColor(i, colours[i]);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = uint32_t(x * 7 + y * 13 + (x * y) % 5);
            const uint32_t levels = kind == QLatin1String("colours") ? 4 : 256;
            b.SetPixel(x, y, bits == 1 ? v % 3 == 0 : bits == 8 ? v % levels : v * 2654435761u >> 8);
        }
    return b;
}

QByteArray Read(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The image written band by band through a band bitmap of `bandRows` rows.
bool WriteInBands(const Bitmap& image, int bandRows, const QString& file, const TIMG_FILE_INFO& info)
{
    Bitmap band(image.Width(), bandRows, image.Bits());
    for (int i = 0; i < image.PaletteSize(); ++i)
        band.SetPaletteColor(i, image.PaletteColor(i));
    TTiffBandWriter writer;
    if (!writer.Open(file, band, image.Height(), info))
        return false;
    for (int top = 0; top < image.Height(); top += bandRows) {
        const int rows = std::min(bandRows, image.Height() - top);
        band.CopyPixels(image, QRect(0, top, image.Width(), rows), QPoint(0, 0));
        if (!writer.Write(band, 0, rows))
            return false;
    }
    return writer.Close();
}

// FreeImage's file of the whole image, as SaveImageFile would hand it the image.
bool SaveByFreeImage(const Bitmap& image, const QString& file, const TIMG_FILE_INFO& callerInfo)
{
    TIMG_FILE_INFO info = ResolvedSaveInfo(callerInfo);
    info.Compression = TiffSaveCompression(info.Compression, image.Bits());
    return WriteByFreeImage(image, file, QStringLiteral("TIF"), info) == 0;
}

TEST(TiffBandWriterTest, BandsMakeTheFileOfTheWholeImageSave)
{
    struct Case {
        const char* name;
        int bits;
        const char* palette;
    };
    const Case cases[] = {
        {"1-bit black first", 1, "grey"},    {"1-bit white first", 1, "white first"}, {"8-bit grey", 8, "grey"},
        {"8-bit colours", 8, "colours"},     {"24-bit", 24, "none"},
    };
    testsupport::TempTree tree;
    struct Size {
        int width, height, bandRows;
    };
    // Small images of a strip or two and a short last one (3 bands of 7 rows and 2 rows), and LZW images of
    // a strip a row (up to 8 kB) or of 2 rows and a short last one, coded on several threads, the largest
    // in several batches of strips; G4 images coded in runs of rows on several threads, joined at bits
    // that fall anywhere in a byte.
    const Size sizes[] = {{1, 23, 7}, {37, 23, 7}, {203, 23, 7}, {3000, 61, 7}, {9000, 45, 16}, {2100, 77, 77}, {3001, 1001, 333}};
    for (const Case& c : cases)
        for (const int compression : {-1, 1, 4, 5, 9})
            for (const Size& size : sizes) {
                SCOPED_TRACE(::testing::Message() << c.name << ", compression " << compression << ", " << size.width << " x "
                                                  << size.height);
                const bool coded = compression == 9 || (c.bits == 1 && compression == 5); // LZW, G4
                if (!TTiffBandWriter::Writes(c.bits, compression) || (size.width > 203 && !coded))
                    continue;
                const Bitmap image = Pattern(c.bits, size.width, size.height, c.palette);
                TIMG_FILE_INFO info;
                info.Compression = compression;
                info.Xdpi = c.bits == 24 ? 0 : 300.4; // none: the converter's 96 dpi
                info.Ydpi = 199.6;
                const QString reference = tree.file("freeimage.tif"), whole = tree.file("whole.tif"),
                              banded = tree.file("banded.tif");
                ASSERT_TRUE(SaveByFreeImage(image, reference, info));
                const QByteArray expected = Read(reference);
                ASSERT_FALSE(expected.isEmpty());
                ASSERT_EQ(SaveImageFile(image, whole, info), 0);
                EXPECT_TRUE(Read(whole) == expected) << "the converter's save differs from FreeImage's";
                ASSERT_TRUE(WriteInBands(image, size.bandRows, banded, info));
                EXPECT_TRUE(Read(banded) == expected) << "the files differ";
                ASSERT_TRUE(WriteInBands(image, size.height + 5, banded, info)) << "one band larger than the image";
                EXPECT_TRUE(Read(banded) == expected);
            }
    EXPECT_TRUE(TTiffBandWriter::Writes(1, 5));
    EXPECT_TRUE(TTiffBandWriter::Writes(24, -1));
    EXPECT_FALSE(TTiffBandWriter::Writes(24, 6)) << "JPEG is left to the converter";
    EXPECT_FALSE(TTiffBandWriter::Writes(32, 1));
}

// A disk that fills up while the bands are written: a band or the end fails, never both pretend.
TEST(TiffBandWriterTest, ADiskFullMidwayFailsTheWriter)
{
    testsupport::TempTree tree;
    struct Case {
        int bits, compression;
    };
    for (const Case c : {Case{24, 1}, Case{24, 9}, Case{1, 5}}) {
        const int compression = c.compression;
        SCOPED_TRACE(compression);
        const Bitmap image = Pattern(c.bits, 3000, 40, "none");
        TIMG_FILE_INFO info;
        info.Compression = compression;
        TTiffBandWriter writer;
        bool written = true;
        {
            WriteFailureGuard full(64 * 1024);
            ASSERT_TRUE(writer.Open(tree.file("full.tif"), image, 200, info));
            for (int band = 0; band < 5; ++band)
                written = writer.Write(image, 0, 40) && written;
            written = writer.Close() && written;
        }
        EXPECT_FALSE(written);
        EXPECT_FALSE(writer.Close()) << "closed once";
    }
}

// The rows go to the disk behind the writer as they come; a flush that fails there fails the writer as a
// write would, whichever band it came after.
TEST(TiffBandWriterTest, AFlushThatFailsBehindTheWriterFailsIt)
{
    testsupport::TempTree tree;
    const Bitmap image = Pattern(24, 3000, 400, "none"); // 3.6 MB a band, 18 MB in all
    TIMG_FILE_INFO info;
    info.Compression = 1;
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the flush fails" : "the flush succeeds");
        int behind = 0; // flushes on the thread behind the writer; its own last flush succeeds
        const std::thread::id writerThread = std::this_thread::get_id();
        TTiffBandWriter::SetDataSyncHook([&](int) {
            if (std::this_thread::get_id() == writerThread)
                return 0;
            ++behind;
            errno = EIO;
            return fails ? -1 : 0;
        });
        TTiffBandWriter writer;
        bool written = writer.Open(tree.file("flushed.tif"), image, 5 * image.Height(), info);
        for (int band = 0; band < 5; ++band)
            written = writer.Write(image, 0, image.Height()) && written;
        written = writer.Close() && written;
        TTiffBandWriter::SetDataSyncHook({});
        EXPECT_EQ(behind, 1);
        EXPECT_EQ(written, !fails);
    }
}

TEST(TiffBandWriterTest, RowsBeyondTheImageOrAShortImageFail)
{
    testsupport::TempTree tree;
    const Bitmap image = Pattern(8, 10, 6, "grey");
    TIMG_FILE_INFO info;
    {
        TTiffBandWriter writer;
        ASSERT_TRUE(writer.Open(tree.file("a.tif"), image, 10, info));
        EXPECT_TRUE(writer.Write(image, 0, 2));
        EXPECT_TRUE(writer.Write(image, 2, 4));
        EXPECT_FALSE(writer.Close()) << "4 rows missing";
    }
    {
        TTiffBandWriter writer;
        ASSERT_TRUE(writer.Open(tree.file("b.tif"), image, 4, info));
        EXPECT_FALSE(writer.Write(image, 3, 4)) << "past the bitmap";
        EXPECT_FALSE(writer.Write(image, 0, 4)) << "after a failure";
        EXPECT_FALSE(writer.Close());
    }
    TTiffBandWriter never;
    EXPECT_FALSE(never.Open(tree.file("missing/c.tif"), image, 6, info));
    EXPECT_FALSE(never.Close());
}

// The coders of an LZW or a G4 image run on the CPUs this process may use, the calling thread among them.
TEST(TiffBandWriterTest, CodersAreAsManyAsTheProcessHasCpus)
{
    if (os::UsableCpus() < 2)
        GTEST_SKIP() << "this process may use one CPU only";
    testsupport::TempTree tree;
    struct Case {
        const char* name;
        int bits, compression;
    };
    for (const Case c : {Case{"LZW", 8, 9}, Case{"G4", 1, 5}}) {
        SCOPED_TRACE(c.name);
        const Bitmap image = Pattern(c.bits, 3001, 1001, "grey");
        TIMG_FILE_INFO info;
        info.Compression = c.compression;
        const QString file = tree.file("coded.tif");
        const int started = testsupport::RunOnCpus(2, [&] {
            TTiffBandWriter writer;
            if (!writer.Open(file, image, image.Height(), info))
                return 100;
            int starts = 0;
            SetThreadStartFault([&] { ++starts; });
            const bool written = writer.Write(image, 0, image.Height()) && writer.Close();
            SetThreadStartFault(nullptr);
            return written ? starts : 101;
        });
        EXPECT_EQ(started, 1) << "one coder beside the calling thread";
    }
}

} // namespace
