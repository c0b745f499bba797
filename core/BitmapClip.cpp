// Cutting a part out of a bitmap: a 1:1 copy at every depth (1-bit rows by shifts), optionally limited
// to a polygon by the non-zero winding rule, with the rest of the target filled in the same pass.
#include "core/Bitmap.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Copies n bits from src (starting at bit sx) to dst (starting at bit dx); bit 0 is the most significant
// bit of a byte. srcBytes is the number of bytes of the source row that may be read.
void CopyBits(uint8_t* dst, int dx, const uint8_t* src, int sx, int n, int srcBytes)
{
    const auto bit = [](const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; };
    const auto put = [](uint8_t* row, int x, int v) {
        const uint8_t mask = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = v ? uint8_t(row[x >> 3] | mask) : uint8_t(row[x >> 3] & ~mask);
    };
    while (n > 0 && (dx & 7)) {
        put(dst, dx++, bit(src, sx++));
        --n;
    }
    const int bytes = n / 8;
    uint8_t* d = dst + (dx >> 3);
    const uint8_t* s = src + (sx >> 3);
    const int k = sx & 7;
    if (k == 0) {
        std::memcpy(d, s, size_t(bytes));
    } else {
        const int last = srcBytes - 1 - (sx >> 3); // the highest index of s that lies in the row
        for (int i = 0; i < bytes; ++i)
            d[i] = uint8_t((s[i] << k) | (i + 1 <= last ? s[i + 1] >> (8 - k) : 0));
    }
    dx += bytes * 8;
    sx += bytes * 8;
    n -= bytes * 8;
    while (n-- > 0)
        put(dst, dx++, bit(src, sx++));
}

// Copies the pixels x0..x1 of the target row from the source row, shifted by `offset` columns.
void CopyRowSpan(uint8_t* dst, const uint8_t* src, int bits, int x0, int x1, int offset, int srcWidth)
{
    const int n = x1 - x0 + 1;
    switch (bits) {
    case 1: CopyBits(dst, x0, src, x0 + offset, n, (srcWidth + 7) / 8); break;
    case 4:
        for (int x = x0; x <= x1; ++x) {
            const int sxp = x + offset;
            const uint8_t v = (src[sxp >> 1] >> ((sxp & 1) ? 0 : 4)) & 0x0F;
            uint8_t& b = dst[x >> 1];
            b = (x & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | (v << 4));
        }
        break;
    default: {
        const int bpp = bits / 8;
        std::memcpy(dst + ptrdiff_t(x0) * bpp, src + ptrdiff_t(x0 + offset) * bpp, size_t(n) * size_t(bpp));
        break;
    }
    }
}

struct Crossing {
    double x;
    int dir;
};

} // namespace

Bitmap Bitmap::BlankLike(int width, int height) const
{
    if (!dib_)
        return {};
    Bitmap b(width, height, bits_, rgb565_);
    if (b.IsNull())
        return b;
    for (int i = 0; i < PaletteSize() && i < b.PaletteSize(); ++i)
        b.SetPaletteColor(i, PaletteColor(i));
    b.SetDotsPerMeter(DotsPerMeterX(), DotsPerMeterY());
    b.FillRect(QRect(0, 0, width, height), b.ValueForColor(qRgb(255, 255, 255)));
    return b;
}

bool Bitmap::CopyFrom(const Bitmap& source, QPoint from)
{
    if (!top_ || !source.top_ || source.bits_ != bits_)
        return false;
    // The target columns and rows whose source pixels exist.
    const int x0 = std::max(0, -from.x()), x1 = std::min(width_, source.width_ - from.x()) - 1;
    const int y0 = std::max(0, -from.y()), y1 = std::min(height_, source.height_ - from.y()) - 1;
    for (int y = y0; y <= y1 && x0 <= x1; ++y)
        CopyRowSpan(Row(y), source.Row(y + from.y()), bits_, x0, x1, from.x(), source.width_);
    return true;
}

bool Bitmap::CopyFrom(const Bitmap& source, QPoint from, const std::vector<QPointF>& clip, uint32_t outside)
{
    if (!top_ || !source.top_ || source.bits_ != bits_)
        return false;
    const int sx0 = std::max(0, -from.x()), sx1 = std::min(width_, source.width_ - from.x()) - 1;
    const size_t n = clip.size();
    std::vector<Crossing> crossings;
    for (int y = 0; y < height_; ++y) {
        const double yc = y + 0.5;
        const int sy = y + from.y();
        const bool rowInSource = sy >= 0 && sy < source.height_;
        crossings.clear();
        for (size_t i = 0; i < n && n >= 3; ++i) {
            const QPointF a = clip[i], b = clip[(i + 1) % n];
            if ((a.y() <= yc) != (b.y() <= yc))
                crossings.push_back({a.x() + (yc - a.y()) * (b.x() - a.x()) / (b.y() - a.y()), b.y() > a.y() ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int next = 0; // the first column not yet written
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].dir;
            if (winding == 0)
                continue;
            // Columns whose centres lie in [crossings[i], crossings[i + 1]).
            const double left = std::clamp(crossings[i].x - 0.5, -1.0, double(width_));
            const double right = std::clamp(crossings[i + 1].x - 0.5, -1.0, double(width_));
            int x0 = std::max(next, int(std::ceil(left)));
            const int x1 = std::min(width_, int(std::ceil(right))) - 1;
            if (x0 > x1)
                continue;
            if (x0 > next)
                FillSpan(y, next, x0 - 1, outside);
            // Inside the polygon but outside the source: left as the outside.
            const int c0 = std::max(x0, sx0), c1 = std::min(x1, sx1);
            if (!rowInSource || c0 > c1) {
                FillSpan(y, x0, x1, outside);
            } else {
                if (c0 > x0)
                    FillSpan(y, x0, c0 - 1, outside);
                CopyRowSpan(Row(y), source.Row(sy), bits_, c0, c1, from.x(), source.width_);
                if (x1 > c1)
                    FillSpan(y, c1 + 1, x1, outside);
            }
            x0 = x1 + 1;
            next = x0;
        }
        if (next < width_)
            FillSpan(y, next, width_ - 1, outside);
    }
    return true;
}
