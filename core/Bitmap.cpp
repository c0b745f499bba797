/*
 * Holds a picture as a FreeImage bitmap of 1 to 32 bits per pixel and moves pixels between such
 * bitmaps, QImages and packed DIBs. A bitmap made by size wraps its own pixel block in a FreeImage
 * header, while a loaded or cloned one leaves the pixels to FreeImage. In both cases Refresh
 * caches size, depth and row geometry for the pixel code. That code clips first, then converts
 * values between palettes and depths, and writes rows or spans. One-bit pictures that were loaded
 * or converted are normalised to 0 black and 1 white, the form the merge's fast path looks for.
 */
#include "core/Bitmap.h"

#include "core/RowBands.h"

#include <FreeImage.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

// 5-5-5 counts as 15 here although its pixels take 16 bits in memory. Bitmap::PixelFormat
// therefore tells the two 16-bit layouts apart by rgb565_ and not by depth.
int PixelFormatBits(TPixelFormat format)
{
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 15;
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
    }
}

TPixelFormat PixelFormatFromBits(int bits)
{
    switch (bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfCustom;
    }
}

namespace {

bool Is565(FIBITMAP* dib)
{
    return FreeImage_GetRedMask(dib) == FI16_565_RED_MASK && FreeImage_GetGreenMask(dib) == FI16_565_GREEN_MASK;
}

// Spreads the entries evenly from black to white: with 16 entries, entry 1 becomes 1 * 255 / 15 =
// 17 and entry 15 becomes 255. A palette of one entry is left alone, as n - 1 would divide by
// zero.
void SetGreyPalette(FIBITMAP* dib)
{
    const int n = static_cast<int>(FreeImage_GetColorsUsed(dib));
    RGBQUAD* pal = FreeImage_GetPalette(dib);
    if (!pal || n < 2)
        return;
    for (int i = 0; i < n; ++i) {
        const BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
        pal[i].rgbRed = pal[i].rgbGreen = pal[i].rgbBlue = v;
        pal[i].rgbReserved = 0;
    }
}

// Squared RGB distance. It is at most 3 * 255 * 255 = 195075, so it fits an int, and comparing
// squares needs no root.
int Distance2(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

} // namespace

namespace {

// Pixel memory, zeroed unless the caller writes every byte itself. A large block comes from a fresh mapping,
// whose pages the system zeroes when they are first touched, so nothing is filled here. No huge pages are
// asked for: on a host that takes freed memory back, the first run after a pause paid more for them than
// they saved.
uint8_t* AllocatePixels(size_t bytes, bool zeroed = true)
{
    return static_cast<uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
}

// A new image over memory of AllocatePixels, so that a large one takes fresh pages as it is written;
// its bytes, padding included, are left for the caller to write. Null when it cannot be allocated.
QImage FreshImage(int width, int height, QImage::Format format)
{
    const int depth = format == QImage::Format_Mono ? 1 : format == QImage::Format_Indexed8 ? 8 : 32;
    // Rounds a line up to whole 32-bit words: a 1-bit image 10 pixels wide needs (10 + 31) / 32 *
    // 4 = 4 bytes. Counting in qsizetype keeps the bits of a very wide line from overflowing an
    // int.
    const qsizetype bytesPerLine = (qsizetype(width) * depth + 31) / 32 * 4;
    // Qt refuses sizes it cannot address before it looks at the pixels: ask it before allocating them.
    uchar probe = 0;
    if (QImage(&probe, width, height, bytesPerLine, format).isNull())
        return {};
    uint8_t* pixels = AllocatePixels(size_t(bytesPerLine) * size_t(height), false);
    if (!pixels)
        return {};
    // The cleanup function frees the block when the last image sharing it goes. An image that came
    // out null has not taken the block over, so it is freed by hand below.
    QImage image(pixels, width, height, bytesPerLine, format, [](void* p) { std::free(p); }, pixels);
    if (image.isNull())
        std::free(pixels);
    return image;
}

} // namespace

void Bitmap::FreePixels::operator()(uint8_t* pixels) const { std::free(pixels); }

// Makes a zeroed bitmap. A size that is not positive, an unsupported depth, a byte count out of
// range or a failed allocation leaves it empty, so callers have to test IsNull. Up to 8 bits the
// bitmap gets a grey palette beginning with black, so its zeroed pixels show black.
Bitmap::Bitmap(int width, int height, int bits, bool rgb565)
{
    if (width <= 0 || height <= 0)
        return;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return;
    // Rows padded to 4 bytes, as FreeImage lays them out.
    const uint64_t pitch = (uint64_t(width) * uint64_t(bits) + 31) / 32 * 4;
    // The pitch must fit the int FreeImage takes, and the total must fit ptrdiff_t because rows
    // are reached by signed steps. A 24-bit row of 10 pixels has 240 bits, which gives (240 + 31)
    // / 32 * 4 = 32 bytes.
    uint64_t bytes = 0;
    if (pitch > uint64_t(std::numeric_limits<int>::max()) || __builtin_mul_overflow(pitch, uint64_t(height), &bytes) ||
        bytes > uint64_t(std::numeric_limits<ptrdiff_t>::max()))
        return;
    std::unique_ptr<uint8_t, FreePixels> pixels(AllocatePixels(size_t(bytes)));
    if (!pixels)
        return;
    unsigned red = 0, green = 0, blue = 0;
    if (bits == 16) {
        red = rgb565 ? FI16_565_RED_MASK : FI16_555_RED_MASK;
        green = rgb565 ? FI16_565_GREEN_MASK : FI16_555_GREEN_MASK;
        blue = rgb565 ? FI16_565_BLUE_MASK : FI16_555_BLUE_MASK;
    }
    // The first FALSE makes FreeImage wrap the block instead of copying it, and the last one
    // declares the rows bottom-up. If no header can be made, the local pointer still owns the
    // block and frees it; pixels_ takes it only on success.
    dib_ = FreeImage_ConvertFromRawBitsEx(FALSE, pixels.get(), FIT_BITMAP, width, height, int(pitch), unsigned(bits),
                                          red, green, blue, FALSE);
    if (!dib_)
        return;
    pixels_ = std::move(pixels);
    Refresh();
    if (bits <= 8)
        SetGreyPalette(dib_);
}

// Rereads the cached fields from dib_. It has to run after each change of dib_, or the pixel code
// would walk through the old memory. FreeImage stores the bottom row first, so top_ is scan line
// height - 1 and step_ is minus the pitch: with rows of 8 bytes, row 2 lies at top_ - 16. A
// missing dib_, or one without pixels, leaves top_ null, which the area operations test before
// they touch a row.
void Bitmap::Refresh()
{
    const bool pixels = dib_ && FreeImage_HasPixels(dib_);
    width_ = dib_ ? static_cast<int>(FreeImage_GetWidth(dib_)) : 0;
    height_ = dib_ ? static_cast<int>(FreeImage_GetHeight(dib_)) : 0;
    bits_ = dib_ ? static_cast<int>(FreeImage_GetBPP(dib_)) : 0;
    rgb565_ = dib_ && bits_ == 16 && Is565(dib_);
    top_ = pixels && height_ > 0 ? FreeImage_GetScanLine(dib_, height_ - 1) : nullptr;
    step_ = pixels ? -static_cast<ptrdiff_t>(FreeImage_GetPitch(dib_)) : 0;
}

Bitmap::~Bitmap()
{
    if (dib_)
        FreeImage_Unload(dib_); // the header; pixels_ goes after it
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : dib_(std::exchange(other.dib_, nullptr)), pixels_(std::move(other.pixels_))
{
    // Both sides are refreshed: this bitmap reads its geometry from the header it took over, and
    // the other one drops its cached row pointer and reads as empty.
    Refresh();
    other.Refresh();
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept
{
    // Assigning a bitmap to itself must not unload its own header. Otherwise the old header goes
    // before pixels_ is replaced, because it may point into that block.
    if (this != &other) {
        if (dib_)
            FreeImage_Unload(dib_);
        dib_ = std::exchange(other.dib_, nullptr);
        pixels_ = std::move(other.pixels_);
        Refresh();
        other.Refresh();
    }
    return *this;
}

Bitmap Bitmap::Adopt(FIBITMAP* dib) { return Bitmap(dib); }

namespace {
// Answers 1 for a colour nearer to white than to black. Grey 128 is 127 away from white and 128
// from black on each channel, so it counts as white; grey 127 counts as black.
int WhiteOrBlack(const RGBQUAD& c)
{
    return Distance2(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue), qRgb(255, 255, 255)) <
                   Distance2(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue), qRgb(0, 0, 0))
               ? 1
               : 0;
}
} // namespace

// Takes ownership of dib; null gives an empty bitmap. An image of another type, such as 16 bits
// per channel or floating point, is first converted to a standard bitmap with its values scaled,
// and the original is unloaded whether or not the conversion worked.
Bitmap Bitmap::FromLoadedDib(FIBITMAP* dib)
{
    if (!dib)
        return {};
    if (FreeImage_GetImageType(dib) != FIT_BITMAP) {
        FIBITMAP* standard = FreeImage_ConvertToStandardType(dib, TRUE);
        FreeImage_Unload(dib);
        dib = standard;
        if (!dib)
            return {};
    }
    Bitmap bmp(dib);
    bmp.NormaliseMonochrome();
    return bmp;
}

// Gives a 1-bit bitmap the fixed meaning 0 black and 1 white. If the palette runs from white to
// black, the bits are flipped; if both entries fall on the same side, the whole area is filled
// with that side; a palette from black to white needs no change to the bits. The palette is
// overwritten last, because v0 and v1 are read from it.
void Bitmap::NormaliseMonochrome()
{
    if (bits_ != 1)
        return;
    const RGBQUAD* pal = FreeImage_GetPalette(dib_);
    const int v0 = WhiteOrBlack(pal[0]), v1 = WhiteOrBlack(pal[1]);
    // Padding bits are changed along with the pixels, so the buffer can be treated as plain bytes
    // without regard to the width.
    const size_t size = static_cast<size_t>(Pitch()) * static_cast<size_t>(Height());
    uint8_t* bits = FreeImage_GetBits(dib_);
    if (v0 == 1 && v1 == 0) {
        for (size_t i = 0; i < size; ++i)
            bits[i] = static_cast<uint8_t>(~bits[i]);
    } else if (v0 == v1) {
        std::memset(bits, v0 ? 0xFF : 0x00, size);
    }
    SetPaletteColor(0, qRgb(0, 0, 0));
    SetPaletteColor(1, qRgb(255, 255, 255));
}

// Picks the depth from the source format: 1 bit for mono, 8 for indexed and grey images, 32 with
// alpha, 24 for the rest. The order of the tests matters: an indexed image is taken as indexed
// before alpha is asked about, so transparency in its colour table is dropped. Both mono formats
// become Format_Mono, which leaves one bit order to handle.
Bitmap Bitmap::FromQImage(const QImage& source)
{
    if (source.isNull())
        return {};
    QImage image;
    int bits = 24;
    if (source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB) {
        image = source.convertToFormat(QImage::Format_Mono);
        bits = 1;
    } else if (source.format() == QImage::Format_Indexed8) {
        image = source;
        bits = 8;
    } else if (source.format() == QImage::Format_Grayscale8 || source.format() == QImage::Format_Grayscale16) {
        image = source.convertToFormat(QImage::Format_Grayscale8);
        bits = 8;
    } else if (source.hasAlphaChannel()) {
        image = source.convertToFormat(QImage::Format_ARGB32);
        bits = 32;
    } else if (source.format() == QImage::Format_RGB32) {
        image = source; // read straight from its 0xFFRRGGBB words below
    } else {
        image = source.convertToFormat(QImage::Format_BGR888);
    }
    if (image.isNull())
        return {};
    Bitmap bmp(image.width(), image.height(), bits);
    if (bmp.IsNull())
        return {};
    // Grey images skip this, because the constructor has already set a grey ramp. For the others
    // each palette entry is written, and those beyond the image's colour table become black.
    if (bits <= 8 && image.format() != QImage::Format_Grayscale8) {
        const QList<QRgb> table = image.colorTable();
        for (int i = 0; i < bmp.PaletteSize(); ++i)
            bmp.SetPaletteColor(i, i < table.size() ? table[i] : qRgb(0, 0, 0));
    }
    // Format_Mono and FreeImage's 1-bit rows both put the leftmost pixel in the high bit; ARGB32 lies in
    // memory as B, G, R, A like FreeImage's 32-bit pixels.
    const size_t bytes = bits == 1 ? (static_cast<size_t>(image.width()) + 7) / 8
                                   : static_cast<size_t>(image.width()) * static_cast<size_t>(bits / 8);
    const bool words = image.format() == QImage::Format_RGB32;
    // Each band writes its own target rows and only reads the image, so bands share no written
    // memory. constScanLine matters here: the non-const scanLine could detach a shared image in
    // the middle of the work.
    ForRowBands(image.height(), bytes * static_cast<size_t>(image.height()), [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const uchar* in = image.constScanLine(y);
            uint8_t* out = bmp.Row(y);
            if (!words) {
                std::memcpy(out, in, bytes);
                continue;
            }
            for (int x = 0; x < image.width(); ++x, in += 4, out += 3) { // B, G, R, 0xFF
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    });
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        bmp.SetDotsPerMeter(static_cast<unsigned>(image.dotsPerMeterX()), static_cast<unsigned>(image.dotsPerMeterY()));
    bmp.NormaliseMonochrome();
    return bmp;
}

Bitmap Bitmap::Clone() const { return Bitmap(dib_ ? FreeImage_Clone(dib_) : nullptr); }

// The caller owns the result and unloads it with FreeImage; this bitmap ends up empty. The pixel
// block is freed only after the clone has read it. The answer is null for an empty bitmap or when
// the clone fails.
FIBITMAP* Bitmap::Release()
{
    FIBITMAP* dib = dib_;
    if (dib_ && pixels_) { // FreeImage_Unload would leave the pixels behind: a copy that FreeImage owns
        dib = FreeImage_Clone(dib_);
        FreeImage_Unload(dib_);
    }
    dib_ = nullptr;
    pixels_.reset();
    Refresh();
    return dib;
}

int Bitmap::Pitch() const { return dib_ ? static_cast<int>(FreeImage_GetPitch(dib_)) : 0; }

TPixelFormat Bitmap::PixelFormat() const
{
    // An image of another FreeImage type can have a familiar depth too, so the type is tested
    // before the depth is turned into a format.
    if (!dib_ || FreeImage_GetImageType(dib_) != FIT_BITMAP)
        return pfCustom;
    const int bits = Bits();
    if (bits == 16)
        return rgb565_ ? pf16bit : pf15bit;
    return PixelFormatFromBits(bits);
}

int Bitmap::PaletteSize() const { return dib_ ? static_cast<int>(FreeImage_GetColorsUsed(dib_)) : 0; }

// An index outside the palette, or a bitmap without one, reads as black, so callers may ask
// without checking the palette size. SetPaletteColor ignores such an index in the same way.
QRgb Bitmap::PaletteColor(int index) const
{
    const RGBQUAD* pal = dib_ ? FreeImage_GetPalette(dib_) : nullptr;
    if (!pal || index < 0 || index >= PaletteSize())
        return qRgb(0, 0, 0);
    return qRgb(pal[index].rgbRed, pal[index].rgbGreen, pal[index].rgbBlue);
}

void Bitmap::SetPaletteColor(int index, QRgb color)
{
    RGBQUAD* pal = dib_ ? FreeImage_GetPalette(dib_) : nullptr;
    if (!pal || index < 0 || index >= PaletteSize())
        return;
    pal[index].rgbRed = static_cast<BYTE>(qRed(color));
    pal[index].rgbGreen = static_cast<BYTE>(qGreen(color));
    pal[index].rgbBlue = static_cast<BYTE>(qBlue(color));
    pal[index].rgbReserved = 0;
}

unsigned Bitmap::DotsPerMeterX() const { return dib_ ? FreeImage_GetDotsPerMeterX(dib_) : 0; }
unsigned Bitmap::DotsPerMeterY() const { return dib_ ? FreeImage_GetDotsPerMeterY(dib_) : 0; }

void Bitmap::SetDotsPerMeter(unsigned x, unsigned y)
{
    if (!dib_)
        return;
    FreeImage_SetDotsPerMeterX(dib_, x);
    FreeImage_SetDotsPerMeterY(dib_, y);
}

// Builds a second header over the same pixels. Drawing through the view changes this bitmap, while
// the palette and the resolution are copies and can be changed apart. The view must not be used
// after this bitmap's pixels are gone, and whoever receives it unloads it; unloading leaves the
// pixels alone, because the header does not own them.
FIBITMAP* Bitmap::MakeView() const
{
    if (!dib_)
        return nullptr;
    FIBITMAP* view = FreeImage_ConvertFromRawBitsEx(FALSE, FreeImage_GetBits(dib_), FIT_BITMAP, Width(), Height(),
                                                    Pitch(), Bits(), FreeImage_GetRedMask(dib_),
                                                    FreeImage_GetGreenMask(dib_), FreeImage_GetBlueMask(dib_), FALSE);
    if (!view)
        return nullptr;
    if (const RGBQUAD* pal = FreeImage_GetPalette(dib_))
        std::memcpy(FreeImage_GetPalette(view), pal, sizeof(RGBQUAD) * FreeImage_GetColorsUsed(dib_));
    FreeImage_SetDotsPerMeterX(view, DotsPerMeterX());
    FreeImage_SetDotsPerMeterY(view, DotsPerMeterY());
    return view;
}

// ---- packed DIB ----

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// Writes byte by byte, lowest first, so the result does not depend on the host's byte order. The
// four bytes at offset must already exist in the array.
void PutLe32(QByteArray& out, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetLe32(const QByteArray& in, int offset)
{
    // Each byte passes through uint8_t first, because a negative char would otherwise spread ones
    // into the higher bytes when it is widened.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(in[offset + i])) << (8 * i);
    return v;
}

uint16_t GetLe16(const QByteArray& in, int offset)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(in[offset]) | (static_cast<uint8_t>(in[offset + 1]) << 8));
}

} // namespace

