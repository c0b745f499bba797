/*
 * Feeds GetImageSize headers put together byte by byte, then small files saved by Qt. The handmade
 * ones reach cases an ordinary writer rarely produces: both byte orders, truncated headers, a
 * bottom-up flag turned round and contents that do not fit the extension.
 */
#include "calibration/ImageSize.h"

#include "testdata/support/TestSupport.h"

#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using testsupport::TempTree;

// These helpers fix the byte order whatever the host uses. The 32-bit ones take signed values
// because a BMP height may be negative.
QByteArray Le16(int v) { QByteArray b(2, 0); qToLittleEndian<quint16>(quint16(v), b.data()); return b; }
QByteArray Le32(int v) { QByteArray b(4, 0); qToLittleEndian<qint32>(v, b.data()); return b; }
QByteArray Be16(int v) { QByteArray b(2, 0); qToBigEndian<quint16>(quint16(v), b.data()); return b; }
QByteArray Be32(int v) { QByteArray b(4, 0); qToBigEndian<qint32>(v, b.data()); return b; }

struct SizeCase {
    const char* name;
    QByteArray bytes;
    bool ok;
    int width, height;
};

TEST(ImageSize, HeadersOfEveryFormat)
{
    // A comment extension whose data holds 0x2C comes before the image descriptor.
    const QByteArray gif = QByteArray("GIF89a") + Le16(640) + Le16(480) + QByteArray("\x80\x00\x00", 3) +
                           QByteArray(6, '\x2C') + QByteArray("\x21\xFE\x03\x2C\x01\x02\x00", 7) + "\x2C" + Le16(0) +
                           Le16(0) + Le16(300) + Le16(200) + QByteArray(1, 0);
    // The width of 70000 does not fit in 16 bits, so all four bytes have to be read. Cutting the
    // file to 20 bytes, as a.png does, keeps the width and loses the height.
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452") + Be32(70000) + Be32(3) +
                           QByteArray::fromHex("0100000000");
    // A negative height marks rows stored from the top down; the size reported is its absolute
    // value, 5.
    const QByteArray bmpTopDown = QByteArray("BM") + QByteArray(12, 0) + Le32(40) + Le32(7) + Le32(-5) + QByteArray(28, 0);
    // Tags 256 and 257 hold width and height. One is a 32-bit value and the other a 16-bit one, so
    // the reader must heed the type field.
    const QByteArray tiffLe = QByteArray("II") + Le16(42) + Le32(8) + Le16(2) + Le16(256) + Le16(4) + Le32(1) +
                              Le32(100000) + Le16(257) + Le16(3) + Le32(1) + Le32(77) + Le32(0);
    // A big-endian 16-bit value sits in the first half of its four-byte field. Read as 32 bits,
    // 123 would become 8060928.
    const QByteArray tiffBe = QByteArray("MM") + Be16(42) + Be32(8) + Be16(2) + Be16(256) + Be16(3) + Be32(1) +
                              Be16(123) + Be16(0) + Be16(257) + Be16(4) + Be32(1) + Be32(45) + Be32(0);
    // The frame header stores height before width, hence 33 and then 44.
    const QByteArray sof = Be16(17) + QByteArray(1, 8) + Be16(33) + Be16(44) + QByteArray(12, 0);
    const QByteArray app0 = QByteArray("\xFF\xE0", 2) + Be16(6) + "JFIF";
    // The extra FF before C0 is a fill byte, which JPEG allows ahead of a marker.
    const QByteArray jpeg = QByteArray("\xFF\xD8", 2) + app0 + QByteArray("\xFF\xFF\xC0", 3) + sof;
    const QByteArray progressive = QByteArray("\xFF\xD8", 2) + app0 + QByteArray("\xFF\xC2", 2) + sof;

    // The shortened GIF still holds its 640 by 480 screen size but no complete image descriptor,
    // and must fail. PNG bytes named .jpg and BMP bytes named .pcx are refused too.
    const SizeCase cases[] = {
        {"a.gif", gif, true, 300, 200},
        {"a.GIF", gif.left(gif.size() - 6), false, 0, 0},
        {"wide.png", png, true, 70000, 3},
        {"a.png", png.left(20), false, 0, 0},
        {"down.bmp", bmpTopDown, true, 7, 5},
        {"le.tif", tiffLe, true, 100000, 77},
        {"be.TIFF", tiffBe, true, 123, 45},
        {"a.jpg", jpeg, true, 44, 33},
        {"progressive.jpeg", progressive, false, 0, 0},
        {"wrong.jpg", png, false, 0, 0},
        {"a.pcx", bmpTopDown, false, 0, 0},
    };
    TempTree tree;
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -1 shows that a refusal sets both sizes to 0 and does not just leave them
        // alone.
        int w = -1, h = -1;
        EXPECT_EQ(GetImageSize(tree.write(c.name, c.bytes), w, h), c.ok);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    int w = -1, h = -1;
    EXPECT_FALSE(GetImageSize(tree.file("missing.png"), w, h));
}

TEST(ImageSize, FilesWrittenByQt)
{
    TempTree tree;
    QImage image(37, 21, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (const char* name : {"q.png", "q.jpg", "q.bmp"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(image.save(tree.file(name)));
        int w = 0, h = 0;
        EXPECT_TRUE(GetImageSize(tree.file(name), w, h));
        EXPECT_EQ(w, 37);
        EXPECT_EQ(h, 21);
    }
}

} // namespace
