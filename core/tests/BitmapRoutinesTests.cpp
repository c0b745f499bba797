// The drawing routines and conversions of Bitmap against a plain per-pixel reference, at every depth, on
// odd widths and on spans that start and end inside a byte (and inside a 64-bit word).
#include "core/Bitmap.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <random>
#include <string>
#include <vector>

namespace {

struct Depth {
    int bits;
    bool rgb565;
    std::string Name() const { return std::to_string(bits) + (rgb565 ? "bit565" : "bit"); }
};

const Depth kDepths[] = {{1, false}, {4, false}, {8, false}, {16, false}, {16, true}, {24, false}, {32, false}};

// The raw value of pixel x in a row, written out bit by bit.
uint32_t RefGet(int bits, const uint8_t* row, int x)
{
    if (bits < 8) {
        const int bit = x * bits; // leftmost pixel in the high bits
        return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    }
    uint32_t v = 0;
    for (int b = 0; b < bits / 8; ++b)
        v |= static_cast<uint32_t>(row[x * (bits / 8) + b]) << (8 * b);
    return v;
}

uint32_t ValueMask(const Depth& d)
{
    if (d.bits == 16)
        return d.rgb565 ? 0xFFFFu : 0x7FFFu;
    return d.bits == 32 ? 0xFFFFFFFFu : (1u << d.bits) - 1;
}

// A bitmap with noise in every pixel, and its values as the reference keeps them.
struct Canvas {
    Bitmap bmp;
    std::vector<uint32_t> ref;
    int w, h;
    Depth d;

    Canvas(Depth depth, int width, int height, unsigned seed) : bmp(width, height, depth.bits, depth.rgb565), w(width), h(height), d(depth)
    {
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bmp.SetPixel(x, y, rng() & ValueMask(d));
        Snapshot();
    }
    void Snapshot()
    {
        ref.assign(static_cast<size_t>(w) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ref[static_cast<size_t>(y) * w + x] = RefGet(d.bits, bmp.Row(y), x);
    }
    uint32_t& At(int x, int y) { return ref[static_cast<size_t>(y) * w + x]; }
    // The first pixel where the bitmap and the reference differ, or "" when they agree.
    std::string Difference()
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (RefGet(d.bits, bmp.Row(y), x) != At(x, y))
                    return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(RefGet(d.bits, bmp.Row(y), x)) +
                           " instead of " + std::to_string(At(x, y));
        return {};
    }
};

class BitmapRoutines : public ::testing::TestWithParam<Depth> {};

// Widths: one pixel, less than a byte at 1 bit, more than a 64-bit word at every depth.
const int kWidths[] = {1, 7, 203};

struct Span {
    int x0, x1;
};
// Starting and ending inside bytes, on byte and word edges, and beyond the bitmap.
const Span kSpans[] = {{0, 0}, {3, 5}, {5, 12}, {7, 8}, {8, 15}, {1, 201}, {13, 150}, {64, 127}, {-5, 300}, {199, 202}};

TEST_P(BitmapRoutines, FillAndInvertRectanglesMatchTheReference)
{
    const Depth d = GetParam();
    for (int w : kWidths)
        for (const Span& s : kSpans) {
            SCOPED_TRACE("width " + std::to_string(w) + " span " + std::to_string(s.x0) + ".." + std::to_string(s.x1));
            Canvas c(d, w, 4, static_cast<unsigned>(w * 1000 + s.x0 * 7 + s.x1));
            const uint32_t value = 0x5A3C96E1u & ValueMask(d);
            const QRect rect(QPoint(s.x0, 1), QPoint(s.x1, 2));
            c.bmp.FillRect(rect, value);
            for (int y = 1; y <= 2; ++y)
                for (int x = std::max(s.x0, 0); x <= std::min(s.x1, w - 1); ++x)
                    c.At(x, y) = value;
            ASSERT_EQ(c.Difference(), "");
            c.bmp.InvertRect(QRect(QPoint(s.x0 + 1, 0), QPoint(s.x1 + 1, 3)));
            for (int y = 0; y <= 3; ++y)
                for (int x = std::max(s.x0 + 1, 0); x <= std::min(s.x1 + 1, w - 1); ++x)
                    c.At(x, y) ^= ValueMask(d);
            ASSERT_EQ(c.Difference(), "");
        }
}

TEST_P(BitmapRoutines, SetPixelAndPixelAgreeWithTheBytes)
{
    const Depth d = GetParam();
    Canvas c(d, 203, 3, 7);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 203; ++x)
            ASSERT_EQ(c.bmp.Pixel(x, y), c.At(x, y)) << x << "," << y;
    c.bmp.SetPixel(-1, 0, 1); // outside: nothing happens
    c.bmp.SetPixel(203, 2, 1);
    c.bmp.SetPixel(0, 3, 1);
    EXPECT_EQ(c.Difference(), "");
}

