#include "core/Bitmap.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

int Distance2(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

} // namespace

Bitmap::Bitmap(int width, int height, int bits, bool rgb565)
{
    if (width <= 0 || height <= 0)
        return;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return;
    if (bits == 16 && rgb565)
        dib_ = FreeImage_Allocate(width, height, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK);
    else if (bits == 16)
        dib_ = FreeImage_Allocate(width, height, 16, FI16_555_RED_MASK, FI16_555_GREEN_MASK, FI16_555_BLUE_MASK);
    else
        dib_ = FreeImage_Allocate(width, height, bits);
    if (!dib_)
        return;
    if (bits <= 8)
        SetGreyPalette(dib_);
    std::memset(FreeImage_GetBits(dib_), 0, static_cast<size_t>(Pitch()) * static_cast<size_t>(height));
}

Bitmap::~Bitmap()
{
    if (dib_)
        FreeImage_Unload(dib_);
}

Bitmap::Bitmap(Bitmap&& other) noexcept : dib_(other.dib_) { other.dib_ = nullptr; }

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept
{
    if (this != &other) {
        if (dib_)
            FreeImage_Unload(dib_);
        dib_ = other.dib_;
        other.dib_ = nullptr;
    }
    return *this;
}

Bitmap Bitmap::Adopt(FIBITMAP* dib) { return Bitmap(dib); }

namespace {
int WhiteOrBlack(const RGBQUAD& c)
{
    return Distance2(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue), qRgb(255, 255, 255)) <
                   Distance2(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue), qRgb(0, 0, 0))
               ? 1
               : 0;
}
} // namespace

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
    if (bmp.Bits() == 1) {
        const RGBQUAD* pal = FreeImage_GetPalette(dib);
        const int v0 = WhiteOrBlack(pal[0]), v1 = WhiteOrBlack(pal[1]);
        const size_t size = static_cast<size_t>(bmp.Pitch()) * static_cast<size_t>(bmp.Height());
        uint8_t* bits = FreeImage_GetBits(dib);
        if (v0 == 1 && v1 == 0) {
            for (size_t i = 0; i < size; ++i)
                bits[i] = static_cast<uint8_t>(~bits[i]);
        } else if (v0 == v1) {
            std::memset(bits, v0 ? 0xFF : 0x00, size);
        }
        bmp.SetPaletteColor(0, qRgb(0, 0, 0));
        bmp.SetPaletteColor(1, qRgb(255, 255, 255));
    }
    return bmp;
}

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
    } else {
        image = source.convertToFormat(QImage::Format_BGR888);
    }
    if (image.isNull())
        return {};
    Bitmap bmp(image.width(), image.height(), bits);
    if (bmp.IsNull())
        return {};
    if (bits <= 8 && image.format() != QImage::Format_Grayscale8) {
        const QList<QRgb> table = image.colorTable();
        for (int i = 0; i < bmp.PaletteSize(); ++i)
            bmp.SetPaletteColor(i, i < table.size() ? table[i] : qRgb(0, 0, 0));
    }
    // Format_Mono and FreeImage's 1-bit rows both put the leftmost pixel in the high bit; ARGB32 lies in
    // memory as B, G, R, A like FreeImage's 32-bit pixels.
    const size_t bytes = bits == 1 ? (static_cast<size_t>(image.width()) + 7) / 8
                                   : static_cast<size_t>(image.width()) * static_cast<size_t>(bits / 8);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bmp.Row(y), image.constScanLine(y), bytes);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        bmp.SetDotsPerMeter(static_cast<unsigned>(image.dotsPerMeterX()), static_cast<unsigned>(image.dotsPerMeterY()));
    return FromLoadedDib(bmp.Release());
}

Bitmap Bitmap::Clone() const { return Bitmap(dib_ ? FreeImage_Clone(dib_) : nullptr); }

FIBITMAP* Bitmap::Release()
{
    FIBITMAP* dib = dib_;
    dib_ = nullptr;
    return dib;
}

int Bitmap::Width() const { return dib_ ? static_cast<int>(FreeImage_GetWidth(dib_)) : 0; }
int Bitmap::Height() const { return dib_ ? static_cast<int>(FreeImage_GetHeight(dib_)) : 0; }
int Bitmap::Bits() const { return dib_ ? static_cast<int>(FreeImage_GetBPP(dib_)) : 0; }
int Bitmap::Pitch() const { return dib_ ? static_cast<int>(FreeImage_GetPitch(dib_)) : 0; }

TPixelFormat Bitmap::PixelFormat() const
{
    if (!dib_ || FreeImage_GetImageType(dib_) != FIT_BITMAP)
        return pfCustom;
    const int bits = Bits();
    if (bits == 16)
        return Is565(dib_) ? pf16bit : pf15bit;
    return PixelFormatFromBits(bits);
}

uint8_t* Bitmap::Row(int y) { return FreeImage_GetScanLine(dib_, Height() - 1 - y); }
const uint8_t* Bitmap::Row(int y) const { return FreeImage_GetScanLine(dib_, Height() - 1 - y); }

