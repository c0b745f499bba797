/*
 * Writes a bitmap as a little-endian, uncompressed TIFF with a single strip. WriteTiffFile opens
 * the file and hands it to WriteTiffStream, which puts out a header with a provisional directory
 * offset, then the pixels and the values too long for a directory entry, then the directory
 * itself. Each block's offset is noted as it is written, so the directory can only follow them,
 * and the header is patched last. The stream must therefore be seekable and stand at position 0.
 * Failures are thrown as std::runtime_error and can leave a partial file behind.
 */
#include "core/Bmp2Tiff.h"

#include "core/Bitmap.h"
#include "core/_Funkcje.h"
#include "platform/os/SafeSave.h"

#include <FreeImage.h>

#include <QFile>
#include <QIODevice>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr uint16_t kShort = 3, kLong = 4, kRational = 5, kAscii = 2;
constexpr char kSoftware[] = "Velt      ";
constexpr int kSoftwareLength = 10;

// Numerator of a resolution stored in tenths: 300 dpi gives 3000, written over 10, and 72.5 gives
// 725.
uint32_t RoundDpiTimesTen(float dpi)
{
    const double v = static_cast<double>(dpi) * 10.0;
    // Written as a negation so that NaN also ends here, along with zero and negative values.
    if (!(v > 0))
        return 0;
    // Converting a double beyond the range of uint32_t is undefined, so large values are capped
    // first.
    if (v >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint32_t>(RoundToDigits(v, 0));
}

// One 12-byte directory entry. The value field holds the data itself when it fits into 4 bytes,
// otherwise its offset in the file.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
};

// Puts out integers low byte first whatever the machine's byte order, and counts the bytes itself;
// offsets are therefore relative to where writing began.
class Writer {
public:
    explicit Writer(QIODevice& dev) : dev_(dev) {}
    qint64 pos() const { return pos_; }
    void bytes(const void* data, qint64 size)
    {
        if (size == 0)
            return;
        if (dev_.write(static_cast<const char*>(data), size) != size)
            throw std::runtime_error("writing the TIFF failed: " + dev_.errorString().toStdString());
        pos_ += size;
    }
    void u16(uint16_t v)
    {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        bytes(b, 2);
    }
    void u32(uint32_t v)
    {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
        bytes(b, 4);
    }
    // TIFF offsets have 32 bits, so a block starting beyond 4 GB cannot be addressed and ends the
    // writing.
    uint32_t offset() const
    {
        if (pos_ > 0xFFFFFFFFLL)
            throw std::runtime_error("the image is too large for a TIFF file");
        return static_cast<uint32_t>(pos_);
    }

private:
    QIODevice& dev_;
    qint64 pos_ = 0;
};

// Luminance order of the two entries decides whether bit 0 is black.
bool ZeroIsBlack(const Bitmap& bmp)
{
    const QRgb c0 = bmp.PaletteColor(0), c1 = bmp.PaletteColor(1);
    return qGray(c0) <= qGray(c1);
}

} // namespace