bool InsideEvenOdd(const std::vector<QPointF>& poly, double px, double py)
{
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const QPointF &a = poly[i], &b = poly[j];
        if ((a.y() <= py) != (b.y() <= py) && px < a.x() + (py - a.y()) * (b.x() - a.x()) / (b.y() - a.y()))
            inside = !inside;
    }
    return inside;
}

TEST_P(BitmapRoutines, PolygonsMatchTheEvenOddReference)
{
    const Depth d = GetParam();
    // A star crossing itself, a thin sliver and a shape partly outside the bitmap; no vertex or crossing
    // lies on a pixel centre.
    const std::vector<std::vector<QPointF>> shapes = {
        {{100.3, 0.2}, {160.7, 29.9}, {2.1, 10.4}, {198.6, 11.3}, {40.2, 29.6}},
        {{3.3, 1.1}, {196.2, 2.9}, {3.3, 3.4}},
        {{-50.2, -10.3}, {260.1, 5.2}, {90.7, 45.6}},
    };
    for (size_t k = 0; k < shapes.size(); ++k) {
        SCOPED_TRACE(k);
        Canvas c(d, 203, 31, static_cast<unsigned>(k));
        const uint32_t value = 0x13579BDFu & ValueMask(d);
        c.bmp.FillPolygon(shapes[k], value);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if (InsideEvenOdd(shapes[k], x + 0.5, y + 0.5))
                    c.At(x, y) = value;
        ASSERT_EQ(c.Difference(), "");
    }
}

TEST_P(BitmapRoutines, LinesMatchPixelByPixelBresenham)
{
    const Depth d = GetParam();
    const QPoint ends[][2] = {{{0, 0}, {202, 9}},  {{202, 0}, {0, 9}},  {{5, 2}, {150, 2}}, {{150, 7}, {5, 7}},
                              {{9, 0}, {9, 9}},    {{-30, -4}, {250, 14}}, {{100, 4}, {103, 9}}, {{7, 7}, {7, 7}}};
    for (const auto& e : ends) {
        SCOPED_TRACE(std::to_string(e[0].x()) + "," + std::to_string(e[0].y()) + " to " + std::to_string(e[1].x()) + "," +
                     std::to_string(e[1].y()));
        Canvas c(d, 203, 10, 3);
        const uint32_t value = 0xCAFEBABEu & ValueMask(d);
        c.bmp.DrawLine(e[0], e[1], value);
        int x0 = e[0].x(), y0 = e[0].y();
        const int x1 = e[1].x(), y1 = e[1].y();
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        for (int err = dx + dy;;) {
            if (x0 >= 0 && y0 >= 0 && x0 < c.w && y0 < c.h)
                c.At(x0, y0) = value;
            if (x0 == x1 && y0 == y1)
                break;
            const int e2 = 2 * err;
            if (e2 >= dy)
                err += dy, x0 += sx;
            if (e2 <= dx)
                err += dx, y0 += sy;
        }
        ASSERT_EQ(c.Difference(), "");
    }
}

TEST_P(BitmapRoutines, StretchCopyFromEveryDepthMatchesTheReference)
{
    const Depth target = GetParam();
    struct Area {
        QRect source, target;
    };
    const Area areas[] = {
        {QRect(0, 0, 203, 9), QRect(3, 1, 50, 4)},     // down to a quarter, starting inside a byte
        {QRect(10, 2, 31, 5), QRect(-7, -2, 190, 13)}, // up, clipped on every side
        {QRect(-20, 0, 260, 9), QRect(0, 0, 203, 9)},  // source area beyond the source: those pixels stay
    };
    for (const Depth& from : kDepths)
        for (const Area& a : areas) {
            SCOPED_TRACE(from.Name());
            Canvas src(from, 203, 9, 11);
            if (from.bits <= 8) // a palette unlike the target's, so that colours are looked up
                for (int i = 0; i < src.bmp.PaletteSize(); ++i)
                    src.bmp.SetPaletteColor(i, qRgb((i * 53) & 255, (i * 101) & 255, (i * 29) & 255));
            Canvas dst(target, 203, 11, 5);
            dst.bmp.StretchCopy(src.bmp, a.source, a.target);
            const bool same = from.bits == target.bits && (from.bits != 16 || from.rgb565 == target.rgb565) && from.bits > 8;
            const QRect clip = a.target.intersected(QRect(0, 0, dst.w, dst.h));
            for (int y = clip.top(); y <= clip.bottom(); ++y)
                for (int x = clip.left(); x <= clip.right(); ++x) {
                    const int sx = a.source.left() + static_cast<int>(std::floor((x - a.target.left() + 0.5) * a.source.width() / a.target.width()));
                    const int sy = a.source.top() + static_cast<int>(std::floor((y - a.target.top() + 0.5) * a.source.height() / a.target.height()));
                    if (sx < 0 || sy < 0 || sx >= src.w || sy >= src.h)
                        continue;
                    dst.At(x, y) = same ? src.At(sx, sy) : dst.bmp.ValueForColor(src.bmp.PixelColor(sx, sy));
                }
            ASSERT_EQ(dst.Difference(), "");
        }
}