// Lays out a 40-byte header, three masks for 5-6-5, the palette and the rows with no gaps. A 1-bit
// bitmap of 10 x 10 has 2 palette entries and rows of 4 bytes, which makes 40 + 8 + 40 = 88 bytes.
// FreeImage's rows are bottom-up and padded to 4 bytes, just as a DIB with a positive height wants
// them, so the pixels go out as one block.
QByteArray Bitmap::ToPackedDib() const
{
    if (!dib_)
        return {};
    const int bits = Bits();
    // Only 5-6-5 needs its masks written out: an uncompressed 16-bit DIB is read as 5-5-5.
    const bool fields = bits == 16 && Is565(dib_);
    const int colours = PaletteSize();
    const qsizetype imageSize = static_cast<qsizetype>(Pitch()) * Height();
    const int headerSize = 40 + (fields ? 12 : 0) + colours * 4;
    QByteArray out(headerSize + imageSize, '\0');
    PutLe32(out, 0, 40);
    PutLe32(out, 4, static_cast<uint32_t>(Width()));
    PutLe32(out, 8, static_cast<uint32_t>(Height()));
    // Planes and bit count are 16-bit fields. Their high bytes stay zero from the array's fill, as
    // neither value exceeds 255.
    out[12] = 1;
    out[14] = static_cast<char>(bits);
    PutLe32(out, 16, fields ? kBiBitfields : kBiRgb);
    PutLe32(out, 20, static_cast<uint32_t>(imageSize));
    PutLe32(out, 24, DotsPerMeterX());
    PutLe32(out, 28, DotsPerMeterY());
    PutLe32(out, 32, static_cast<uint32_t>(colours));
    int pos = 40;
    if (fields) {
        PutLe32(out, 40, FI16_565_RED_MASK);
        PutLe32(out, 44, FI16_565_GREEN_MASK);
        PutLe32(out, 48, FI16_565_BLUE_MASK);
        pos += 12;
    }
    if (colours > 0) {
        std::memcpy(out.data() + pos, FreeImage_GetPalette(dib_), static_cast<size_t>(colours) * 4);
        pos += colours * 4;
    }
    std::memcpy(out.data() + pos, FreeImage_GetBits(dib_), static_cast<size_t>(imageSize));
    return out;
}

