#include "mainwindow/raster/BitmapRotate.h"

#include <FreeImage.h>

#include <cmath>
#include <cstring>

namespace {

enum class Turn { Right, Left };

// A new bitmap of the source's format and palette with the given size and the resolution exchanged.
Bitmap TurnedShell(const Bitmap& source, int width, int height)
{
    const bool rgb565 = source.Bits() == 16 && FreeImage_GetGreenMask(source.Dib()) == FI16_565_GREEN_MASK;
    Bitmap turned(width, height, source.Bits(), rgb565);
    if (turned.IsNull())
        return turned;
    for (int i = 0; i < source.PaletteSize() && i < turned.PaletteSize(); ++i)
        turned.SetPaletteColor(i, source.PaletteColor(i));
    turned.SetDotsPerMeter(source.DotsPerMeterY(), source.DotsPerMeterX());
    return turned;
}

// Eight pixels of a 1-bit row from column x on, the leftmost in the high bit; columns outside give 0.
inline uint8_t Bits8(const uint8_t* row, int x, int width)
{
    if (x >= 0 && x + 8 <= width) {
        const int byte = x >> 3, shift = x & 7;
        if (shift == 0)
            return row[byte];
        return uint8_t((row[byte] << shift) | (row[byte + 1] >> (8 - shift)));
    }
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
        const int c = x + i;
        if (c >= 0 && c < width && (row[c >> 3] & (0x80 >> (c & 7))))
            v |= uint8_t(0x80 >> i);
    }
    return v;
}

// Transposes an 8 x 8 bit matrix held with row 0 in the highest byte and column 0 in each byte's high bit.
inline uint64_t Transpose8(uint64_t x)
{
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    return x ^ t ^ (t << 28);
}

// Top-origin rows by address: the first row and the step from one row to the next (negative for the
// bottom-up store), so that the inner loops make no call per row.
struct Rows {
    uint8_t* first;
    ptrdiff_t step;
    uint8_t* operator[](int y) const { return first + step * y; }
};

Rows RowsOf(const Bitmap& b)
{
    auto* first = const_cast<uint8_t*>(b.Row(0));
    const ptrdiff_t step = b.Height() > 1 ? b.Row(1) - b.Row(0) : 0;
    return {first, step};
}

// 1 bit: blocks of 8 x 8 pixels, each gathered as eight bytes, transposed and scattered. The blocks go
// in tiles, so that the source rows and destination rows of a tile stay in the cache.
void Turn1(const Bitmap& src, Bitmap& dst, Turn turn)
{
    constexpr int tile = 32;
    const int W = src.Width(), H = src.Height();
    const int newW = H, newH = W;
    const int blockRows = (newH + 7) / 8, bytesPerRow = (newW + 7) / 8;
    const Rows in = RowsOf(src), out = RowsOf(dst);
    for (int m0 = 0; m0 < blockRows; m0 += tile)
        for (int k0 = 0; k0 < bytesPerRow; k0 += tile)
            for (int k = k0; k < std::min(bytesPerRow, k0 + tile); ++k)
                for (int m = m0; m < std::min(blockRows, m0 + tile); ++m) {
                    uint64_t block = 0;
                    // Columns past the last give 0, so the padding bits of each row stay 0.
                    for (int i = 0; i < 8; ++i) {
                        const int x = 8 * k + i;
                        uint8_t g = 0;
                        if (x < newW)
                            g = turn == Turn::Right ? Bits8(in[H - 1 - x], 8 * m, W) : Bits8(in[x], W - 8 - 8 * m, W);
                        block = (block << 8) | g;
                    }
                    const uint64_t t = Transpose8(block);
                    for (int j = 0; j < 8 && 8 * m + j < newH; ++j) {
                        const int from = turn == Turn::Right ? j : 7 - j;
                        out[8 * m + j][k] = uint8_t(t >> (8 * (7 - from)));
                    }
                }
}

