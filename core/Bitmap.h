// The pixel store of the whole system: a FreeImage FIBITMAP (bottom-up rows padded to 4 bytes, BGR,
// RGBQUAD palette) with top-origin row access and drawing routines that work on every depth.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct FIBITMAP;

// The smallest rectangle that holds every pixel of a polygon's area (see Bitmap::FillPolygonArea);
// empty for no points.
QRect PolygonPixelBounds(const std::vector<QPoint>& polygon);

// Pixel formats of a bitmap; bit counts through PixelFormatBits / PixelFormatFromBits.
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

int PixelFormatBits(TPixelFormat format);
TPixelFormat PixelFormatFromBits(int bits);

class Bitmap {
public:
    Bitmap() = default;
    // A new bitmap of 1, 4, 8, 16 (5-5-5; 5-6-5 with the flag), 24 or 32 bits, all pixels 0. Palettes start as a grey ramp
    // (1 bit: black, white). Null when the size or depth is not possible or memory runs out.
    // The pixels are the bitmap's own memory under a FreeImage header. A large image takes fresh pages, which
    // the system hands out zeroed when they are first written: nothing touches them
    // before the code that fills the image, so that first touch is spread over its threads.
    Bitmap(int width, int height, int bits, bool rgb565 = false);
    ~Bitmap();
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Takes ownership of a FreeImage bitmap (of the standard bitmap type).
    static Bitmap Adopt(FIBITMAP* dib);
    // Takes ownership of a bitmap that a reader produced: other FreeImage types (16-bit grey, 48-bit colour,
    // floating point) are converted, and a 1-bit image becomes black = 0, white = 1 by the nearest colour of
    // each palette entry. Null for a null dib or a failed conversion.
    static Bitmap FromLoadedDib(FIBITMAP* dib);
    // A bitmap of an image that Qt decoded: 1-bit and 8-bit palette images keep their depth, grey images
    // become 8-bit grey, others 24-bit, or 32-bit when they have an alpha channel; the resolution is kept.
    static Bitmap FromQImage(const QImage& image);
    Bitmap Clone() const;
    // Gives the FreeImage bitmap up to the caller, who frees it with FreeImage_Unload. A bitmap whose pixels are
    // its own hands over a copy that FreeImage owns (null when that copy cannot be allocated); this one is null
    // afterwards in every case.
    FIBITMAP* Release();

    bool IsNull() const { return dib_ == nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Bits() const { return bits_; }
    TPixelFormat PixelFormat() const;
    // Bytes from one row to the next, padded to 4.
    int Pitch() const;
    // Row y counted from the top.
    uint8_t* Row(int y) { return top_ + y * step_; }
    const uint8_t* Row(int y) const { return top_ + y * step_; }
    // Bytes from a row to the one below it (negative: FreeImage keeps its rows bottom-up).
    ptrdiff_t RowStep() const { return step_; }

    int PaletteSize() const;
    QRgb PaletteColor(int index) const;
    void SetPaletteColor(int index, QRgb color);
    // Dots per metre as FreeImage stores them.
    unsigned DotsPerMeterX() const;
    unsigned DotsPerMeterY() const;
    void SetDotsPerMeter(unsigned x, unsigned y);

    // The bitmap as a device-independent bitmap: FreeImage's own header, palette and bits.
    FIBITMAP* Dib() const { return dib_; }
    // A second FreeImage header over the same pixels, with its own palette copy and resolution;
    // the caller frees it with FreeImage_Unload, and it must not outlive this bitmap.
    FIBITMAP* MakeView() const;
    // Packed DIB (BITMAPINFOHEADER, colour table, bits) as the clipboard holds it, and back.
    QByteArray ToPackedDib() const;
    static Bitmap FromPackedDib(const QByteArray& dib);

    // Raw pixel value: palette index, 16-bit word or 0x00RRGGBB (32 bits: 0xAARRGGBB).
    uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t value);
    QRgb PixelColor(int x, int y) const;
    // The raw value that shows the colour best (nearest palette entry for palette bitmaps).
    uint32_t ValueForColor(QRgb color) const;

