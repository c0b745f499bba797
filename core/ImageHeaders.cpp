/*
 * Finds the size and depth that an image file declares, so that a loader can turn it down before
 * allocating pixels. ReadDeclaredImage picks a parser by the first bytes; the parser fetches
 * fields through BytesAt at absolute positions and hands them to Declared.
 * DeclaredImageMayBeLoaded sends TIFF files to the libtiff probe, tries FreeImage where the
 * parsers give nothing, and then applies the limits. Having no answer counts as a pass; only a
 * declaration that breaks a limit is refused.
 */
#include "core/ImageHeaders.h"

#include "core/ImageStages.h"
#include "core/LibTiff.h"

#include <FreeImage.h>

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>

namespace {

// `n` bytes from `pos`, or nothing when the device holds fewer.
std::optional<QByteArray> BytesAt(QIODevice& d, qint64 pos, qint64 n)
{
    // Subtracting n from the size avoids the overflow that pos + n could meet. For a device
    // shorter than n the difference is negative, so no position is accepted.
    if (pos < 0 || pos > d.size() - n || !d.seek(pos))
        return std::nullopt;
    QByteArray bytes = d.read(n);
    if (bytes.size() != n)
        return std::nullopt;
    return bytes;
}

// The uint8_t casts matter where char is signed: byte 0xFF would otherwise widen to -1 and fill
// the upper bits.
uint32_t Le16(const QByteArray& b, int at) { return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8; }
uint32_t Le32(const QByteArray& b, int at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
uint32_t Be16(const QByteArray& b, int at) { return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); }
uint32_t Be32(const QByteArray& b, int at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

// A zero side or depth counts as no declaration, so callers treat it like a header that could not
// be read.
std::optional<TDeclaredImage> Declared(uint64_t width, uint64_t height, int bits)
{
    if (width == 0 || height == 0 || bits <= 0)
        return std::nullopt;
    return TDeclaredImage{width, height, bits, TPixelCoding::Packed};
}

std::optional<TDeclaredImage> BmpHeader(QIODevice& d)
{
    // Thirty bytes reach through the 14-byte file header and the first 16 bytes of the info
    // header, where the depth ends.
    const auto h = BytesAt(d, 0, 30);
    if (!h)
        return std::nullopt;
    const uint32_t infoSize = Le32(*h, 14);
    if (infoSize == 12) // the OS/2 core header: 16-bit sides
        return Declared(Le16(*h, 18), Le16(*h, 20), int(Le16(*h, 24)));
    if (infoSize < 16)
        return std::nullopt;
    // A negative height marks rows stored top-down, so 0xFFFFFF9C, which is -100, counts as 100.
    // Widening to 64 bits first keeps abs defined for the lowest 32-bit value.
    const auto side = [](uint32_t v) { return uint64_t(std::abs(int64_t(int32_t(v)))); };
    const int bits = int(Le16(*h, 28));
    // A BMP holding a JPEG or PNG image declares no depth: its pixels decode to 32 bits at most.
    return Declared(side(Le32(*h, 18)), side(Le32(*h, 22)), bits == 0 ? 32 : bits);
}

std::optional<TDeclaredImage> PngHeader(QIODevice& d)
{
    const auto h = BytesAt(d, 0, 26);
    if (!h || h->mid(12, 4) != "IHDR")
        return std::nullopt;
    // Zero marks the colour types that PNG does not define. Type 6 at 16 bits per sample gives 16
    // * 4 = 64 bits per pixel.
    static const int channels[] = {1, 0, 3, 1, 2, 0, 4}; // by colour type
    const uint8_t type = uint8_t((*h)[25]);
    if (type >= std::size(channels) || channels[type] == 0)
        return std::nullopt;
    return Declared(Be32(*h, 16), Be32(*h, 20), uint8_t((*h)[24]) * channels[type]);
}

// The logical screen and the first image descriptor; an image reaching past the screen widens it.
std::optional<TDeclaredImage> GifHeader(QIODevice& d)
{
    const auto h = BytesAt(d, 0, 13);
    if (!h)
        return std::nullopt;
    uint64_t width = Le16(*h, 6), height = Le16(*h, 8);
    const uint8_t flags = uint8_t((*h)[10]);
    // Skips the global colour table when flag 0x80 announces one. Its size is three bytes per
    // entry: low flag bits of 7 give 3 << 8 = 768 bytes, so the first block is at 781.
    qint64 pos = 13 + ((flags & 0x80) ? 3 << ((flags & 7) + 1) : 0);
    for (;;) {
        const auto block = BytesAt(d, pos, 1);
        if (!block || uint8_t((*block)[0]) == 0x3B)
            break;
        if (uint8_t((*block)[0]) == 0x2C) {
            if (const auto image = BytesAt(d, pos + 1, 8)) {
                // The image's left edge plus its width can pass the screen: a screen 100 wide with
                // an image 50 wide at 80 gives 130.
                width = std::max<uint64_t>(width, Le16(*image, 0) + uint64_t(Le16(*image, 4)));
                height = std::max<uint64_t>(height, Le16(*image, 2) + uint64_t(Le16(*image, 6)));
            }
            break;
        }
        if (uint8_t((*block)[0]) != 0x21)
            break;
        // An extension: its label, then sub-blocks up to an empty one.
        pos += 2;
        for (;;) {
            const auto length = BytesAt(d, pos, 1);
            if (!length)
                return Declared(width, height, 8);
            // Each step moves on by at least one byte, so the walk ends at an empty sub-block or
            // at the end of the device.
            pos += 1 + uint8_t((*length)[0]);
            if (uint8_t((*length)[0]) == 0)
                break;
        }
    }
    return Declared(width, height, 8);
}

// The first frame header (SOF0 to SOF15) among the markers before the scan.
std::optional<TDeclaredImage> JpegHeader(QIODevice& d)
{
    // Starts behind the two-byte mark that ReadDeclaredImage has already matched.
    qint64 pos = 2;
    for (;;) {
        const auto marker = BytesAt(d, pos, 2);
        if (!marker || uint8_t((*marker)[0]) != 0xFF)
            return std::nullopt;
        const uint8_t m = uint8_t((*marker)[1]);
        if (m == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) { // markers without a segment
            pos += 2;
            continue;
        }
        if (m == 0xD9 || m == 0xDA)
            return std::nullopt;
        const auto segment = BytesAt(d, pos + 2, 2);
        // The length counts its own two bytes, so a smaller value cannot be right. The step to the
        // next marker adds two more for the marker itself.
        if (!segment || Be16(*segment, 0) < 2)
            return std::nullopt;
        // C4, C8 and CC lie in the same range but are not frame headers. In a frame the height
        // comes before the width, behind one byte of precision; three components give 24 bits.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            const auto frame = BytesAt(d, pos + 4, 6);
            if (!frame)
                return std::nullopt;
            return Declared(Be16(*frame, 3), Be16(*frame, 1), 8 * uint8_t((*frame)[5]));
        }
        pos += 2 + Be16(*segment, 0);
    }
}

std::optional<TDeclaredImage> PcxHeader(QIODevice& d)
{
    const auto h = BytesAt(d, 0, 66);
    if (!h)
        return std::nullopt;
    const uint32_t xmin = Le16(*h, 4), ymin = Le16(*h, 6), xmax = Le16(*h, 8), ymax = Le16(*h, 10);
    // Checked before the unsigned subtraction, which would wrap. The corners are inclusive, so 0
    // to 639 makes 640 pixels.
    if (xmax < xmin || ymax < ymin)
        return std::nullopt;
    return Declared(xmax - xmin + 1, ymax - ymin + 1, uint8_t((*h)[3]) * uint8_t((*h)[65]));
}

// "P1" to "P6", then the width and the height as decimal texts, with "#" comments to the line's end.
std::optional<TDeclaredImage> PnmHeader(QIODevice& d)
{
    const auto h = BytesAt(d, 0, 2);
    if (!h)
        return std::nullopt;
    const char kind = (*h)[1];
    uint64_t sides[2] = {};
    qint64 pos = 2;
    // Both numbers are read by one loop that shares pos. White space before the first digit is
    // skipped, and after a digit it ends the number: "P6 640 480 " gives 640, then 480. A file
    // that ends right after the digits gives nothing.
    for (uint64_t& side : sides) {
        bool digits = false;
        for (;;) {
            const auto c = BytesAt(d, pos++, 1);
            if (!c)
                return std::nullopt;
            const char ch = (*c)[0];
            if (ch == '#' && !digits) {
                for (auto e = BytesAt(d, pos++, 1); e && (*e)[0] != '\n' && (*e)[0] != '\r'; e = BytesAt(d, pos++, 1)) {
                }
                continue;
            }
            if (std::isdigit(uchar(ch))) {
                // Stopping above 2^40 keeps the multiplication by ten well inside 64 bits, however
                // many digits follow.
                if (side > (uint64_t(1) << 40))
                    return std::nullopt;
                side = side * 10 + uint64_t(ch - '0');
                digits = true;
                continue;
            }
            if (!std::isspace(uchar(ch)))
                return std::nullopt;
            if (digits)
                break;
        }
    }
    const int bits = kind == '1' || kind == '4' ? 1 : kind == '2' || kind == '5' ? 8 : 24;
    return Declared(sides[0], sides[1], bits);
}

// Answers false so that it can close the || chains in DeclaredImageMayBeLoaded.
bool Refused(const QString& file, const QString& why)
{
    RefuseImageFile(file, why);
    return false;
}

// The size that FreeImage reads from a header alone, for the formats it can.
std::optional<TDeclaredImage> FreeImageHeader(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    const FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(name.constData(), 0);
    // TIFF is left to the libtiff probe. Formats without header-only loading are skipped, since
    // loading them would decode the pixels this check comes before.
    if (fif == FIF_UNKNOWN || fif == FIF_TIFF || !FreeImage_FIFSupportsNoPixels(fif))
        return std::nullopt;
    FIBITMAP* header = FreeImage_Load(fif, name.constData(), FIF_LOAD_NOPIXELS);
    if (!header)
        return std::nullopt;
    const auto declared = Declared(FreeImage_GetWidth(header), FreeImage_GetHeight(header), int(FreeImage_GetBPP(header)));
    FreeImage_Unload(header);
    return declared;
}

} // namespace