int Bitmap::PaletteSize() const { return dib_ ? static_cast<int>(FreeImage_GetColorsUsed(dib_)) : 0; }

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

void PutLe32(QByteArray& out, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetLe32(const QByteArray& in, int offset)
{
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

QByteArray Bitmap::ToPackedDib() const
{
    if (!dib_)
        return {};
    const int bits = Bits();
    const bool fields = bits == 16 && Is565(dib_);
    const int colours = PaletteSize();
    const qsizetype imageSize = static_cast<qsizetype>(Pitch()) * Height();
    const int headerSize = 40 + (fields ? 12 : 0) + colours * 4;
    QByteArray out(headerSize + imageSize, '\0');
    PutLe32(out, 0, 40);
    PutLe32(out, 4, static_cast<uint32_t>(Width()));
    PutLe32(out, 8, static_cast<uint32_t>(Height()));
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
    if (pos > dib.size() || (dib.size() - pos) / pitch < height)
        return {};
    if (bits <= 8) {
        RGBQUAD* pal = FreeImage_GetPalette(out.dib_);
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

uint32_t Bitmap::Pixel(int x, int y) const
{
    const uint8_t* row = Row(y);
    switch (Bits()) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    case 8: return row[x];
    case 16: return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
    case 24: return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]) & 0xFFFFFFu;
    case 32: {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
    }
    default: return 0;
    }
}

void Bitmap::SetPixel(int x, int y, uint32_t value)
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return;
    FillSpan(y, x, x, value);
}

QRgb Bitmap::PixelColor(int x, int y) const
{
    const int bits = Bits();
    const uint32_t v = Pixel(x, y);
    if (bits <= 8)
        return PaletteColor(static_cast<int>(v));
    if (bits == 16) {
        if (Is565(dib_))
            return qRgb(((v >> 11) & 31) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31);
        return qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
    }
    return qRgb(qRed(v), qGreen(v), qBlue(v));
}

uint32_t Bitmap::ValueForColor(QRgb color) const
{
    const int bits = Bits();
    if (bits <= 8) {
        int best = 0, bestDistance = std::numeric_limits<int>::max();
        for (int i = 0; i < PaletteSize(); ++i) {
            const int d = Distance2(PaletteColor(i), color);
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return static_cast<uint32_t>(best);
    }
    const uint32_t r = static_cast<uint32_t>(qRed(color)), g = static_cast<uint32_t>(qGreen(color)),
                   b = static_cast<uint32_t>(qBlue(color));
    if (bits == 16) {
        if (Is565(dib_))
            return ((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255);
        return ((r * 31 + 127) / 255) << 10 | ((g * 31 + 127) / 255) << 5 | ((b * 31 + 127) / 255);
    }
    if (bits == 32)
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    return (r << 16) | (g << 8) | b;
}

// ---- drawing ----

void Bitmap::FillSpan(int y, int x0, int x1, uint32_t value)
{
    uint8_t* row = Row(y);
    switch (Bits()) {
    case 1: {
        const uint8_t fill = (value & 1) ? 0xFF : 0x00;
        int x = x0;
        for (; x <= x1 && (x & 7); ++x)
            row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(0x80 >> (x & 7))) | (fill & (0x80 >> (x & 7))));
        for (; x + 7 <= x1; x += 8)
            row[x >> 3] = fill;
        for (; x <= x1; ++x)
            row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(0x80 >> (x & 7))) | (fill & (0x80 >> (x & 7))));
        break;
    }
    case 4: {
        const uint8_t v = value & 0x0F;
        for (int x = x0; x <= x1; ++x) {
            uint8_t& byte = row[x >> 1];
            byte = (x & 1) ? static_cast<uint8_t>((byte & 0xF0) | v) : static_cast<uint8_t>((byte & 0x0F) | (v << 4));
        }
        break;
    }
    case 8: std::memset(row + x0, static_cast<int>(value & 0xFF), static_cast<size_t>(x1 - x0 + 1)); break;
    case 16:
        for (int x = x0; x <= x1; ++x) {
            row[2 * x] = static_cast<uint8_t>(value & 0xFF);
            row[2 * x + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
        }
        break;
    case 24:
        for (int x = x0; x <= x1; ++x) {
            row[3 * x] = static_cast<uint8_t>(value & 0xFF);
            row[3 * x + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<uint8_t>((value >> 16) & 0xFF);
        }
        break;
    case 32:
        for (int x = x0; x <= x1; ++x)
            std::memcpy(row + 4 * x, &value, 4);
        break;
    default: break;
    }
}

void Bitmap::FillRect(const QRect& rect, uint32_t value)
{
    if (!dib_)
        return;
    const QRect r = rect.intersected(QRect(0, 0, Width(), Height()));
    if (r.isEmpty())
        return;
    for (int y = r.top(); y <= r.bottom(); ++y)
        FillSpan(y, r.left(), r.right(), value);
}