    // Drawing; everything is clipped to the bitmap.
    void FillRect(const QRect& rect, uint32_t value);
    // Even-odd rule, pixel centres inside the polygon are filled.
    void FillPolygon(const std::vector<QPointF>& polygon, uint32_t value);
    // Both end points are drawn.
    void DrawLine(QPoint from, QPoint to, uint32_t value);
    // Inverts every bit of each pixel in the area (for palette bitmaps: the index).
    void InvertRect(const QRect& rect);
    // Copies the source area stretched into the target area, nearest pixel; the source is
    // converted to this bitmap's depth by colour.
    void StretchCopy(const Bitmap& source, const QRect& sourceRect, const QRect& targetRect);

    // Areas of the raster editing (BitmapRegions.cpp). A polygon runs through the centres of the pixels
    // at its integer points; its area is its outline (the pixels that each edge passes, both ends
    // included) together with the pixels whose centres lie inside by the even-odd rule. Each pixel of
    // the area is changed once, and everything is clipped to the bitmap.
    void FillPolygonArea(const std::vector<QPoint>& polygon, uint32_t value);
    void InvertPolygon(const std::vector<QPoint>& polygon);
    // The part of the rectangle inside the bitmap (empty when none).
    QRect Clipped(const QRect& rect) const;
    // A new bitmap of the same depth, palette and resolution holding the pixels of the rectangle,
    // clipped to the bitmap; null when nothing of it lies inside or memory runs out.
    Bitmap CopyRect(const QRect& rect) const;

    // Cutting out (BitmapClip.cpp). A new white bitmap of this depth, palette and resolution; null when
    // the size is not possible or memory runs out.
    Bitmap BlankLike(int width, int height) const;
    // Copies the source's pixels 1:1 into this bitmap of the same depth, the source's pixel `from` to
    // (0, 0); what falls outside the source stays as it is. With a clip polygon (this bitmap's pixel
    // coordinates, a pixel taken by its centre, non-zero winding rule) only pixels inside take the
    // source's, and every other pixel becomes `outside`. False for another depth.
    bool CopyFrom(const Bitmap& source, QPoint from);
    bool CopyFrom(const Bitmap& source, QPoint from, const std::vector<QPointF>& clip, uint32_t outside);
    // Whole-area copies and the merge's rule (Bitmap.cpp); everything is clipped to both bitmaps.
    // Copies the source area 1:1 with its top-left corner at `target`: rows are copied (1-bit by shifts
    // at any bit offset) when both bitmaps hold the same values for the same colours, else each pixel
    // is converted by its colour.
    void CopyPixels(const Bitmap& source, const QRect& sourceRect, QPoint target);
    // 16 bits: whether the layout is 5-6-5.
    bool Rgb565() const { return rgb565_; }
    // Whether a raw value of this bitmap shows white (0xFFFFFF).
    bool IsWhiteValue(uint32_t value) const;
    // Draws the source area into the target area, nearest pixel, 1:1 when the sizes agree: a source
    // pixel that is not white replaces the pixel under it by the value nearest its colour; a white one
    // leaves it as it is.
    void MergeFrom(const Bitmap& source, const QRect& sourceRect, const QRect& targetRect);

    // For display only; null when the image cannot be allocated.
    QImage ToQImage() const;
    // The area (clipped to the bitmap) scaled to `size` by the nearest pixel, as 32-bit RGB; null when the
    // area or size is empty or the image cannot be allocated.
    QImage ToQImage(const QRect& area, const QSize& size) const;

private:
    explicit Bitmap(FIBITMAP* dib) : dib_(dib) { Refresh(); }
    // Pixel memory of a FreeImage header made over outside bits: FreeImage_Unload leaves it to its owner.
    struct FreePixels {
        void operator()(uint8_t* pixels) const;
    };
    // A loaded 1-bit image becomes black = 0, white = 1.
    void NormaliseMonochrome();
    // Takes the addressing of the pixels from the FreeImage header; called whenever dib_ changes.
    void Refresh();
    void FillSpan(int y, int x0, int x1, uint32_t value);
    QRgb ColorOfValue(uint32_t value) const;
    FIBITMAP* dib_ = nullptr;
    std::unique_ptr<uint8_t, FreePixels> pixels_; // set when dib_ is a header over the bitmap's own pixels
    uint8_t* top_ = nullptr; // row 0, the last row of FreeImage's store
    ptrdiff_t step_ = 0;
    int width_ = 0, height_ = 0, bits_ = 0;
    bool rgb565_ = false;
};