// Reads DIBs with bottom-up or top-down rows and answers an empty bitmap for input that does not
// fit. The 40-byte minimum covers the fixed header fields read here; masks, palette and rows are
// measured against the array's size before they are read.
Bitmap Bitmap::FromPackedDib(const QByteArray& dib)
{
    if (dib.size() < 40)
        return {};
    const uint32_t headerSize = GetLe32(dib, 0);
    const int32_t width = static_cast<int32_t>(GetLe32(dib, 4));
    const int32_t rawHeight = static_cast<int32_t>(GetLe32(dib, 8));
    const int bits = GetLe16(dib, 14);
    const uint32_t compression = GetLe32(dib, 16);
    uint32_t colours = GetLe32(dib, 32);
    // The smallest int32 is refused because negating it for a top-down image would overflow.
    if (headerSize < 40 || headerSize > static_cast<uint32_t>(dib.size()) || width <= 0 || rawHeight == 0 ||
        rawHeight == std::numeric_limits<int32_t>::min())
        return {};
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    bool rgb565 = false;
    qsizetype pos = headerSize;
    if (compression == kBiBitfields && bits == 16) {
        if (pos + 12 > dib.size())
            return {};
        rgb565 = GetLe32(dib, static_cast<int>(pos)) == FI16_565_RED_MASK;
        pos += 12;
    } else if (compression == kBiBitfields && bits == 32) {
        pos += 12;
    } else if (compression != kBiRgb) {
        return {};
    }
    // A count of 0, or one too large for the depth, means a full palette, 16 entries at 4 bits.
    // Above 8 bits a palette is skipped and not used, and more than 256 entries are refused.
    if (bits <= 8) {
        const uint32_t full = 1u << bits;
        if (colours == 0 || colours > full)
            colours = full;
    } else if (colours > 256) {
        return {};
    }
    const qsizetype paletteAt = pos;
    pos += static_cast<qsizetype>(colours) * 4;
    Bitmap out(width, height, bits, rgb565);
    if (out.IsNull())
        return {};
    const qsizetype pitch = out.Pitch();
    // Dividing the bytes that are left avoids multiplying two numbers taken from the input: with a
    // pitch of 32 and 100 rows, at least 3200 bytes must follow. As pos already stands behind the
    // palette, the test covers the palette copy below as well.
    if (pos > dib.size() || (dib.size() - pos) / pitch < height)
        return {};
    if (bits <= 8) {
        RGBQUAD* pal = FreeImage_GetPalette(out.dib_);
        // Entries the DIB does not supply become black instead of keeping the constructor's grey
        // ramp.
        std::memset(pal, 0, sizeof(RGBQUAD) * static_cast<size_t>(out.PaletteSize()));
        std::memcpy(pal, dib.constData() + paletteAt, colours * 4);
    }
    for (int r = 0; r < height; ++r) {
        const char* src = dib.constData() + pos + pitch * r;
        // Stored rows run bottom-up unless the height is negative.
        std::memcpy(out.Row(topDown ? r : height - 1 - r), src, static_cast<size_t>(pitch));
    }
    out.SetDotsPerMeter(GetLe32(dib, 24), GetLe32(dib, 28));
    return out;
}

// ---- pixels ----

namespace {

// Reads pixel x of a row as a plain number. The depth is a template argument, so a loop over a row
// carries no switch. The leftmost pixel sits in the highest bits of a byte: at 1 bit, pixel 10 is
// bit 5 of byte 1, and at 4 bits an even pixel is the upper nibble. At 24 bits the bytes B, G, R
// give 0xRRGGBB. The caller keeps x inside the row.
template <int Bits>
inline uint32_t Get(const uint8_t* row, int x)
{
    if constexpr (Bits == 1)
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    else if constexpr (Bits == 4)
        return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    else if constexpr (Bits == 8)
        return row[x];
    else if constexpr (Bits == 16)
        return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
    else if constexpr (Bits == 24)
        return static_cast<uint32_t>(row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16));
    else {
        uint32_t v;
        std::memcpy(&v, row + 4 * static_cast<ptrdiff_t>(x), 4);
        return v;
    }
}