std::optional<TDeclaredImage> ReadDeclaredImage(QIODevice& file)
{
    const auto magic = BytesAt(file, 0, 8);
    // A PNM file can be shorter than eight bytes, as "P1 1 1 " with its seven is, so two bytes are
    // enough to go on.
    const QByteArray m = magic ? *magic : BytesAt(file, 0, 2).value_or(QByteArray());
    if (m.startsWith("BM"))
        return BmpHeader(file);
    if (m.startsWith("\x89PNG\r\n\x1a\n"))
        return PngHeader(file);
    if (m.startsWith("GIF87a") || m.startsWith("GIF89a"))
        return GifHeader(file);
    if (m.startsWith("\xFF\xD8"))
        return JpegHeader(file);
    // The single byte 0x0A is a weak mark, being also a line feed, so version, encoding and depth
    // must be plausible too.
    if (m.size() >= 4 && m[0] == '\x0A' && uint8_t(m[1]) <= 5 && uint8_t(m[2]) <= 1 &&
        (m[3] == 1 || m[3] == 2 || m[3] == 4 || m[3] == 8))
        return PcxHeader(file);
    if (m.size() >= 2 && m[0] == 'P' && m[1] >= '1' && m[1] <= '6')
        return PnmHeader(file);
    return std::nullopt;
}

bool DeclaredImageMayBeLoaded(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return true; // the reader reports what is wrong
    const QByteArray magic = f.peek(4);
    // The lengths are given because these marks contain a zero byte, at which a plain C string
    // would end.
    if (magic == QByteArray("II*\0", 4) || magic == QByteArray("MM\0*", 4) || magic == QByteArray("II+\0", 4) ||
        magic == QByteArray("MM\0+", 4)) {
        f.close();
        TTiffProbe probe;
        QString why;
        return !ProbeTiff(file, probe) || TiffMayBeDecoded(probe, &why) || Refused(file, why);
    }
    std::optional<TDeclaredImage> declared = ReadDeclaredImage(f);
    const uint64_t bytes = uint64_t(f.size());
    f.close();
    if (!declared)
        declared = FreeImageHeader(file);
    QString why;
    return !declared || DeclaredImageFits(declared->Width, declared->Height, declared->BitsPerPixel, bytes, declared->Coding, &why) ||
           Refused(file, why);
}
