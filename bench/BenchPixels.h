// Comparing two image files pixel for pixel, as the program loads them (a 1-bit image as black = 0 whatever its
// file's photometric), so that a bench times its contenders only on outputs that agree.
#pragma once

#include "core/Bitmap.h"
#include "core/VTimgcvt.h"

#include <QString>

#include <cstdint>
#include <cstring>

namespace bench {

struct PixelComparison {
    bool comparable = false; // both loaded, of one size and depth
    int width = 0, height = 0;
    long long differing = 0;
    bool Same() const { return comparable && differing == 0; }
    double Share() const { return width > 0 && height > 0 ? double(differing) / (double(width) * height) : 0.0; }
};

// The pixels in which the two files differ (the bits past a 1-bit row's width left out).
inline PixelComparison ComparePixels(const QString& a, const QString& b)
{
    PixelComparison c;
    Bitmap x, y;
    TIMG_FILE_INFO xi, yi;
    if (LoadImageFile(x, a, xi) != 0 || LoadImageFile(y, b, yi) != 0)
        return c;
    if (x.Width() != y.Width() || x.Height() != y.Height() || x.Bits() != y.Bits())
        return c;
    c.comparable = true;
    c.width = x.Width();
    c.height = x.Height();
    const int bits = x.Bits();
    const size_t rowBits = size_t(x.Width()) * size_t(bits), whole = rowBits / 8;
    for (int r = 0; r < x.Height(); ++r) {
        const uint8_t *p = x.Row(r), *q = y.Row(r);
        if (std::memcmp(p, q, whole) == 0 && (rowBits % 8 == 0 || !((p[whole] ^ q[whole]) & uint8_t(0xFF00 >> (rowBits % 8)))))
            continue;
        if (bits < 8) {
            for (int px = 0; px < x.Width(); ++px) {
                const size_t bit = size_t(px) * size_t(bits);
                const int shift = int(8 - bits - bit % 8), mask = (1 << bits) - 1;
                c.differing += ((p[bit / 8] >> shift) & mask) != ((q[bit / 8] >> shift) & mask);
            }
        } else {
            const size_t bytes = size_t(bits) / 8;
            for (int px = 0; px < x.Width(); ++px)
                c.differing += std::memcmp(p + px * bytes, q + px * bytes, bytes) != 0;
        }
    }
    return c;
}

} // namespace bench