// The reverse of Get. Bits of v above the depth are dropped. Below 8 bits the byte is read,
// changed and written back so that neighbouring pixels keep their values, which means that two
// threads must not write pixels of the same byte.
template <int Bits>
inline void Put(uint8_t* row, int x, uint32_t v)
{
    if constexpr (Bits == 1) {
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
        row[x >> 3] = static_cast<uint8_t>((v & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
    } else if constexpr (Bits == 4) {
        uint8_t& byte = row[x >> 1];
        byte = (x & 1) ? static_cast<uint8_t>((byte & 0xF0u) | (v & 0x0Fu))
                       : static_cast<uint8_t>((byte & 0x0Fu) | ((v & 0x0Fu) << 4));
    } else if constexpr (Bits == 8) {
        row[x] = static_cast<uint8_t>(v);
    } else if constexpr (Bits == 16) {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(row + 2 * static_cast<ptrdiff_t>(x), &w, 2);
    } else if constexpr (Bits == 24) {
        uint8_t* p = row + 3 * static_cast<ptrdiff_t>(x);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else {
        std::memcpy(row + 4 * static_cast<ptrdiff_t>(x), &v, 4);
    }
}

// Calls f.template operator()<Bits>() for a supported depth; false otherwise.
template <typename F>
bool WithDepth(int bits, F&& f)
{
    switch (bits) {
    case 1: f.template operator()<1>(); return true;
    case 4: f.template operator()<4>(); return true;
    case 8: f.template operator()<8>(); return true;
    case 16: f.template operator()<16>(); return true;
    case 24: f.template operator()<24>(); return true;
    case 32: f.template operator()<32>(); return true;
    default: return false;
    }
}

// XORs n bytes with a pattern that repeats every 8 bytes (byte i of p takes byte i % 8 of the pattern).
void XorBytes(uint8_t* p, size_t n, uint64_t pattern)
{
    if (pattern == ~uint64_t{0}) { // the plain loop becomes vector instructions
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<uint8_t>(~p[i]);
        return;
    }
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        w ^= pattern;
        std::memcpy(p + i, &w, 8);
    }
    // At this point i is a multiple of 8, so the tail goes on with byte 0 of the pattern and stays
    // in step. For 0x7FFF7FFF7FFF7FFF the bytes take 0xFF, 0x7F, 0xFF and so on, the low byte of a
    // little-endian pixel first.
    for (; i < n; ++i)
        p[i] ^= static_cast<uint8_t>(pattern >> (8 * (i & 7)));
}

// Fills n bytes (a multiple of size) with the pixel of `size` bytes, copying what is already written
// in pieces that stay in the first-level cache.
void RepeatPixel(uint8_t* p, size_t n, const uint8_t* pixel, size_t size)
{
    if (n == 0)
        return;
    std::memcpy(p, pixel, size);
    size_t done = size;
    // A piece is a whole number of pixels, 4095 bytes for 3-byte ones, so each copy starts in
    // phase. A round copies at most what is already written, which keeps source and target apart
    // as memcpy requires: 30 bytes of 3-byte pixels grow through 3, 6, 12 and 24 to 30.
    const size_t piece = 4096 / size * size;
    while (done < n) {
        const size_t count = std::min({done, n - done, piece});
        std::memcpy(p + done, p, count);
        done += count;
    }
}

// Bits x0..x1 (inclusive) of a 1-bit row: set, cleared (fill 0x00) or inverted.
enum class BitOp { Fill, Invert };
// The two end bytes are changed through masks and the bytes between them whole. For x0 = 3 and x1
// = 12 the masks are 0xFF >> 3 = 0x1F on byte 0 and 0xFF << 3 = 0xF8 on byte 1. Expects x0 <= x1,
// both inside the row.
void SpanOfBits(uint8_t* row, int x0, int x1, BitOp op, uint8_t fill)
{
    const int b0 = x0 >> 3, b1 = x1 >> 3;
    const uint8_t first = static_cast<uint8_t>(0xFFu >> (x0 & 7));
    const uint8_t last = static_cast<uint8_t>(0xFFu << (7 - (x1 & 7)));
    const auto apply = [&](uint8_t& byte, uint8_t mask) {
        byte = op == BitOp::Invert ? static_cast<uint8_t>(byte ^ mask)
                                   : static_cast<uint8_t>((byte & ~mask) | (fill & mask));
    };
    // Within one byte the two masks are intersected: pixels 2 to 5 give 0x3F & 0xFC = 0x3C.
    // Without this case the byte would be changed twice, and the count of middle bytes, -1, would
    // turn into a huge unsigned size.
    if (b0 == b1) {
        apply(row[b0], first & last);
        return;
    }
    apply(row[b0], first);
    const size_t middle = static_cast<size_t>(b1 - b0 - 1);
    if (op == BitOp::Invert)
        XorBytes(row + b0 + 1, middle, ~uint64_t{0});
    else
        std::memset(row + b0 + 1, fill, middle);
    apply(row[b1], last);
}

// Nibbles x0..x1 of a 4-bit row, the same way.
void SpanOfNibbles(uint8_t* row, int x0, int x1, BitOp op, uint8_t value)
{
    const auto apply = [&](uint8_t& byte, uint8_t mask) {
        // Doubles the nibble so that one mask can pick either half: 0xA becomes 0xAA.
        const uint8_t both = static_cast<uint8_t>(value * 0x11u);
        byte = op == BitOp::Invert ? static_cast<uint8_t>(byte ^ mask)
                                   : static_cast<uint8_t>((byte & ~mask) | (both & mask));
    };
    // An odd first pixel is the lower half of its byte and is done alone, then whole bytes follow,
    // then a last even pixel in an upper half. Pixels 1 to 4 touch the lower half of byte 0, all
    // of byte 1 and the upper half of byte 2.
    int x = x0;
    const int end = x1 + 1;
    if (x & 1) {
        apply(row[x >> 1], 0x0F);
        ++x;
    }
    if (x >= end)
        return;
    const int whole = end & ~1;
    if (whole > x) {
        const size_t bytes = static_cast<size_t>(whole - x) / 2;
        if (op == BitOp::Invert)
            XorBytes(row + (x >> 1), bytes, ~uint64_t{0});
        else
            std::memset(row + (x >> 1), value * 0x11, bytes);
    }
    if (end & 1)
        apply(row[end >> 1], 0xF0);
}

// Writes one stored value from x0 to x1, both included. The callers clip first: nothing here
// checks the span against the row, and x1 below x0 would make n wrap around.
void FillRowSpan(uint8_t* row, int bits, int x0, int x1, uint32_t value)
{
    const size_t n = static_cast<size_t>(x1 - x0 + 1);
    uint8_t pixel[4];
    std::memcpy(pixel, &value, 4); // little-endian pixel bytes (B, G, R, A)
    switch (bits) {
    case 1: SpanOfBits(row, x0, x1, BitOp::Fill, (value & 1) ? 0xFF : 0x00); break;
    case 4: SpanOfNibbles(row, x0, x1, BitOp::Fill, static_cast<uint8_t>(value & 0x0F)); break;
    case 8: std::memset(row + x0, static_cast<int>(value & 0xFF), n); break;
    case 16: RepeatPixel(row + 2 * static_cast<ptrdiff_t>(x0), 2 * n, pixel, 2); break;
    case 24: RepeatPixel(row + 3 * static_cast<ptrdiff_t>(x0), 3 * n, pixel, 3); break;
    case 32: RepeatPixel(row + 4 * static_cast<ptrdiff_t>(x0), 4 * n, pixel, 4); break;
    default: break;
    }
}

// Flips stored bits, not colours: in an 8-bit bitmap with a full grey ramp, value 10 becomes 245,
// the opposite grey, while with another palette the pixel shows whatever entry 245 holds.
// Inverting the same span twice restores it.
void InvertRowSpan(uint8_t* row, int bits, bool rgb565, int x0, int x1)
{
    const size_t n = static_cast<size_t>(x1 - x0 + 1);
    switch (bits) {
    case 1: SpanOfBits(row, x0, x1, BitOp::Invert, 0); break;
    case 4: SpanOfNibbles(row, x0, x1, BitOp::Invert, 0); break;
    case 8: XorBytes(row + x0, n, ~uint64_t{0}); break;
    // The unused top bit of 5-5-5 stays clear.
    case 16: XorBytes(row + 2 * static_cast<ptrdiff_t>(x0), 2 * n, rgb565 ? ~uint64_t{0} : 0x7FFF7FFF7FFF7FFFull); break;
    case 24: XorBytes(row + 3 * static_cast<ptrdiff_t>(x0), 3 * n, ~uint64_t{0}); break;
    case 32: XorBytes(row + 4 * static_cast<ptrdiff_t>(x0), 4 * n, ~uint64_t{0}); break;
    default: break;
    }
}

// Scales channels so that the largest value gives 255: 16 of 31 becomes 16 * 255 / 31 = 131.
// ValueForColor rounds on the way back, (131 * 31 + 127) / 255 = 16, so a channel survives the
// round trip.
inline QRgb Color16(uint32_t v, bool rgb565)
{
    if (rgb565)
        return qRgb(((v >> 11) & 31) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31);
    return qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
}

// The nearest entry of a palette by squared RGB distance, the first of equals.
uint32_t NearestEntry(const RGBQUAD* pal, int n, QRgb color)
{
    const int r = qRed(color), g = qGreen(color), b = qBlue(color);
    int best = 0, bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < n; ++i) {
        const int dr = pal[i].rgbRed - r, dg = pal[i].rgbGreen - g, db = pal[i].rgbBlue - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<uint32_t>(best);
}

// Nearest palette entries of many colours: the colour cube in cells of 8 x 8 x 8 values, each cell with
// the entries that can be nearest to one of its colours (found when the cell is first used), so that a
// colour is compared with those only. Answers what NearestEntry answers.
class PaletteSearch {
public:
    // Borrows the palette, which must stay in place and unchanged during the search, because a
    // filled cell is not computed again. The 32768 cells are 32 steps on each of three channels,
    // and -1 in first_ marks a cell not yet filled. Without a palette n_ is 0, and Nearest answers
    // 0.
    PaletteSearch(const RGBQUAD* pal, int n) : pal_(pal), n_(pal ? n : 0), first_(32768, -1), count_(32768, 0) {}

    uint32_t Nearest(QRgb color)
    {
        if (n_ <= 0)
            return 0;
        const int r = qRed(color), g = qGreen(color), b = qBlue(color);
        // The upper five bits of each channel number the cell: (200, 100, 50) gives 25, 12 and 6,
        // so 25 * 1024 + 12 * 32 + 6 = 25990. The cell's lowest corner is (200, 96, 48).
        const int cell = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        if (first_[static_cast<size_t>(cell)] < 0)
            FillCell(cell, r & ~7, g & ~7, b & ~7);
        // The pointer is taken only after FillCell, which can move candidates_ as it grows. c[0]
        // exists because a filled cell has at least one candidate.
        const uint8_t* c = candidates_.data() + first_[static_cast<size_t>(cell)];
        int best = c[0], bestDistance = std::numeric_limits<int>::max();
        for (int k = 0; k < count_[static_cast<size_t>(cell)]; ++k) {
            const RGBQUAD& e = pal_[c[k]];
            const int dr = e.rgbRed - r, dg = e.rgbGreen - g, db = e.rgbBlue - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                best = c[k];
                bestDistance = d;
            }
        }
        return static_cast<uint32_t>(best);
    }

private:
    // Keeps the entries that can win for some colour of the cell. Each entry has a smallest and a
    // largest distance to the cell, and the least of the largest ones is a bound no winner
    // exceeds, so an entry whose smallest distance lies above it is dropped. The entry that sets
    // the bound passes the test itself, so the list is not empty. Entries go in by rising index,
    // which keeps the first of equals in front, as in NearestEntry.
    void FillCell(int cell, int r0, int g0, int b0)
    {
        // On one channel, with the cell at 200 to 207, an entry at 210 has near 3 and far 10, and
        // an entry at 204 has near 0 and far 4.
        const auto nearFar = [](int v, int lo, int& near, int& far) {
            near = v < lo ? lo - v : v > lo + 7 ? v - lo - 7 : 0;
            far = std::max(std::abs(v - lo), std::abs(v - lo - 7));
        };
        std::vector<int> nearest(static_cast<size_t>(n_));
        int bound = std::numeric_limits<int>::max();
        for (int i = 0; i < n_; ++i) {
            int nr, fr, ng, fg, nb, fb;
            nearFar(pal_[i].rgbRed, r0, nr, fr);
            nearFar(pal_[i].rgbGreen, g0, ng, fg);
            nearFar(pal_[i].rgbBlue, b0, nb, fb);
            nearest[static_cast<size_t>(i)] = nr * nr + ng * ng + nb * nb;
            bound = std::min(bound, fr * fr + fg * fg + fb * fb);
        }
        first_[static_cast<size_t>(cell)] = static_cast<int32_t>(candidates_.size());
        for (int i = 0; i < n_; ++i)
            if (nearest[static_cast<size_t>(i)] <= bound)
                candidates_.push_back(static_cast<uint8_t>(i));
        count_[static_cast<size_t>(cell)] = static_cast<uint16_t>(candidates_.size() - static_cast<size_t>(first_[static_cast<size_t>(cell)]));
    }

    const RGBQUAD* pal_;
    int n_;
    // Offsets into candidates_, not pointers, since that vector moves when it grows.
    std::vector<int32_t> first_;
    // A cell can list all 256 entries, one more than a byte can count.
    std::vector<uint16_t> count_;
    std::vector<uint8_t> candidates_;
};

} // namespace