// 1 bit to 1 bit with the same palette copies bits: shrinking by whole and broken ratios (whole target
// bytes gathered from a word of the source), keeping the size, and ratios whose columns spread beyond a word.
TEST(BitmapRoutinesMono, StretchCopyOfBitsMatchesTheReference)
{
    const QRect areas[][2] = {
        {QRect(0, 0, 203, 9), QRect(0, 0, 101, 4)},   // half, on byte edges
        {QRect(0, 0, 203, 9), QRect(3, 1, 67, 4)},    // a third, starting inside a byte
        {QRect(5, 1, 190, 8), QRect(11, 0, 127, 11)}, // two thirds, taller
        {QRect(0, 0, 203, 9), QRect(0, 0, 203, 9)},   // the same size
        {QRect(1, 0, 202, 9), QRect(2, 2, 27, 5)},    // a seventh: 8 columns still within a word
        {QRect(0, 0, 203, 9), QRect(6, 0, 22, 9)},    // a ninth: beyond a word
        {QRect(0, 0, 203, 9), QRect(-9, 0, 150, 9)},  // clipped on the left
    };
    const Depth mono{1, false};
    for (const auto& a : areas) {
        SCOPED_TRACE(testing::Message() << a[1].x() << "," << a[1].width());
        Canvas src(mono, 203, 9, 17);
        Canvas dst(mono, 140, 11, 3);
        dst.bmp.StretchCopy(src.bmp, a[0], a[1]);
        const QRect clip = a[1].intersected(QRect(0, 0, dst.w, dst.h));
        for (int y = clip.top(); y <= clip.bottom(); ++y)
            for (int x = clip.left(); x <= clip.right(); ++x) {
                const int sx = a[0].left() + static_cast<int>(std::floor((x - a[1].left() + 0.5) * a[0].width() / a[1].width()));
                const int sy = a[0].top() + static_cast<int>(std::floor((y - a[1].top() + 0.5) * a[0].height() / a[1].height()));
                if (sx >= 0 && sy >= 0 && sx < src.w && sy < src.h)
                    dst.At(x, y) = src.At(sx, sy);
            }
        ASSERT_EQ(dst.Difference(), "");
    }
}

