// Bitmap helpers for raster editing: despeckling, white margins, inversion, corner test, default options.
#include "core/VTimgcvt.h"

namespace {

// Holds no alpha bits, because IsWhite masks them off the pixel before comparing.
constexpr QRgb kWhite = 0xFFFFFF;

bool IsWhite(const Bitmap& bmp, int x, int y)
{
    // Positions outside the bitmap are answered before PixelColor is reached, so WhitenMargins may
    // probe with a margin wider than the bitmap.
    if (x < 0 || y < 0 || x >= bmp.Width() || y >= bmp.Height())
        return false;
    return (bmp.PixelColor(x, y) & 0xFFFFFF) == kWhite;
}

// Bit access to a 1-bit bitmap with the leftmost pixel in the high bit: x = 10 is byte 1, mask
// 0x80 >> 2 = 0x20. Coordinates are not checked; the loop limits in Despeckle keep them inside.
class BitGrid {
public:
    explicit BitGrid(Bitmap& bmp) : bmp_(bmp) {}
    bool Set(int x, int y) const { return (bmp_.Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    void Clear(int x, int y) { bmp_.Row(y)[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7))); }
    // Whether every pixel of the square's border x0..x1, y0..y1 is clear.
    bool BorderClear(int x0, int y0, int x1, int y1) const
    {
        // These two rows include the corners, so the column loop below runs only from y0 + 1 to y1
        // - 1.
        for (int x = x0; x <= x1; ++x)
            if (Set(x, y0) || Set(x, y1))
                return false;
        for (int y = y0 + 1; y < y1; ++y)
            if (Set(x0, y) || Set(x1, y))
                return false;
        return true;
    }
    void ClearBlock(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                Clear(x, y);
    }

private:
    Bitmap& bmp_;
};

// Per size: first position tested, distance of the last one from the far edge, the ring's square and the
// cleared block (both relative to the position), and whether the speck condition is a 2 x 2 block.
struct SpeckShape {
    int first, lastFromEdge, ringLo, ringHi, clearLo, clearHi;
    bool block;
};
// Indexed by size - 1. In each row first is -ringLo and lastFromEdge is ringHi + 1, which keeps
// the ring inside the bitmap: for size 2 the ring reaches x + 2, so the last x is width - 3 and
// the ring ends on width - 1.
constexpr SpeckShape kSpeckShapes[5] = {
    {1, 2, -1, 1, 0, 0, false},
    {1, 3, -1, 2, 0, 1, true},
    {2, 3, -2, 2, -1, 1, false},
    {2, 4, -2, 3, -1, 2, true},
    {3, 4, -3, 3, -2, 2, false},
};

void Despeckle(Bitmap& bmp, int size)
{
    const SpeckShape& s = kSpeckShapes[size - 1];
    BitGrid g(bmp);
    const int lastX = bmp.Width() - s.lastFromEdge, lastY = bmp.Height() - s.lastFromEdge;
    // Column by column, top to bottom; each clearing counts for the later tests.
    for (int x = s.first; x <= lastX; ++x)
        for (int y = s.first; y <= lastY; ++y) {
            const bool speck = s.block ? g.Set(x, y) || g.Set(x + 1, y) || g.Set(x, y + 1) || g.Set(x + 1, y + 1)
                                       : g.Set(x, y);
            // The cleared block is the ring's interior, so a clear ring means that nothing outside
            // is connected to what gets erased.
            if (speck && g.BorderClear(x + s.ringLo, y + s.ringLo, x + s.ringHi, y + s.ringHi))
                g.ClearBlock(x + s.clearLo, y + s.clearLo, x + s.clearHi, y + s.clearHi);
        }
}

} // namespace

void DespeckleBitmap(Bitmap& bitmap, bool removeSet, int size)
{
    if (bitmap.IsNull() || bitmap.Bits() != 1)
        return;
    // Despeckle removes set pixels only, so clear specks are turned into set ones first and the
    // second inversion restores the rest.
    if (!removeSet)
        InvertBitmap(bitmap);
    // Guards the table index in Despeckle.
    if (size >= 1 && size <= 5)
        Despeckle(bitmap, size);
    if (!removeSet)
        InvertBitmap(bitmap);
}

bool WhitenMargins(Bitmap& bitmap, int w)
{
    if (bitmap.IsNull())
        return true;
    const int width = bitmap.Width(), height = bitmap.Height();
    const uint32_t white = bitmap.ValueForColor(qRgb(255, 255, 255));
    // The row pass must come first: the column pass then tests pixels that it may just have
    // whitened, which carries the white into the corners.
    for (int y = 0; y < height; ++y) {
        if (IsWhite(bitmap, w, y))
            bitmap.FillRect(QRect(QPoint(0, y), QPoint(w - 2, y)), white);
        if (IsWhite(bitmap, width - w - 2, y))
            bitmap.FillRect(QRect(QPoint(width - w - 2, y), QPoint(width - 1, y)), white);
    }
    for (int x = 0; x < width; ++x) {
        if (IsWhite(bitmap, x, w))
            bitmap.FillRect(QRect(QPoint(x, 0), QPoint(x, w - 2)), white);
        if (IsWhite(bitmap, x, height - w - 2))
            bitmap.FillRect(QRect(QPoint(x, height - w - 2), QPoint(x, height - 1)), white);
    }
    return true;
}

void InvertBitmap(Bitmap& bitmap) { bitmap.InvertRect(QRect(0, 0, bitmap.Width(), bitmap.Height())); }

bool HasWhiteCorners(const Bitmap& bitmap)
{
    if (bitmap.IsNull())
        return false;
    const int w = bitmap.Width(), h = bitmap.Height();
    // Each white corner adds 1. In a bitmap one pixel wide or high corners coincide and are
    // counted again, so a single white pixel gives 4.
    const int count = IsWhite(bitmap, 0, 0) + IsWhite(bitmap, 0, h - 1) + IsWhite(bitmap, w - 1, h - 1) +
                      IsWhite(bitmap, w - 1, 0);
    return count >= 2;
}

// Only compression and quality are set; the resolutions in info stay as the caller had them.
void SetDefaultImageInfo(const Bitmap& bitmap, TIMG_FILE_INFO& info)
{
    info.Compression = bitmap.Bits() == 1 ? ImageConverterSettings.DefaultTIFFCompressionMono
                                          : ImageConverterSettings.DefaultTIFFCompressionColor;
    info.JPEGQuality = ImageConverterSettings.DefaultJPEGQuality;
}

bool IsBitmapMissing(const Bitmap* bitmap) { return !bitmap || bitmap->IsNull() || bitmap->Height() < 0; }