namespace {

// Whole target bytes of a 1-bit stretch that shrinks or keeps the width: the source columns of each group of
// 32, 16 or 8 target pixels (the largest that fits) lie within a 64-bit word of the source row, read
// big-endian and gathered by one bit extraction with that group's mask. Unusable (the caller gathers bit by
// bit) when columns repeat or spread wider, or the processor lacks the extraction.
class BitGather {
public:
    // Tries groups of 32, 16 and 8 pixels and keeps the first size whose columns fit in each
    // group. With 7 whole bytes and groups of 32, one group is planned and bytes_ becomes 4; the
    // caller writes the other 3 bytes itself.
    BitGather(const int* columns, int bytes)
    {
        if (bytes <= 0 || !HasBitExtraction())
            return;
        for (int group : {32, 16, 8})
            if (Plan(columns, bytes / (group / 8), group)) {
                bytes_ = bytes / (group / 8) * (group / 8);
                return;
            }
    }
    bool Usable() const { return bytes_ > 0; }
    // Whole target bytes written.
    int Bytes() const { return bytes_; }
    // in: the source row, readable 8 bytes past the last offset.
    void Run(const uint8_t* in, uint8_t* out) const
    {
        Gather(in, out, offsets_.data(), masks_.data(), offsets_.size(), group_);
    }

private:
    // Each group starts at the byte that holds its first column, and each column sets one mask bit
    // counted from the top of the word. Columns 8, 10, 12 up to 22 give start 1 and mask bits 63,
    // 61, 59 down to 49. Columns must rise strictly, because the extraction yields a masked bit
    // once and in order. Columns 1, 3, 5 up to 63 just fit one group of 32; a bit number of 64 or
    // more fails the plan.
    bool Plan(const int* columns, int groups, int group)
    {
        offsets_.assign(static_cast<size_t>(groups), 0);
        masks_.assign(static_cast<size_t>(groups), 0);
        for (int j = 0; j < groups; ++j) {
            const int* c = columns + group * j;
            const int start = c[0] >> 3;
            uint64_t mask = 0;
            for (int i = 0; i < group; ++i) {
                const int bit = c[i] - 8 * start;
                if ((i > 0 && c[i] <= c[i - 1]) || bit >= 64)
                    return false;
                mask |= uint64_t{1} << (63 - bit);
            }
            offsets_[static_cast<size_t>(j)] = static_cast<uint32_t>(start);
            masks_[static_cast<size_t>(j)] = mask;
        }
        group_ = group;
        return groups > 0;
    }
#if defined(__x86_64__)
    static bool HasBitExtraction() { return __builtin_cpu_supports("bmi2"); }
    __attribute__((target("bmi2"))) static uint64_t Extract(const uint8_t* at, uint64_t mask)
    {
        // Swapping the bytes makes the leftmost pixel the word's highest bit, which is how the
        // masks count. The extraction then packs the chosen bits at the low end without changing
        // their order.
        uint64_t word;
        std::memcpy(&word, at, 8);
        return __builtin_ia32_pext_di(__builtin_bswap64(word), mask);
    }
    __attribute__((target("bmi2"))) static void Gather(const uint8_t* in, uint8_t* out, const uint32_t* offsets,
                                                         const uint64_t* masks, size_t n, int group)
    {
        // The packed bits hold the group's first pixel on top. For 32 and 16 pixels the bytes are
        // swapped back, so that the first eight pixels land in the first target byte; a single
        // byte needs no swap.
        if (group == 32) {
            for (size_t j = 0; j < n; ++j) {
                const uint32_t v = __builtin_bswap32(static_cast<uint32_t>(Extract(in + offsets[j], masks[j])));
                std::memcpy(out + 4 * j, &v, 4);
            }
        } else if (group == 16) {
            for (size_t j = 0; j < n; ++j) {
                const uint16_t v = __builtin_bswap16(static_cast<uint16_t>(Extract(in + offsets[j], masks[j])));
                std::memcpy(out + 2 * j, &v, 2);
            }
        } else {
            for (size_t j = 0; j < n; ++j)
                out[j] = static_cast<uint8_t>(Extract(in + offsets[j], masks[j]));
        }
    }
#else
    static bool HasBitExtraction() { return false; }
    static void Gather(const uint8_t*, uint8_t*, const uint32_t*, const uint64_t*, size_t, int) {}
#endif
    std::vector<uint32_t> offsets_;
    std::vector<uint64_t> masks_;
    int group_ = 8;
    int bytes_ = 0;
};

} // namespace

// Here x and y must lie inside the bitmap, while SetPixel ignores a point outside it. The result
// is the stored number, a palette index up to 8 bits; ColorOfValue turns it into a colour.
uint32_t Bitmap::Pixel(int x, int y) const
{
    const uint8_t* row = Row(y);
    switch (bits_) {
    case 1: return Get<1>(row, x);
    case 4: return Get<4>(row, x);
    case 8: return Get<8>(row, x);
    case 16: return Get<16>(row, x);
    case 24: return Get<24>(row, x);
    case 32: return Get<32>(row, x);
    default: return 0;
    }
}

void Bitmap::SetPixel(int x, int y, uint32_t value)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    uint8_t* row = Row(y);
    switch (bits_) {
    case 1: Put<1>(row, x, value); break;
    case 4: Put<4>(row, x, value); break;
    case 8: Put<8>(row, x, value); break;
    case 16: Put<16>(row, x, value); break;
    case 24: Put<24>(row, x, value); break;
    case 32: Put<32>(row, x, value); break;
    default: break;
    }
}

// The result is opaque at each depth; the alpha of a 32-bit pixel is dropped, so two values that
// differ only in alpha give the same colour.
QRgb Bitmap::ColorOfValue(uint32_t v) const
{
    if (bits_ <= 8)
        return PaletteColor(static_cast<int>(v));
    if (bits_ == 16)
        return Color16(v, rgb565_);
    return qRgb(qRed(v), qGreen(v), qBlue(v));
}

QRgb Bitmap::PixelColor(int x, int y) const { return ColorOfValue(Pixel(x, y)); }