TEST_P(BitmapRoutines, QImagesAndPackedDibsKeepEveryPixel)
{
    const Depth d = GetParam();
    for (int w : kWidths) {
        SCOPED_TRACE(w);
        Canvas c(d, w, 5, 21);
        const QImage img = c.bmp.ToQImage();
        ASSERT_FALSE(img.isNull());
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(img.pixel(x, y) | 0xFF000000u, c.bmp.PixelColor(x, y) | 0xFF000000u) << x << "," << y;

        const Bitmap dib = Bitmap::FromPackedDib(c.bmp.ToPackedDib());
        ASSERT_EQ(dib.Bits(), d.bits);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(RefGet(d.bits, dib.Row(y), x), c.At(x, y)) << x << "," << y;

        const Bitmap back = Bitmap::FromQImage(img);
        ASSERT_FALSE(back.IsNull());
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(back.PixelColor(x, y), c.bmp.PixelColor(x, y)) << x << "," << y;

        // A scaled part of the image: nearest pixel of the area.
        const QRect area(w / 3, 1, std::max(1, w - w / 3 - 1), 3);
        const QSize size(std::max(1, area.width() * 2 / 3), 7);
        const QImage part = c.bmp.ToQImage(area, size);
        ASSERT_EQ(part.size(), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const int sx = area.left() + static_cast<int>((x + 0.5) * area.width() / size.width());
                const int sy = area.top() + static_cast<int>((y + 0.5) * area.height() / size.height());
                ASSERT_EQ(part.pixel(x, y), c.bmp.PixelColor(sx, sy) | 0xFF000000u) << x << "," << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(AllDepths, BitmapRoutines, ::testing::ValuesIn(kDepths),
                         [](const auto& info) { return info.param.Name(); });

TEST(BitmapRoutinesRgb, RgbQImagesComeInWithoutLoss)
{
    QImage img(13, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 13; ++x)
            img.setPixel(x, y, qRgb(x * 19, y * 100 + x, 255 - x * 7));
    const Bitmap b = Bitmap::FromQImage(img);
    ASSERT_EQ(b.Bits(), 24);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(b.PixelColor(x, y), img.pixel(x, y)) << x << "," << y;
}

TEST(BitmapRoutinesRgb, AddressingFollowsTheImageThroughMovesAndRelease)
{
    Bitmap a(5, 3, 8);
    a.SetPixel(4, 2, 77);
    Bitmap b(std::move(a));
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(a.Width(), 0);
    EXPECT_EQ(b.Pixel(4, 2), 77u);
    Bitmap c(9, 9, 24);
    c = std::move(b);
    EXPECT_EQ(c.Width(), 5);
    EXPECT_EQ(c.Pixel(4, 2), 77u);
    Bitmap d = Bitmap::Adopt(c.Release());
    EXPECT_EQ(c.Height(), 0);
    EXPECT_EQ(d.Bits(), 8);
    EXPECT_EQ(d.Pixel(4, 2), 77u);
    EXPECT_EQ(d.Row(0) + 2 * d.RowStep(), d.Row(2));
}

// Images large enough that the conversions run in bands of rows side by side: every row of every band as
// the reference has it, the QImage's row padding zero, and the way back to a bitmap the same pixels.
TEST(BitmapRoutinesLarge, PassesInBandsMatchTheReference)
{
    const int w = 1203, h = 1500;
    for (const Depth& d : {Depth{1, false}, Depth{4, false}, Depth{8, false}, Depth{16, true}, Depth{24, false}, Depth{32, false}}) {
        SCOPED_TRACE(d.Name());
        Canvas c(d, w, h, 31);
        const QImage img = c.bmp.ToQImage();
        ASSERT_FALSE(img.isNull());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(img.pixel(x, y) | 0xFF000000u, c.bmp.PixelColor(x, y) | 0xFF000000u) << x << "," << y;
            const int used = img.depth() == 1 ? (w + 7) / 8 : img.depth() == 8 ? w : w * 4;
            for (int k = used; k < img.bytesPerLine(); ++k)
                ASSERT_EQ(img.constScanLine(y)[k], 0) << "padding of row " << y;
        }
        // And back, from the QImage's own format and from 32-bit words.
        for (const QImage& from : {img, img.convertToFormat(QImage::Format_RGB32)}) {
            const Bitmap back = Bitmap::FromQImage(from);
            ASSERT_FALSE(back.IsNull());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(back.PixelColor(x, y) | 0xFF000000u, c.bmp.PixelColor(x, y) | 0xFF000000u) << x << "," << y;
        }
    }
    // Up by a broken ratio into a larger 24-bit target, from another depth and from the same one.
    for (const Depth& from : {Depth{8, false}, Depth{24, false}}) {
        SCOPED_TRACE(from.Name());
        Canvas src(from, 700, 600, 41);
        Canvas dst(Depth{24, false}, 1500, 1300, 43);
        const QRect source(3, 2, 690, 590), target(-2, 1, 1501, 1298);
        dst.bmp.StretchCopy(src.bmp, source, target);
        for (int y = 1; y < 1299; ++y)
            for (int x = 0; x < 1499; ++x) {
                const int sx = source.left() + static_cast<int>(std::floor((x - target.left() + 0.5) * source.width() / target.width()));
                const int sy = source.top() + static_cast<int>(std::floor((y - target.top() + 0.5) * source.height() / target.height()));
                dst.At(x, y) = from.bits == 24 ? src.At(sx, sy) : dst.bmp.ValueForColor(src.bmp.PixelColor(sx, sy));
            }
        ASSERT_EQ(dst.Difference(), "");
    }
    // 1-bit to 1-bit, up by a broken ratio into a target of over 4 MB (banded), starting inside a byte.
    {
        Canvas src(Depth{1, false}, 3001, 2999, 47);
        Canvas dst(Depth{1, false}, 8195, 4099, 53);
        const QRect source(5, 3, 2990, 2993), target(3, -1, 8190, 4101);
        dst.bmp.StretchCopy(src.bmp, source, target);
        for (int y = 0; y < 4099; ++y)
            for (int x = 3; x < 8193; ++x) {
                const int sx = source.left() + static_cast<int>(std::floor((x - target.left() + 0.5) * source.width() / target.width()));
                const int sy = source.top() + static_cast<int>(std::floor((y - target.top() + 0.5) * source.height() / target.height()));
                dst.At(x, y) = src.At(sx, sy);
            }
        ASSERT_EQ(dst.Difference(), "");
    }
}

} // namespace