void Bitmap::FillPolygon(const std::vector<QPointF>& polygon, uint32_t value)
{
    if (!dib_ || polygon.size() < 3)
        return;
    const int w = Width(), h = Height();
    double minY = polygon[0].y(), maxY = minY;
    for (const QPointF& p : polygon) {
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const int yStart = std::max(0, static_cast<int>(std::ceil(minY - 0.5)));
    const int yEnd = std::min(h - 1, static_cast<int>(std::floor(maxY - 0.5)));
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
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixels whose centre x + 0.5 lies in [left, right).
            const int x0 = std::max(0, static_cast<int>(std::ceil(crossings[i] - 0.5)));
            const int x1 = std::min(w - 1, static_cast<int>(std::ceil(crossings[i + 1] - 0.5)) - 1);
            if (x0 <= x1)
                FillSpan(y, x0, x1, value);
        }
    }
}

void Bitmap::DrawLine(QPoint from, QPoint to, uint32_t value)
{
    if (!dib_)
        return;
    int x0 = from.x(), y0 = from.y();
    const int x1 = to.x(), y1 = to.y();
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        SetPixel(x0, y0, value);
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Bitmap::InvertRect(const QRect& rect)
{
    if (!dib_)
        return;
    const QRect r = rect.intersected(QRect(0, 0, Width(), Height()));
    if (r.isEmpty())
        return;
    const int bits = Bits();
    if (bits == 8 || bits == 24 || bits == 32 || bits == 16) {
        const int bytes = bits / 8;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            uint8_t* p = Row(y) + r.left() * bytes;
            const int count = r.width() * bytes;
            for (int i = 0; i < count; ++i)
                p[i] = static_cast<uint8_t>(~p[i]);
            if (bits == 16 && !Is565(dib_)) // the unused top bit of 5-5-5 stays clear
                for (int x = 0; x < r.width(); ++x)
                    p[2 * x + 1] &= 0x7F;
        }
        return;
    }
    const uint32_t mask = (1u << bits) - 1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            FillSpan(y, x, x, ~Pixel(x, y) & mask);
}

void Bitmap::StretchCopy(const Bitmap& source, const QRect& sourceRect, const QRect& targetRect)
{
    if (!dib_ || source.IsNull() || sourceRect.isEmpty() || targetRect.isEmpty())
        return;
    const QRect clip = targetRect.intersected(QRect(0, 0, Width(), Height()));
    if (clip.isEmpty())
        return;
    const int sb = source.Bits();
    bool raw = sb == Bits() && (sb > 8 ? (sb != 16 || Is565(source.dib_) == Is565(dib_)) : true);
    std::vector<uint32_t> lookup;
    if (sb <= 8) {
        lookup.resize(static_cast<size_t>(source.PaletteSize()));
        for (size_t i = 0; i < lookup.size(); ++i) {
            lookup[i] = ValueForColor(source.PaletteColor(static_cast<int>(i)));
            if (sb != Bits() || lookup[i] != i)
                raw = false;
        }
    }
    const QRect sourceBounds(0, 0, source.Width(), source.Height());
    std::vector<int> columns(static_cast<size_t>(clip.width()));
    for (int x = clip.left(); x <= clip.right(); ++x) {
        const double t = (x - targetRect.left() + 0.5) * sourceRect.width() / targetRect.width();
        columns[static_cast<size_t>(x - clip.left())] = sourceRect.left() + static_cast<int>(std::floor(t));
    }
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        const double t = (y - targetRect.top() + 0.5) * sourceRect.height() / targetRect.height();
        const int sy = sourceRect.top() + static_cast<int>(std::floor(t));
        if (sy < 0 || sy >= source.Height())
            continue;
        for (int x = clip.left(); x <= clip.right(); ++x) {
            const int sx = columns[static_cast<size_t>(x - clip.left())];
            if (!sourceBounds.contains(sx, sy))
                continue;
            uint32_t v;
            if (raw)
                v = source.Pixel(sx, sy);
            else if (sb <= 8)
                v = lookup[std::min<size_t>(source.Pixel(sx, sy), lookup.size() - 1)];
            else
                v = ValueForColor(source.PixelColor(sx, sy));
            FillSpan(y, x, x, v);
        }
    }
}

QImage Bitmap::ToQImage() const
{
    if (!dib_)
        return {};
    const int w = Width(), h = Height(), bits = Bits();
    if (bits == 1 || bits == 8) {
        QImage img(w, h, bits == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int i = 0; i < PaletteSize(); ++i)
            table.append(PaletteColor(i));
        img.setColorTable(table);
        const int bytes = bits == 1 ? (w + 7) / 8 : w;
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), Row(y), static_cast<size_t>(bytes));
        return img;
    }
    if (bits == 4) {
        QImage img(w, h, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int i = 0; i < PaletteSize(); ++i)
            table.append(PaletteColor(i));
        img.setColorTable(table);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.scanLine(y)[x] = static_cast<uchar>(Pixel(x, y));
        return img;
    }
    if (bits == 24) {
        QImage img(w, h, QImage::Format_BGR888);
        for (int y = 0; y < h; ++y)
            std::memcpy(img.scanLine(y), Row(y), static_cast<size_t>(w) * 3);
        return img.convertToFormat(QImage::Format_RGB32);
    }
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = PixelColor(x, y);
    }
    return img;
}