// The way back from ColorOfValue: the nearest palette entry up to 8 bits, rounded channels at 16
// and full alpha at 32. Red 200 becomes (200 * 31 + 127) / 255 = 24 in five bits. An empty bitmap
// has depth 0 and no palette, and the answer is 0.
uint32_t Bitmap::ValueForColor(QRgb color) const
{
    const int bits = Bits();
    if (bits <= 8) {
        const RGBQUAD* pal = dib_ ? FreeImage_GetPalette(dib_) : nullptr;
        return pal ? NearestEntry(pal, PaletteSize(), color) : 0;
    }
    const uint32_t r = static_cast<uint32_t>(qRed(color)), g = static_cast<uint32_t>(qGreen(color)),
                   b = static_cast<uint32_t>(qBlue(color));
    if (bits == 16) {
        if (rgb565_)
            return ((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255);
        return ((r * 31 + 127) / 255) << 10 | ((g * 31 + 127) / 255) << 5 | ((b * 31 + 127) / 255);
    }
    if (bits == 32)
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    return (r << 16) | (g << 8) | b;
}

// ---- drawing ----

void Bitmap::FillSpan(int y, int x0, int x1, uint32_t value) { FillRowSpan(Row(y), bits_, x0, x1, value); }

void Bitmap::FillRect(const QRect& rect, uint32_t value)
{
    if (!top_)
        return;
    const QRect r = rect.intersected(QRect(0, 0, width_, height_));
    if (r.isEmpty())
        return;
    // QRect's bottom and right are the last row and column inside it, so the loop and the span
    // include them.
    for (int y = r.top(); y <= r.bottom(); ++y)
        FillSpan(y, r.left(), r.right(), value);
}

// Fills row by row with the even-odd rule: the points where a row's centre line meets the edges
// are sorted, and the pixels between each pair are filled, so an area that the outline encloses
// twice stays open. The last vertex is joined to the first.
void Bitmap::FillPolygon(const std::vector<QPointF>& polygon, uint32_t value)
{
    if (!top_ || polygon.size() < 3)
        return;
    const int w = width_, h = height_;
    double minY = polygon[0].y(), maxY = minY;
    for (const QPointF& p : polygon) {
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    // Written as a negated comparison so that it also stops a NaN height in the first vertex, for
    // which each comparison is false.
    if (!(minY <= maxY) || maxY < 0 || minY > h)
        return;
    // A row counts when its centre, y + 0.5, lies within the polygon's height: a minY of 1.2
    // starts at row ceil(0.7) = 1. Both limits are first brought close to the bitmap, because
    // converting a double beyond the range of int is undefined.
    const int yStart = std::max(0, static_cast<int>(std::ceil(std::max(minY, -1.0) - 0.5)));
    const int yEnd = std::min(h - 1, static_cast<int>(std::floor(std::min(maxY, h + 1.0) - 0.5)));
    std::vector<double> crossings;
    const size_t n = polygon.size();
    for (int y = yStart; y <= yEnd; ++y) {
        const double cy = y + 0.5;
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            const QPointF& a = polygon[i];
            const QPointF& b = polygon[(i + 1) % n];
            // Half-open in y, so a vertex on the scan line counts once.
            if ((a.y() <= cy) != (b.y() <= cy))
                crossings.push_back(a.x() + (cy - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
        }
        std::sort(crossings.begin(), crossings.end());
        // A closed outline crosses the line an even number of times, so the sorted crossings pair
        // up as entry and exit.
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixels whose centre x + 0.5 lies in [left, right), clipped before any conversion to int.
            const double left = std::clamp(crossings[i], -1.0, w + 1.0);
            const double right = std::clamp(crossings[i + 1], -1.0, w + 1.0);
            // Crossings at 2.0 and 5.0 fill pixels ceil(1.5) = 2 to ceil(4.5) - 1 = 4. A centre
            // exactly on the right crossing is left out, so two polygons with a common edge do not
            // both draw the pixels on it.
            const int x0 = std::max(0, static_cast<int>(std::ceil(left - 0.5)));
            const int x1 = std::min(w - 1, static_cast<int>(std::ceil(right - 0.5)) - 1);
            if (x0 <= x1)
                FillSpan(y, x0, x1, value);
        }
    }
}

// Walks the line with integer error terms, as Bresenham's method does, and includes both ends.
// From (0, 0) to (4, 2), dx is 4, dy is -2 and err starts at 2; the runs are pixel 0 on row 0,
// pixels 1 to 2 on row 1 and 3 to 4 on row 2. Clipping happens only when a run is drawn, so a line
// that begins outside the bitmap keeps its course.
void Bitmap::DrawLine(QPoint from, QPoint to, uint32_t value)
{
    if (!top_)
        return;
    int x0 = from.x(), y0 = from.y();
    const int x1 = to.x(), y1 = to.y();
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // The pixels of one row come in runs, each drawn as one span.
    int runStart = x0;
    const auto flush = [&](int runEnd) {
        if (y0 < 0 || y0 >= height_)
            return;
        // A line going left has its run's end before its start, so the two are put in order before
        // they are clipped to the row.
        const int a = std::max(std::min(runStart, runEnd), 0), b = std::min(std::max(runStart, runEnd), width_ - 1);
        if (a <= b)
            FillSpan(y0, a, b, value);
    };
    for (;;) {
        if (x0 == x1 && y0 == y1) {
            flush(x0);
            break;
        }
        const int e2 = 2 * err;
        if (e2 <= dx) { // the next pixel lies on another row
            // The run is drawn before y0 and x0 move: flush draws on row y0, and x0 is still the
            // last pixel of that row.
            flush(x0);
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            err += dx;
            y0 += sy;
            runStart = x0;
        } else {
            err += dy;
            x0 += sx;
        }
    }
}

void Bitmap::InvertRect(const QRect& rect)
{
    if (!top_)
        return;
    const QRect r = rect.intersected(QRect(0, 0, width_, height_));
    if (r.isEmpty())
        return;
    for (int y = r.top(); y <= r.bottom(); ++y)
        InvertRowSpan(Row(y), bits_, rgb565_, r.left(), r.right());
}

// Copies by nearest neighbour: a target pixel takes the source pixel under its centre. From 4
// source columns to 2, the centres 0.5 and 1.5 map to 1 and 3. Source columns are worked out once
// for the whole copy. Where values can pass unchanged, 1-bit copies go by whole bytes; the general
// path reads a source row, converts its values and writes them at the target's depth.
void Bitmap::StretchCopy(const Bitmap& source, const QRect& sourceRect, const QRect& targetRect)
{
    if (!top_ || !source.top_ || sourceRect.isEmpty() || targetRect.isEmpty())
        return;
    const QRect clip = targetRect.intersected(QRect(0, 0, width_, height_));
    if (clip.isEmpty())
        return;
    const int sb = source.bits_, tb = bits_;
    // Raw means that stored values can be copied as numbers. Equal depth alone does not allow it:
    // 16-bit layouts must agree too, and each source palette entry must map to its own index in
    // this bitmap.
    bool raw = sb == tb && (sb != 16 || source.rgb565_ == rgb565_);
    std::vector<uint32_t> lookup;
    if (sb <= 8) {
        // At least one slot, so that convert has a valid last index even when the source reports
        // no palette.
        lookup.resize(static_cast<size_t>(std::max(source.PaletteSize(), 1)));
        for (size_t i = 0; i < lookup.size(); ++i) {
            lookup[i] = ValueForColor(source.PaletteColor(static_cast<int>(i)));
            if (lookup[i] != i)
                raw = false;
        }
    }
    // Source columns of the target columns; those outside the source, at either end, are left as they are.
    std::vector<int> columns(static_cast<size_t>(clip.width()));
    // The two start crossed, so first stays above last when no target column falls on the source.
    int first = clip.width(), last = -1;
    for (int k = 0; k < clip.width(); ++k) {
        const double t = (clip.left() + k - targetRect.left() + 0.5) * sourceRect.width() / targetRect.width();
        const int sx = sourceRect.left() + static_cast<int>(std::floor(t));
        columns[static_cast<size_t>(k)] = sx;
        if (sx >= 0 && sx < source.width_) {
            first = std::min(first, k);
            last = k;
        }
    }
    if (first > last)
        return;
    const int n = last - first + 1;
    const int* cols = columns.data() + first;
    // Colours to palette indices: a direct-mapped cache in front of the palette search.
    constexpr int cacheBits = 14;
    std::vector<uint32_t> cacheKey, cacheValue;
    std::optional<PaletteSearch> search;
    if (!raw && sb > 8 && tb <= 8) {
        // Keys are 24-bit colours, so 0xFFFFFFFF equals none of them and marks an unused slot.
        cacheKey.assign(size_t{1} << cacheBits, 0xFFFFFFFFu);
        cacheValue.resize(cacheKey.size());
        search.emplace(dib_ ? FreeImage_GetPalette(dib_) : nullptr, PaletteSize());
    }
    const auto convert = [&](std::vector<uint32_t>& values) {
        if (raw)
            return;
        if (sb <= 8) {
            // A pixel value beyond the source's palette is read as its last entry instead of
            // running past the table.
            const uint32_t top = static_cast<uint32_t>(lookup.size() - 1);
            for (uint32_t& v : values)
                v = lookup[std::min(v, top)];
        } else if (tb <= 8) {
            for (uint32_t& v : values) {
                const QRgb c = source.ColorOfValue(v) & 0xFFFFFFu;
                // The multiplication mixes the colour's bits, and the shift keeps the top 14 of
                // them, an index below 16384. Two colours can share a slot; the later one then
                // replaces the earlier, which costs another search but does not change the result.
                const size_t slot = (c * 2654435761u) >> (32 - cacheBits);
                if (cacheKey[slot] != c) {
                    cacheKey[slot] = c;
                    cacheValue[slot] = search->Nearest(c);
                }
                v = cacheValue[slot];
            }
        } else {
            for (uint32_t& v : values)
                v = ValueForColor(source.ColorOfValue(v));
        }
    };
    const int x0 = clip.left() + first;
    // Rows run in bands side by side, unless the source is this bitmap or the colour search (which keeps
    // caches) is needed.
    const bool banded = &source != this && !search;
    // Bytes the bands write, with a row's bits rounded up: 100 one-bit pixels count as 13 bytes.
    const size_t bandBytes =
        banded ? static_cast<size_t>(clip.height()) * ((static_cast<size_t>(n) * static_cast<size_t>(tb) + 7) / 8) : 0;
    const auto sourceRow = [&](int y) {
        const double t = (y - targetRect.top() + 0.5) * sourceRect.height() / targetRect.height();
        return sourceRect.top() + static_cast<int>(std::floor(t));
    };
    if (raw && sb == 1) { // bit to bit: whole target bytes from the source bits
        // The place of each source bit, worked out once for all rows: column 10 is byte 1 with
        // shift 5.
        std::vector<uint32_t> bytes(static_cast<size_t>(n)), shifts(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            bytes[static_cast<size_t>(k)] = static_cast<uint32_t>(cols[k] >> 3);
            shifts[static_cast<size_t>(k)] = static_cast<uint32_t>(7 - (cols[k] & 7));
        }
        // The head is what comes before the first whole target byte: from x0 = 5 it is 3 pixels,
        // and with n = 30 the other 27 hold 3 whole bytes. Head and tail go through Put, because
        // their bytes also hold pixels outside the copy.
        const int head = std::min(n, (8 - (x0 & 7)) & 7), whole = (n - head) / 8;
        const BitGather gather(cols + head, whole);
        const int pitch = source.Pitch();
        ForRowBands(clip.height(), bandBytes, [&](int r0, int r1) {
            // The source row with room to read a whole word past its end.
            std::vector<uint8_t> padded(static_cast<size_t>(pitch) + 8, 0);
            int lastSourceRow = -1;
            for (int y = clip.top() + r0; y < clip.top() + r1; ++y) {
                const int sy = sourceRow(y);
                if (sy < 0 || sy >= source.height_)
                    continue;
                const uint8_t* in = source.Row(sy);
                uint8_t* out = Row(y);
                const auto bit = [&](int k) { return (in[bytes[static_cast<size_t>(k)]] >> shifts[static_cast<size_t>(k)]) & 1u; };
                int k = 0;
                for (; k < head; ++k)
                    Put<1>(out, x0 + k, bit(k));
                if (gather.Usable()) {
                    // A row with 8 bytes of the image after it in memory can be read past its end; else it is copied.
                    const int64_t rowsAfter = source.step_ < 0 ? sy : source.height_ - 1 - sy;
                    // With a negative step the rows above in the picture follow in memory, so row
                    // sy has sy rows after it. At a pitch of 4, one such row is too little and two
                    // are enough.
                    const bool followed = rowsAfter * pitch >= 8;
                    // When the copy is enlarged, several target rows read the same source row, and
                    // the padded copy is still valid for them.
                    if (!followed && sy != lastSourceRow)
                        std::memcpy(padded.data(), in, static_cast<size_t>(pitch));
                    lastSourceRow = sy;
                    gather.Run(followed ? in : padded.data(), out + ((x0 + k) >> 3));
                    k += 8 * gather.Bytes();
                }
                // Whole bytes that the gather did not cover, or all of them when it is unusable,
                // are built from eight source bits each. The head has brought the target to a byte
                // boundary.
                for (; k + 8 <= n; k += 8) {
                    unsigned b = 0;
                    for (int i = 0; i < 8; ++i)
                        b = b << 1 | bit(k + i);
                    out[(x0 + k) >> 3] = static_cast<uint8_t>(b);
                }
                for (; k < n; ++k)
                    Put<1>(out, x0 + k, bit(k));
            }
        });
        return;
    }
    ForRowBands(clip.height(), bandBytes, [&](int r0, int r1) {
        std::vector<uint32_t> values(static_cast<size_t>(n));
        int lastSourceRow = -1;
        for (int y = clip.top() + r0; y < clip.top() + r1; ++y) {
            const int sy = sourceRow(y);
            if (sy < 0 || sy >= source.height_)
                continue;
            // A source row that serves several target rows is read and converted once. The values
            // belong to one band, so bands do not overwrite each other's row.
            if (sy != lastSourceRow) {
                const uint8_t* in = source.Row(sy);
                WithDepth(sb, [&]<int B>() {
                    for (int k = 0; k < n; ++k)
                        values[static_cast<size_t>(k)] = Get<B>(in, cols[k]);
                });
                convert(values);
                lastSourceRow = sy;
            }
            uint8_t* out = Row(y);
            WithDepth(tb, [&]<int B>() {
                for (int k = 0; k < n; ++k)
                    Put<B>(out, x0 + k, values[static_cast<size_t>(k)]);
            });
        }
    });
}

namespace {

// A row of 24-bit pixels (B, G, R) as opaque 32-bit ones.
void BgrToRgb32Plain(const uint8_t* in, QRgb* out, int n)
{
    int x = 0;
    for (; x + 4 <= n; x += 4, in += 12) { // four pixels from three words: B G R B, G R B G, R B G R
        uint32_t a, b, c;
        std::memcpy(&a, in, 4);
        std::memcpy(&b, in + 4, 4);
        std::memcpy(&c, in + 8, 4);
        // Read little-endian, the bytes 1, 2, 3, 4 make a = 0x04030201. Its low 24 bits are pixel
        // 0, 0x030201, and its top byte is the blue of pixel 1, whose other two bytes come from b.
        out[x] = 0xFF000000u | (a & 0xFFFFFFu);
        out[x + 1] = 0xFF000000u | (((a >> 24) | (b << 8)) & 0xFFFFFFu);
        out[x + 2] = 0xFF000000u | (((b >> 16) | (c << 16)) & 0xFFFFFFu);
        out[x + 3] = 0xFF000000u | (c >> 8);
    }
    for (; x < n; ++x, in += 3)
        out[x] = 0xFF000000u | static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[0];
}

#if defined(__x86_64__)
// Four pixels a step by one byte shuffle, reading 16 bytes for the 12 it uses.
__attribute__((target("ssse3"))) void BgrToRgb32Shuffled(const uint8_t* in, QRgb* out, int n)
{
    // An index of -1 yields a zero byte, which the opaque constant then turns into 0xFF.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    // Six pixels must be left although only four are used: the load reads 16 bytes, and five
    // pixels have just 15. The plain loop does the rest.
    for (; x + 6 <= n; x += 4, in += 12) {
        const __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_shuffle_epi8(bgr, spread), opaque));
    }
    BgrToRgb32Plain(in, out + x, n - x);
}

void BgrToRgb32(const uint8_t* in, QRgb* out, int n)
{
    // The processor is asked once. C++ runs this initialisation a single time even when several
    // bands arrive here together.
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    if (shuffle)
        BgrToRgb32Shuffled(in, out, n);
    else
        BgrToRgb32Plain(in, out, n);
}
#else
void BgrToRgb32(const uint8_t* in, QRgb* out, int n) { BgrToRgb32Plain(in, out, n); }
#endif

} // namespace