void WriteTiffStream(QIODevice& stream, const Bitmap& source, float xDpi, float yDpi)
{
    if (source.IsNull() || source.Width() <= 0 || source.Height() <= 0)
        throw std::runtime_error("the bitmap has no pixels");
    // Declared outside the branch because bmpPtr may point to it until the end of the function.
    Bitmap expanded;
    const Bitmap* bmpPtr = &source;
    if (source.Bits() == 16) {
        expanded = Bitmap::Adopt(FreeImage_ConvertTo24Bits(source.Dib()));
        if (expanded.IsNull())
            throw std::runtime_error("out of memory converting the bitmap to 24 bits");
        bmpPtr = &expanded;
    }
    const Bitmap& bmp = *bmpPtr;
    const int bits = bmp.Bits();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        throw std::runtime_error("the bitmap's bit depth has no TIFF layout");
    const uint32_t width = static_cast<uint32_t>(bmp.Width());
    const uint32_t height = static_cast<uint32_t>(bmp.Height());
    const bool colour = bits >= 24;
    // Rows are packed to whole bytes, without the 4-byte padding of the bitmap's own rows: 10
    // pixels take 2 bytes at 1 bit, 5 at 4 bits and 30 in colour. 32-bit pixels also count 3
    // bytes, as their alpha is not written.
    const uint32_t rowBytes = bits == 1 ? (width + 7) / 8 : bits == 4 ? (width + 1) / 2 : bits == 8 ? width : width * 3;

    Writer w(stream);
    w.bytes("II", 2);
    w.u16(42);
    // Holds the place of the directory offset, which is overwritten at the end.
    w.u32(8);

    std::vector<uint8_t> row(rowBytes);
    auto writePixels = [&]() {
        const uint32_t at = w.offset();
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* src = bmp.Row(static_cast<int>(y));
            if (bits == 24 || bits == 32) {
                const int step = bits / 8;
                for (uint32_t x = 0; x < width; ++x) {
                    // The bitmap stores BGR and TIFF wants RGB, so the outer two bytes change
                    // places.
                    row[3 * x] = src[step * x + 2];
                    row[3 * x + 1] = src[step * x + 1];
                    row[3 * x + 2] = src[step * x];
                }
            } else {
                std::memcpy(row.data(), src, rowBytes);
                // Bits past the last pixel are padding: write them clear.
                const uint32_t usedBits = (width * static_cast<uint32_t>(bits)) % 8;
                // With 10 pixels of 1 bit, 2 bits of the last byte are used and the mask is 0xC0;
                // with 3 pixels of 4 bits it is 0xF0.
                if (usedBits)
                    row[rowBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - usedBits));
            }
            w.bytes(row.data(), rowBytes);
        }
        return at;
    };
    auto writeRational = [&](float dpi) {
        const uint32_t at = w.offset();
        w.u32(RoundDpiTimesTen(dpi));
        w.u32(10);
        return at;
    };

    uint32_t pixelsAt = 0, xResAt = 0, yResAt = 0, softwareAt = 0, bpsAt = 0, colourMapAt = 0;
    const uint32_t colours = bits == 4 ? 16 : 256;
    if (bits == 1) {
        pixelsAt = writePixels();
        xResAt = writeRational(xDpi);
        yResAt = writeRational(yDpi);
        softwareAt = w.offset();
        w.bytes(kSoftware, kSoftwareLength);
    } else if (bits == 4 || bits == 8) {
        colourMapAt = w.offset();
        // A TIFF colour map holds all reds, then all greens, then all blues, as 16-bit values; the
        // 8-bit level goes into the high byte.
        for (int channel = 0; channel < 3; ++channel)
            for (uint32_t i = 0; i < colours; ++i) {
                const QRgb c = bmp.PaletteColor(static_cast<int>(i));
                const int v = channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c);
                w.u16(static_cast<uint16_t>(v << 8));
            }
        xResAt = writeRational(xDpi);
        yResAt = writeRational(yDpi);
        softwareAt = w.offset();
        w.bytes(kSoftware, kSoftwareLength);
        pixelsAt = writePixels();
    } else {
        xResAt = writeRational(xDpi);
        yResAt = writeRational(yDpi);
        bpsAt = w.offset();
        // Three SHORTs take 6 bytes, too many for the entry's value field, so the bits per sample
        // stand here and tag 258 points to them.
        w.u16(8);
        w.u16(8);
        w.u16(8);
        softwareAt = w.offset();
        w.bytes(kSoftware, kSoftwareLength);
        pixelsAt = writePixels();
    }

    // Computed in 64 bits, since the product can exceed the 32-bit byte count of tag 279.
    const uint64_t stripBytes = static_cast<uint64_t>(rowBytes) * height;
    if (stripBytes > 0xFFFFFFFFull)
        throw std::runtime_error("the image is too large for a TIFF file");
    // Sizes above 65535 do not fit a SHORT.
    const uint16_t sizeType = (width > 65535 || height > 65535) ? kLong : kShort;
    // TIFF requires the entries in ascending tag order, so a new one has to be inserted at its
    // place. A single SHORT can be written as a 32-bit value because in little-endian order its
    // two bytes come first.
    std::vector<Entry> entries;
    entries.push_back({254, kLong, 1, 0});
    entries.push_back({256, sizeType, 1, width});
    entries.push_back({257, sizeType, 1, height});
    if (colour)
        entries.push_back({258, kShort, 3, bpsAt});
    else
        entries.push_back({258, kShort, 1, static_cast<uint32_t>(bits)});
    entries.push_back({259, kShort, 1, 1});
    // 2 is RGB, 3 a palette image; for 1 bit, 1 means that 0 is black and 0 that 0 is white, so
    // the pixel bits never need inverting.
    const uint32_t photometric = colour ? 2 : bits == 1 ? (ZeroIsBlack(bmp) ? 1 : 0) : 3;
    entries.push_back({262, kShort, 1, photometric});
    entries.push_back({273, kLong, 1, pixelsAt});
    entries.push_back({277, kShort, 1, colour ? 3u : 1u});
    // Rows per strip equals the height, which makes the whole image one strip.
    entries.push_back({278, kLong, 1, height});
    entries.push_back({279, kLong, 1, static_cast<uint32_t>(stripBytes)});
    entries.push_back({282, kRational, 1, xResAt});
    entries.push_back({283, kRational, 1, yResAt});
    if (colour)
        entries.push_back({284, kShort, 1, 1});
    entries.push_back({296, kShort, 1, 2});
    entries.push_back({305, kAscii, kSoftwareLength, softwareAt});
    if (bits == 4 || bits == 8)
        entries.push_back({320, kShort, 3 * colours, colourMapAt});

    const uint32_t directoryAt = w.offset();
    w.u16(static_cast<uint16_t>(entries.size()));
    for (const Entry& e : entries) {
        w.u16(e.tag);
        w.u16(e.type);
        w.u32(e.count);
        w.u32(e.value);
    }
    // A next-directory offset of 0 ends the chain: the file holds one image.
    w.u32(0);

    const qint64 end = stream.pos();
    const uint8_t at[4] = {static_cast<uint8_t>(directoryAt), static_cast<uint8_t>(directoryAt >> 8),
                           static_cast<uint8_t>(directoryAt >> 16), static_cast<uint8_t>(directoryAt >> 24)};
    // Bytes 4 to 7 of the header receive the directory's offset; afterwards the stream is put back
    // to its end.
    if (!stream.seek(4) || stream.write(reinterpret_cast<const char*>(at), 4) != 4 || !stream.seek(end))
        throw std::runtime_error("writing the TIFF failed: " + stream.errorString().toStdString());
}

void WriteTiffFile(const QString& fileName, const Bitmap& bitmap, float xDpi, float yDpi)
{
    QFile file;
    if (QString error; !os::OpenMadeFile(file, fileName, QIODevice::WriteOnly, true, &error))
        throw std::runtime_error("cannot create " + fileName.toStdString() + ": " + error.toStdString());
    WriteTiffStream(file, bitmap, xDpi, yDpi);
    // QFile buffers writes, so an error such as a full disk may show only when the buffer is
    // flushed.
    if (!file.flush())
        throw std::runtime_error("writing " + fileName.toStdString() + " failed: " + file.errorString().toStdString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("writing " + fileName.toStdString() + " failed: " + file.errorString().toStdString());
}
