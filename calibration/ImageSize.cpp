/*
 * Finds the pixel size of a raster from its header bytes. GetImageSize picks a probe function by
 * the file's extension and hands it a Reader; the probe walks the header of its format and fills a
 * 64-bit width and height. Reader stays failed once a read or move goes wrong, so a probe can make
 * several calls and test the reader afterwards. A probe may return true without having met a size;
 * the numbers then stay 0 and GetImageSize turns them down.
 */
#include "calibration/ImageSize.h"

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>

namespace {

// A file read by exact-size pieces; any short read makes the reader fail from then on.
class Reader {
public:
    explicit Reader(const QString& path) : file_(path) { ok_ = file_.open(QIODevice::ReadOnly); }
    bool ok() const { return ok_; }
    QByteArray read(qint64 n)
    {
        if (!ok_)
            return {};
        QByteArray bytes = file_.read(n);
        if (bytes.size() != n)
            ok_ = false;
        return bytes;
    }
    int byte()
    {
        const QByteArray b = read(1);
        return ok_ ? uint8_t(b[0]) : -1;
    }
    // The position is compared with the size as well, because QFile can accept a seek past the end
    // of the file.
    bool skip(qint64 n) { return ok_ && (ok_ = n >= 0 && file_.seek(file_.pos() + n) && file_.pos() <= file_.size()); }
    bool seek(qint64 pos) { return ok_ && (ok_ = pos >= 0 && pos <= file_.size() && file_.seek(pos)); }

private:
    QFile file_;
    bool ok_ = false;
};

uint32_t Le(const QByteArray& b, int at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + i]);
    return v;
}

uint32_t Be(const QByteArray& b, int at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | uint8_t(b[at + i]);
    return v;
}

// Both byte orders ("II" and "MM"); tags 256 and 257 as SHORT or LONG.
bool TiffSize(Reader& r, int64_t& w, int64_t& h)
{
    const QByteArray header = r.read(8);
    if (!r.ok())
        return false;
    const bool big = header.startsWith("MM");
    if (!big && !header.startsWith("II"))
        return false;
    const auto num = [big](const QByteArray& b, int at, int n) { return big ? Be(b, at, n) : Le(b, at, n); };
    if (!r.seek(num(header, 4, 4)))
        return false;
    const QByteArray countBytes = r.read(2);
    if (!r.ok())
        return false;
    const uint32_t count = num(countBytes, 0, 2);
    for (uint32_t i = 0; i < count && (w == 0 || h == 0); ++i) {
        const QByteArray e = r.read(12);
        if (!r.ok())
            return false;
        const uint32_t tag = num(e, 0, 2), type = num(e, 2, 2);
        // A SHORT fills only the first two bytes of the four-byte value field. In an MM file 1000
        // is stored as 03 E8 00 00, and reading all four bytes would give 65536000.
        const uint32_t value = type == 3 ? num(e, 8, 2) : num(e, 8, 4);
        if (tag == 256)
            w = value;
        else if (tag == 257)
            h = value;
    }
    return true;
}

bool JpegSize(Reader& r, int64_t& w, int64_t& h)
{
    const QByteArray soi = r.read(2);
    if (!r.ok() || uint8_t(soi[0]) != 0xFF || uint8_t(soi[1]) != 0xD8)
        return false;
    int b = r.byte();
    while (b == 0xFF && r.ok()) {
        const int m = r.byte();
        if (m < 0)
            return false;
        if (m == 0xFF)
            continue; // fill byte
        if (m == 0xC0 || m == 0xC1) {
            // The segment length (2 bytes) and the sample precision (1 byte) stand before the
            // height and the width.
            r.skip(3);
            const QByteArray size = r.read(4);
            if (!r.ok())
                return false;
            h = Be(size, 0, 2);
            w = Be(size, 2, 2);
            return true;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            b = r.byte(); // a marker without a segment: the next marker follows
            continue;
        }
        const QByteArray length = r.read(2);
        if (!r.ok())
            return false;
        // The length counts its own two bytes, so a value of 16 leaves 14 to skip. A value below 2
        // makes the skip negative, which fails the reader and ends the loop.
        r.skip(qint64(Be(length, 0, 2)) - 2);
        b = r.byte();
    }
    return true;
}

bool PngSize(Reader& r, int64_t& w, int64_t& h)
{
    const QByteArray head = r.read(24);
    if (!r.ok() || !head.startsWith(QByteArray::fromHex("89504E470D0A1A0A")))
        return false;
    w = Be(head, 16, 4);
    h = Be(head, 20, 4);
    return true;
}

// The size of the first image: the blocks before it (extensions) are walked, not scanned.
bool GifSize(Reader& r, int64_t& w, int64_t& h)
{
    const QByteArray header = r.read(13);
    if (!r.ok() || !header.startsWith("GIF"))
        return false;
    const int flags = uint8_t(header[10]);
    // With the top bit set a global colour table follows the 13 bytes; low bits of 7 mean 3 * 2^8
    // = 768 bytes to pass.
    if (flags & 0x80)
        r.skip(3 * (qint64(1) << ((flags & 7) + 1)));
    for (;;) {
        const int block = r.byte();
        if (block == 0x2C) {
            const QByteArray desc = r.read(9);
            if (!r.ok())
                return false;
            w = Le(desc, 4, 2);
            h = Le(desc, 6, 2);
            return true;
        }
        if (block != 0x21 || r.byte() < 0)
            return false; // trailer, garbage or end of file before any image
        // The sub-blocks of an extension run until one of size 0. A failed read gives -1 and ends
        // the loop too, hence the check after it.
        for (int size = r.byte(); size > 0; size = r.byte())
            r.skip(size);
        if (!r.ok())
            return false;
    }
}

bool BmpSize(Reader& r, int64_t& w, int64_t& h)
{
    const QByteArray file = r.read(14);
    const QByteArray info = r.read(40);
    if (!r.ok() || !file.startsWith("BM"))
        return false;
    w = int32_t(Le(info, 4, 4));
    // A top-down bitmap stores a negative height. Widening before llabs keeps -2147483648 from
    // overflowing: it becomes 2147483648, which GetImageSize rejects.
    h = std::llabs(int64_t(int32_t(Le(info, 8, 4))));
    return true;
}

} // namespace

bool GetImageSize(const QString& path, int& Width, int& Height)
{
    Width = 0;
    Height = 0;
    const QString ext = QFileInfo(path).suffix().toUpper();
    bool (*probe)(Reader&, int64_t&, int64_t&) = nullptr;
    if (ext == "TIF" || ext == "TIFF")
        probe = TiffSize;
    else if (ext == "JPG" || ext == "JPEG")
        probe = JpegSize;
    else if (ext == "PNG")
        probe = PngSize;
    else if (ext == "GIF")
        probe = GifSize;
    else if (ext == "BMP")
        probe = BmpSize;
    else
        return false;
    Reader reader(path);
    int64_t w = 0, h = 0;
    // The sizes are still 64-bit here, so a TIFF LONG above INT32_MAX is refused instead of
    // wrapping to a negative int.
    if (!reader.ok() || !probe(reader, w, h) || w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return false;
    Width = int(w);
    Height = int(h);
    return true;
}