// One bit stays Format_Mono, 4 bits widen to one byte per pixel beside 8 bits, and higher depths
// become opaque 32-bit pixels. The image has memory of its own, so later drawing on this bitmap
// does not show in it. The result is null for a bitmap without pixels or when memory runs out.
QImage Bitmap::ToQImage() const
{
    if (!top_)
        return {};
    const int w = width_, h = height_, bits = bits_;
    QImage img = FreshImage(w, h, bits == 1 ? QImage::Format_Mono : bits <= 8 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (img.isNull())
        return {};
    if (bits <= 8) {
        QList<QRgb> table;
        for (int i = 0; i < PaletteSize(); ++i)
            table.append(PaletteColor(i));
        img.setColorTable(table);
    }
    // bits() can detach a shared image, so it is called once, after the colour table is set and
    // before any band starts. The bands then work on the bare pointer.
    uchar* const first = img.bits();
    const size_t line = static_cast<size_t>(img.bytesPerLine());
    // Each row is written whole, its padding as zeros. Rows that are copied as they are run on this thread:
    // the pass is bound by memory, and more threads only add to it. Converted rows run in bands side by side.
    const auto convert = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* in = Row(y);
            uchar* out = first + line * static_cast<size_t>(y);
            // Stays at the full line for 32-bit pixels, whose w * 4 bytes leave no padding. The
            // narrower cases set the bytes they wrote, and the rest of the line is zeroed.
            size_t written = line;
            if (bits == 1 || bits == 8) {
                written = bits == 1 ? (static_cast<size_t>(w) + 7) / 8 : static_cast<size_t>(w);
                std::memcpy(out, in, written);
            } else if (bits == 4) {
                // Pairs come first, then an odd last pixel: at a width of 5, the bytes 0 and 1
                // give four pixels and the upper half of byte 2 gives the fifth.
                for (int x = 0; x + 1 < w; x += 2) {
                    out[x] = in[x >> 1] >> 4;
                    out[x + 1] = in[x >> 1] & 0x0F;
                }
                if (w & 1)
                    out[w - 1] = in[w >> 1] >> 4;
                written = static_cast<size_t>(w);
            } else if (bits == 24) {
                BgrToRgb32(in, reinterpret_cast<QRgb*>(out), w);
            } else if (bits == 32) {
                auto* px = reinterpret_cast<QRgb*>(out);
                std::memcpy(px, in, static_cast<size_t>(w) * 4);
                for (int x = 0; x < w; ++x)
                    px[x] |= 0xFF000000u;
            } else {
                auto* px = reinterpret_cast<QRgb*>(out);
                for (int x = 0; x < w; ++x)
                    px[x] = Color16(Get<16>(in, x), rgb565_);
            }
            std::memset(out + written, 0, line - written);
        }
    };
    if (bits == 1 || bits == 8)
        convert(0, h);
    else
        ForRowBands(h, line * static_cast<size_t>(h), convert);
    return img;
}

// Scales an area to size by nearest neighbour. The area is first cut to the bitmap, and what
// remains is stretched over the whole size. Four columns from 10 on, drawn 8 wide, read 10 +
// int(0.25) = 10 for the first and 10 + int(3.75) = 13 for the last; the min keeps rounding from
// stepping past the area.
QImage Bitmap::ToQImage(const QRect& area, const QSize& size) const
{
    const QRect a = area.intersected(QRect(0, 0, width_, height_));
    if (!top_ || a.isEmpty() || size.isEmpty())
        return {};
    QImage img(size, QImage::Format_RGB32);
    if (img.isNull())
        return {};
    std::vector<int> columns(static_cast<size_t>(size.width()));
    for (int x = 0; x < size.width(); ++x)
        columns[static_cast<size_t>(x)] = std::min(a.right(), a.left() + static_cast<int>((x + 0.5) * a.width() / size.width()));
    // The table has 256 entries whatever the palette's size, so an 8-bit value cannot index past
    // it.
    QRgb palette[256] = {};
    for (int i = 0; i < std::min(PaletteSize(), 256); ++i)
        palette[i] = PaletteColor(i);
    for (int y = 0; y < size.height(); ++y) {
        const int sy = std::min(a.bottom(), a.top() + static_cast<int>((y + 0.5) * a.height() / size.height()));
        const uint8_t* in = Row(sy);
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        WithDepth(bits_, [&]<int B>() {
            for (int x = 0; x < size.width(); ++x) {
                const uint32_t v = Get<B>(in, columns[static_cast<size_t>(x)]);
                if constexpr (B <= 8)
                    line[x] = palette[v];
                else if constexpr (B == 16)
                    line[x] = Color16(v, rgb565_);
                else
                    line[x] = 0xFF000000u | (v & 0xFFFFFFu);
            }
        });
    }
    return img;
}

// ---- whole-area copies and the merge's rule ----

namespace {

// n bits of a 1-bit row from bit sx, combined into another row from bit tx, a target byte at a time:
// op(old byte, source bits aligned to the target, mask of the bits concerned) gives the new byte.
template <typename Op>
void BlitBits(const uint8_t* in, int sx, uint8_t* out, int tx, int n, Op op)
{
    // Each turn handles the pixels up to the next target byte boundary. With sx = 3, tx = 6 and n
    // = 5 the first turn takes 2 bits: the source byte is shifted left by 3 and right by 6, and
    // the mask is 0x03. The second source byte is read only when the bits reach into it, so the
    // end of a row is not overrun.
    while (n > 0) {
        const int toff = tx & 7, soff = sx & 7;
        const int take = std::min(8 - toff, n);
        const uint32_t b0 = in[sx >> 3];
        const uint32_t b1 = soff + take > 8 ? in[(sx >> 3) + 1] : 0u;
        // Bits outside the mask can be left over from neighbouring source pixels, so op has to
        // apply the mask and must not store the bits as they are.
        const auto bits = static_cast<uint8_t>(((((b0 << 8) | b1) << soff) >> 8) >> toff);
        const auto mask = static_cast<uint8_t>((0xFFu >> toff) & ~(0xFFu >> (toff + take)));
        uint8_t& o = out[tx >> 3];
        o = op(o, bits, mask);
        sx += take;
        tx += take;
        n -= take;
    }
}

// What each palette entry of a source becomes in a target: whether it shows white, and the target's
// value nearest its colour.
struct PaletteMap {
    std::vector<uint8_t> white;
    std::vector<uint32_t> value;
    bool identity = true;
};

} // namespace

