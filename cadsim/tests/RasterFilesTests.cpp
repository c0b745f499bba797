// The pixel size cadsim reads from a raster file itself, as the CADs do when they attach one.
#include "cadsim/objects/RasterFiles.h"
#include "testdata/support/TestSupport.h"

#include <QDataStream>
#include <gtest/gtest.h>

namespace {

// A TIFF holding `pixels` bytes of image data and one directory with ImageWidth (a short) and
// ImageLength (a long); `directoryLast` puts the directory after the pixels, as most writers do.
QByteArray Tiff(bool little, bool directoryLast, int pixels)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setByteOrder(little ? QDataStream::LittleEndian : QDataStream::BigEndian);
    s.writeRawData(little ? "II" : "MM", 2);
    s << quint16(42) << quint32(directoryLast ? 8 + pixels : 8);
    const auto pixelData = [&] {
        for (int i = 0; i < pixels; ++i)
            s << quint8(0x55);
    };
    if (directoryLast)
        pixelData();
    s << quint16(2);
    s << quint16(256) << quint16(3) << quint32(1) << quint16(640) << quint16(0);
    s << quint16(257) << quint16(4) << quint32(1) << quint32(480);
    s << quint32(0);
    if (!directoryLast)
        pixelData();
    return b;
}

QByteArray Bmp(int32_t width, int32_t height)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData("BM", 2);
    s << int32_t(54) << int32_t(0) << int32_t(54) << int32_t(40) << width << height << int16_t(1) << int16_t(24);
    return b;
}

QByteArray Png(uint32_t width, uint32_t height)
{
    QByteArray b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    QDataStream s(&b, QIODevice::Append);
    s << width << height;
    return b;
}

TEST(RasterFilePixels, ReadsEachFormatWhereverItKeepsTheSize)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        std::optional<std::pair<int, int>> size;
    };
    QByteArray beyond = Tiff(true, false, 0);
    beyond[4] = '\xff'; // a directory past the end
    const Row rows[] = {
        {"TIFF, directory first", Tiff(true, false, 16), std::pair{640, 480}},
        {"TIFF, directory after 100 kB of pixels", Tiff(true, true, 100000), std::pair{640, 480}},
        {"big-endian TIFF, directory last", Tiff(false, true, 70000), std::pair{640, 480}},
        {"TIFF, directory past the end", beyond, std::nullopt},
        {"TIFF, cut inside its directory", Tiff(true, true, 100).left(8 + 100 + 6), std::nullopt},
        {"bottom-up BMP", Bmp(30, 10), std::pair{30, 10}},
        {"top-down BMP", Bmp(30, -10), std::pair{30, 10}},
        {"PNG", Png(1000, 2), std::pair{1000, 2}},
        {"text", "not an image", std::nullopt},
        {"empty", {}, std::nullopt},
    };
    testsupport::TempTree tree;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cadsim::RasterFilePixels(tree.write(QStringLiteral("r.img"), row.bytes)), row.size);
    }
    EXPECT_EQ(cadsim::RasterFilePixels(tree.file(QStringLiteral("missing.tif"))), std::nullopt);
}

} // namespace