// 4 bits: nibbles one by one, row after row of the destination.
void Turn4(const Bitmap& src, Bitmap& dst, Turn turn)
{
    const int W = src.Width(), H = src.Height();
    for (int y = 0; y < W; ++y) {
        uint8_t* out = dst.Row(y);
        std::memset(out, 0, size_t((H + 1) / 2));
        const int sx = turn == Turn::Right ? y : W - 1 - y;
        const int shift = (sx & 1) ? 0 : 4;
        for (int x = 0; x < H; ++x) {
            const int sy = turn == Turn::Right ? H - 1 - x : x;
            const uint8_t v = uint8_t((src.Row(sy)[sx >> 1] >> shift) & 0x0F);
            out[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
        }
    }
}

// Whole bytes per pixel: tiles, so that both bitmaps are read and written in cache-sized pieces.
template <int N>
void TurnBytes(const Bitmap& src, Bitmap& dst, Turn turn)
{
    constexpr int tile = 64;
    const int W = src.Width(), H = src.Height();
    const Rows in = RowsOf(src), out = RowsOf(dst);
    for (int y0 = 0; y0 < W; y0 += tile) {
        const int y1 = std::min(W, y0 + tile);
        for (int x0 = 0; x0 < H; x0 += tile) {
            const int x1 = std::min(H, x0 + tile);
            for (int y = y0; y < y1; ++y) {
                uint8_t* row = out[y] + size_t(x0) * N;
                const int sx = turn == Turn::Right ? y : W - 1 - y;
                for (int x = x0; x < x1; ++x, row += N)
                    std::memcpy(row, in[turn == Turn::Right ? H - 1 - x : x] + size_t(sx) * N, N);
            }
        }
    }
}

bool TurnQuarter(Bitmap& bitmap, Turn turn)
{
    if (bitmap.IsNull())
        return false;
    Bitmap turned = TurnedShell(bitmap, bitmap.Height(), bitmap.Width());
    if (turned.IsNull())
        return false;
    switch (bitmap.Bits()) {
    case 1: Turn1(bitmap, turned, turn); break;
    case 4: Turn4(bitmap, turned, turn); break;
    case 8: TurnBytes<1>(bitmap, turned, turn); break;
    case 16: TurnBytes<2>(bitmap, turned, turn); break;
    case 24: TurnBytes<3>(bitmap, turned, turn); break;
    case 32: TurnBytes<4>(bitmap, turned, turn); break;
    default: return false;
    }
    bitmap = std::move(turned);
    return true;
}

} // namespace

bool RotateBitmapRight90(Bitmap& bitmap)
{
    return TurnQuarter(bitmap, Turn::Right);
}

bool RotateBitmapLeft90(Bitmap& bitmap)
{
    return TurnQuarter(bitmap, Turn::Left);
}

bool RotateBitmapDegrees(Bitmap& bitmap, double degrees)
{
    if (bitmap.IsNull())
        return false;
    const double quarters = degrees / 90.0;
    if (quarters == std::floor(quarters) && std::abs(quarters) < 1e9) {
        const int q = int(std::fmod(std::fmod(quarters, 4.0) + 4.0, 4.0));
        if (q == 3)
            return RotateBitmapLeft90(bitmap);
        for (int i = 0; i < q; ++i)
            if (!RotateBitmapRight90(bitmap))
                return false;
        return true;
    }
    Bitmap rotated = RotateBitmapByAngle(bitmap, degrees * M_PI / 180.0);
    if (rotated.IsNull())
        return false;
    bitmap = std::move(rotated);
    return true;
}

Bitmap RotateBitmapByAngle(const Bitmap& source, double radians)
{
    if (source.IsNull())
        return {};
    const int w = source.Width(), h = source.Height();
    const double c = std::cos(radians), s = std::sin(radians);
    const double xs[4] = {0, -h * s, w * c - h * s, w * c};
    const double ys[4] = {0, h * c, h * c + w * s, w * s};
    long minX = std::lround(xs[0]), maxX = minX, minY = std::lround(ys[0]), maxY = minY;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, std::lround(xs[i]));
        maxX = std::max(maxX, std::lround(xs[i]));
        minY = std::min(minY, std::lround(ys[i]));
        maxY = std::max(maxY, std::lround(ys[i]));
    }
    const long newW = maxX - minX, newH = maxY - minY;
    if (newW <= 0 || newH <= 0 || newW > INT32_MAX / 4 || newH > INT32_MAX / 4)
        return {};
    Bitmap rotated(int(newW), int(newH), source.Bits(),
                   source.Bits() == 16 && FreeImage_GetGreenMask(source.Dib()) == FI16_565_GREEN_MASK);
    if (rotated.IsNull())
        return rotated;
    for (int i = 0; i < source.PaletteSize() && i < rotated.PaletteSize(); ++i)
        rotated.SetPaletteColor(i, source.PaletteColor(i));
    rotated.SetDotsPerMeter(source.DotsPerMeterX(), source.DotsPerMeterY());
    rotated.FillRect(QRect(0, 0, int(newW), int(newH)), rotated.ValueForColor(qRgb(0, 0, 0)));
    for (long y = 0; y < newH; ++y)
        for (long x = 0; x < newW; ++x) {
            const long sx = std::lround(double(x + minX) * c + double(y + minY) * s);
            const long sy = std::lround(double(y + minY) * c - double(x + minX) * s);
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                rotated.SetPixel(int(x), int(y), source.Pixel(int(sx), int(sy)));
        }
    return rotated;
}