// Judges by colour and not by number, since white can stand at any palette index. Alpha is
// ignored.
bool Bitmap::IsWhiteValue(uint32_t value) const { return (ColorOfValue(value) & 0xFFFFFFu) == 0xFFFFFFu; }

// Copies 1:1. When both bitmaps store a colour as the same number, bytes or bits are moved
// directly; otherwise StretchCopy is called with two areas of equal size, which converts the
// colours and leaves the sizes alone.
void Bitmap::CopyPixels(const Bitmap& source, const QRect& sourceRect, QPoint target)
{
    if (!top_ || !source.top_ || sourceRect.isEmpty())
        return;
    // The part of the source area inside the source whose image lies inside this bitmap.
    const QPoint shift = target - sourceRect.topLeft();
    // Both limits are applied in source coordinates. Copying 10 columns from 0 to target x = -3 in
    // a bitmap 5 wide gives a shift of -3, so columns 3 to 7 remain and land on 0 to 4.
    const QRect area = sourceRect.intersected(QRect(0, 0, source.width_, source.height_))
                           .intersected(QRect(0, 0, width_, height_).translated(-shift));
    if (area.isEmpty())
        return;
    // For palette depths each source entry must have the same colour at the same index here. Extra
    // entries in this bitmap's palette do no harm, as no source pixel refers to them.
    bool raw = source.bits_ == bits_ && (bits_ != 16 || source.rgb565_ == rgb565_);
    for (int i = 0; raw && bits_ <= 8 && i < source.PaletteSize(); ++i)
        raw = i < PaletteSize() && (PaletteColor(i) & 0xFFFFFFu) == (source.PaletteColor(i) & 0xFFFFFFu);
    if (!raw) {
        StretchCopy(source, area, area.translated(shift));
        return;
    }
    const int n = area.width(), sx = area.left(), tx = area.left() + shift.x();
    for (int sy = area.top(); sy <= area.bottom(); ++sy) {
        const uint8_t* in = source.Row(sy);
        uint8_t* out = Row(sy + shift.y());
        if (bits_ >= 8) {
            const int bytes = bits_ / 8;
            std::memcpy(out + static_cast<ptrdiff_t>(tx) * bytes, in + static_cast<ptrdiff_t>(sx) * bytes,
                        static_cast<size_t>(n) * static_cast<size_t>(bytes));
        } else if (bits_ == 1) {
            BlitBits(in, sx, out, tx, n, [](uint8_t o, uint8_t s, uint8_t m) { return static_cast<uint8_t>((o & ~m) | (s & m)); });
        } else if (!(sx & 1) && !(tx & 1)) { // 4 bits, both on a byte boundary
            // Covers n / 2 whole bytes. An odd last pixel is written alone, because the other half
            // of its byte belongs to a pixel outside the copy.
            std::memcpy(out + tx / 2, in + sx / 2, static_cast<size_t>(n / 2));
            if (n & 1)
                Put<4>(out, tx + n - 1, Get<4>(in, sx + n - 1));
        } else {
            for (int k = 0; k < n; ++k)
                Put<4>(out, tx + k, Get<4>(in, sx + k));
        }
    }
}

// Lays the source over this bitmap with white as the transparent colour: a white source pixel
// leaves the target as it is, and any other colour replaces it. Sizes may differ, and then a
// target pixel takes the source pixel under its centre. Target pixels that fall outside the source
// are left alone.
void Bitmap::MergeFrom(const Bitmap& source, const QRect& sourceRect, const QRect& targetRect)
{
    if (!top_ || !source.top_ || sourceRect.isEmpty() || targetRect.isEmpty())
        return;
    const QRect clip = targetRect.intersected(QRect(0, 0, width_, height_));
    if (clip.isEmpty())
        return;
    const bool oneToOne = sourceRect.size() == targetRect.size();
    const int sb = source.bits_, tb = bits_;
    PaletteMap map;
    // For palette sources the two questions, whether an entry is white and which target value it
    // becomes, are settled once for each entry and not for each pixel.
    if (sb <= 8) {
        const int n = std::max(source.PaletteSize(), 1);
        map.white.resize(static_cast<size_t>(n));
        map.value.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const QRgb c = source.PaletteColor(i);
            map.white[static_cast<size_t>(i)] = (c & 0xFFFFFFu) == 0xFFFFFFu;
            map.value[static_cast<size_t>(i)] = ValueForColor(c);
        }
    }
    const auto sourceColumn = [&](int x) {
        if (oneToOne)
            return sourceRect.left() + (x - targetRect.left());
        const double t = (x - targetRect.left() + 0.5) * sourceRect.width() / targetRect.width();
        return sourceRect.left() + static_cast<int>(std::floor(t));
    };
    const auto sourceRow = [&](int y) {
        if (oneToOne)
            return sourceRect.top() + (y - targetRect.top());
        const double t = (y - targetRect.top() + 0.5) * sourceRect.height() / targetRect.height();
        return sourceRect.top() + static_cast<int>(std::floor(t));
    };
    // Target columns whose source column lies inside the source.
    int x0 = clip.right() + 1, x1 = clip.left() - 1;
    // Source columns do not fall as x grows, so those inside the source form one unbroken run from
    // x0 to x1. The crossed start values leave x0 above x1 when there is none.
    for (int x = clip.left(); x <= clip.right(); ++x) {
        const int sx = sourceColumn(x);
        if (sx >= 0 && sx < source.width_) {
            x0 = std::min(x0, x);
            x1 = x;
        }
    }
    if (x0 > x1)
        return;
    const int n = x1 - x0 + 1;

    // Black and white into black and white 1:1: white is bit 1 on both sides, so AND draws the black.
    const bool plainMono = sb == 1 && tb == 1 && map.white.size() >= 2 && !map.white[0] && map.white[1] &&
                           map.value[0] == 0 && IsWhiteValue(1) && !IsWhiteValue(0);
    // The operation is old & (source | ~mask): a black source bit, 0, clears the target bit, a
    // white one keeps it, and bits outside the mask are unchanged. It holds only for the black and
    // white values tested above, so other 1-bit palettes take the general path.
    if (plainMono && oneToOne) {
        for (int y = clip.top(); y <= clip.bottom(); ++y) {
            const int sy = sourceRow(y);
            if (sy >= 0 && sy < source.height_)
                BlitBits(source.Row(sy), sourceColumn(x0), Row(y), x0, n,
                         [](uint8_t o, uint8_t s, uint8_t m) { return static_cast<uint8_t>(o & (s | ~m)); });
        }
        return;
    }

    std::vector<int> cols(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        cols[static_cast<size_t>(k)] = sourceColumn(x0 + k);
    // One source row converted: the target value of each column, or kKeep where the source is white.
    constexpr uint32_t kKeep = 0xFFFFFFFFu;
    // No drawn value equals kKeep: at 32 bits that number would be opaque white, which is not
    // drawn, and at lower depths values stay below it.
    std::vector<uint32_t> values(static_cast<size_t>(n));
    QRgb lastColor = 0;
    uint32_t lastValue = 0;
    // lastColor starts as 0, which is also black. Without this flag a first black pixel would take
    // lastValue 0 with no lookup, and 0 need not be black in the target's palette.
    bool haveLast = false;
    const auto convertRow = [&](const uint8_t* in) {
        WithDepth(sb, [&]<int B>() {
            for (int k = 0; k < n; ++k) {
                const uint32_t v = Get<B>(in, cols[static_cast<size_t>(k)]);
                if constexpr (B <= 8) {
                    const size_t i = std::min<size_t>(v, map.value.size() - 1);
                    values[static_cast<size_t>(k)] = map.white[i] ? kKeep : map.value[i];
                } else {
                    const QRgb c = source.ColorOfValue(v) & 0xFFFFFFu;
                    if (c == 0xFFFFFFu) {
                        values[static_cast<size_t>(k)] = kKeep;
                        continue;
                    }
                    // At 24 and 32 bits the colour is itself the stored value, with full alpha at
                    // 32. Lower depths need rounding or a palette search, so the last result is
                    // kept for runs of one colour.
                    if (tb >= 24) {
                        values[static_cast<size_t>(k)] = tb == 32 ? (0xFF000000u | c) : c;
                        continue;
                    }
                    if (!haveLast || c != lastColor) {
                        lastColor = c;
                        lastValue = ValueForColor(c);
                        haveLast = true;
                    }
                    values[static_cast<size_t>(k)] = lastValue;
                }
            }
        });
    };
    int convertedRow = -1;
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        const int sy = sourceRow(y);
        if (sy < 0 || sy >= source.height_)
            continue;
        // An enlarged merge meets the same source row several times; the converted values are
        // reused until the row changes.
        if (sy != convertedRow) {
            convertRow(source.Row(sy));
            convertedRow = sy;
        }
        uint8_t* out = Row(y);
        // kKeep is tested before Put, so the target pixel under a white source pixel is not
        // touched at all.
        WithDepth(tb, [&]<int B>() {
            for (int k = 0; k < n; ++k)
                if (values[static_cast<size_t>(k)] != kKeep)
                    Put<B>(out, x0 + k, values[static_cast<size_t>(k)]);
        });
    }
}
