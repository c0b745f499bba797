#include "calibration/CalResample.h"

#include "core/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Halves to the even number (the default rounding mode); exact for |v| < 2^51.
inline int64_t RoundHalfEven(double v)
{
    constexpr double magic = 6755399441055744.0; // 1.5 * 2^52
    return static_cast<int64_t>((v + magic) - magic);
}

// The nearest pixel of a position, -1 when it lies outside 0..limit-1 (or is not finite).
inline int32_t PixelIndex(double v, int limit)
{
    if (!(v > -1.0 && v < limit + 1.0))
        return -1;
    const int64_t r = RoundHalfEven(v);
    return (r >= 0 && r < limit) ? static_cast<int32_t>(r) : -1;
}

// Polynomial degree in dx of a method's mapping for a fixed row.
int DegreeOf(int method)
{
    switch (method) {
    case 3: return 2;
    case 8: return 3;
    default: return 1;
    }
}

// One axis of the mapping for a fixed row: value = a0 + a1 dx + a2 dx^2 + a3 dx^3.
struct RowPoly {
    double a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    double At(double dx) const { return a0 + dx * (a1 + dx * (a2 + dx * a3)); }
};

RowPoly RowPolyOf(int method, const TCoefArray& c, double centroid, double dy)
{
    // The linear terms serve every method: the Helmert and the orthogonal affine come as linear polynomials.
    RowPoly p{centroid + c[2] * dy, c[1], 0, 0};
    if (method == 7 || method == 3 || method == 8)
        p.a1 += c[3] * dy;
    if (method == 3 || method == 8) {
        p.a0 += c[5] * dy * dy;
        p.a2 = c[4];
    }
    if (method == 8) {
        p.a0 += c[9] * dy * dy * dy;
        p.a1 += c[8] * dy * dy;
        p.a2 += c[7] * dy;
        p.a3 = c[6];
    }
    return p;
}

// Forward differences of a row polynomial with step 1; re-anchored from the exact value every
// AnchorEvery columns so that the sums never drift.
struct Stepper {
    double f, d1, d2, d3;
    void Start(const RowPoly& p, double dx)
    {
        f = p.At(dx);
        d1 = p.a1 + p.a2 * (2 * dx + 1) + p.a3 * (3 * dx * dx + 3 * dx + 1);
        d2 = 2 * p.a2 + p.a3 * (6 * dx + 6);
        d3 = 6 * p.a3;
    }
};
constexpr int AnchorEvery = 256;

// The Hausbrandt correction per pixel in single precision: weights 1 / (squared distance + 1e-15)
// over the points of the new-pixel set, residuals in source pixels.
struct HausbrandtPoints {
    std::vector<float> Px, Py, Vx, Vy, Dy2;

    void Load(const TResampleParams& p)
    {
        if (!p.UseHausbrandt)
            return;
        const int n = std::clamp(p.FitPointCount, 0, MaxFitPoints);
        for (int k = 1; k <= n; ++k) {
            const TFitPoint& fp = p.FitPoints[static_cast<size_t>(k)];
            Px.push_back(static_cast<float>(fp.RasterX));
            Py.push_back(static_cast<float>(fp.RasterY));
            Vx.push_back(static_cast<float>(fp.ResidualX));
            Vy.push_back(static_cast<float>(fp.ResidualY));
        }
        Dy2.resize(Px.size());
    }
    bool Empty() const { return Px.empty(); }

    void PrepareRow(int y)
    {
        const float fy = static_cast<float>(y);
        for (size_t k = 0; k < Px.size(); ++k) {
            const float d = Py[k] - fy;
            Dy2[k] = d * d + 1e-15f;
        }
    }

    // The corrections at column j of the prepared row; zero without points.
    void At(int j, float& cx, float& cy) const
    {
        cx = cy = 0;
        if (Px.empty())
            return;
        const float fj = static_cast<float>(j);
        float sw = 0, sx = 0, sy = 0;
        for (size_t k = 0; k < Px.size(); ++k) {
            const float d = Px[k] - fj;
            const float w = 1.0f / (d * d + Dy2[k]);
            sw += w;
            sx += w * Vx[k];
            sy += w * Vy[k];
        }
        cx = sx / sw;
        cy = sy / sw;
    }
};

struct Kernel {
    const TResampleParams& p;
    const Bitmap& src;
    Bitmap& dst;
    int srcW = 0, srcH = 0, newW = 0, newH = 0, bits = 0;
    const uint8_t* srcRow0 = nullptr;
    ptrdiff_t srcStride = 0;
    uint8_t* dstRow0 = nullptr;
    ptrdiff_t dstStride = 0;
    uint32_t fill = 0;
    // Strip-sized work buffers, allocated once.
    std::vector<int32_t> cols, rows;
    HausbrandtPoints hb;

    Kernel(const TResampleParams& params, const Bitmap& source, Bitmap& target)
        : p(params), src(source), dst(target)
    {
        srcW = src.Width();
        srcH = src.Height();
        newW = dst.Width();
        newH = dst.Height();
        bits = src.Bits();
        srcRow0 = src.Row(0);
        srcStride = srcH > 1 ? src.Row(1) - src.Row(0) : 0;
        dstRow0 = dst.Row(0);
        dstStride = newH > 1 ? dst.Row(1) - dst.Row(0) : 0;
        fill = bits == 1 ? 1u : dst.ValueForColor(qRgb(255, 255, 255));
        cols.resize(static_cast<size_t>(std::max(AnchorEvery, 11)));
        rows.resize(cols.size());
        hb.Load(p);
    }

    bool Hausbrandt() const { return !hb.Empty(); }

    // Source pixels of columns j0..j1 of row y into cols/rows[0..]; cols = -1 outside the source.
    template <int Degree>
    void PositionsIncremental(int y, int j0, int j1)
    {
        const double dy = y - p.SrcCentroidY;
        const RowPoly px = RowPolyOf(p.CalMethod, p.CoefX, p.DstCentroidX, dy);
        const RowPoly py = RowPolyOf(p.CalMethod, p.CoefY, p.DstCentroidY, dy);
        Stepper sx{}, sy{};
        int k = 0;
        for (int anchor = j0; anchor <= j1; anchor += AnchorEvery) {
            const int end = std::min(j1, anchor + AnchorEvery - 1);
            const double dx = anchor - p.SrcCentroidX;
            sx.Start(px, dx);
            sy.Start(py, dx);
            for (int j = anchor; j <= end; ++j, ++k) {
                const int32_t t = PixelIndex(sx.f, srcW);
                const int32_t u = PixelIndex(sy.f, srcH);
                cols[static_cast<size_t>(k)] = u < 0 ? -1 : t;
                rows[static_cast<size_t>(k)] = u;
                sx.f += sx.d1;
                sy.f += sy.d1;
                if constexpr (Degree >= 2) {
                    sx.d1 += sx.d2;
                    sy.d1 += sy.d2;
                }
                if constexpr (Degree >= 3) {
                    sx.d2 += sx.d3;
                    sy.d2 += sy.d3;
                }
            }
        }
    }

    void PositionsHausbrandt(int y, int j0, int j1)
    {
        const double dy = y - p.SrcCentroidY;
        const RowPoly px = RowPolyOf(p.CalMethod, p.CoefX, p.DstCentroidX, dy);
        const RowPoly py = RowPolyOf(p.CalMethod, p.CoefY, p.DstCentroidY, dy);
        hb.PrepareRow(y);
        for (int j = j0, k = 0; j <= j1; ++j, ++k) {
            float cx, cy;
            hb.At(j, cx, cy);
            const double dx = j - p.SrcCentroidX;
            const int32_t t = PixelIndex(px.At(dx) + cx, srcW);
            const int32_t u = PixelIndex(py.At(dx) + cy, srcH);
            cols[static_cast<size_t>(k)] = u < 0 ? -1 : t;
            rows[static_cast<size_t>(k)] = u;
        }
    }

    void Positions(int y, int j0, int j1)
    {
        if (Hausbrandt())
            PositionsHausbrandt(y, j0, j1);
        else if (DegreeOf(p.CalMethod) == 3)
            PositionsIncremental<3>(y, j0, j1);
        else if (DegreeOf(p.CalMethod) == 2)
            PositionsIncremental<2>(y, j0, j1);
        else
            PositionsIncremental<1>(y, j0, j1);
    }

    const uint8_t* SrcRow(int u) const { return srcRow0 + u * srcStride; }

    // Copies the source pixels of cols/rows[0..n-1] to columns j0.. of new row y (white outside).
    void Gather(int y, int j0, int n)
    {
        uint8_t* d = dstRow0 + y * dstStride;
        const int32_t* tc = cols.data();
        const int32_t* ur = rows.data();
        switch (bits) {
        case 1: {
            int k = 0;
            while (k < n) {
                int j = j0 + k;
                const int byte = j >> 3;
                unsigned mask = 0, value = 0;
                do {
                    const int shift = 7 - (j & 7);
                    const int32_t t = tc[k];
                    const unsigned bit = t < 0 ? 1u : (SrcRow(ur[k])[t >> 3] >> (7 - (t & 7))) & 1u;
                    mask |= 1u << shift;
                    value |= bit << shift;
                    ++k;
                    ++j;
                } while (k < n && (j & 7));
                d[byte] = static_cast<uint8_t>((d[byte] & ~mask) | value);
            }
            break;
        }
        case 4:
            for (int k = 0; k < n; ++k) {
                const int j = j0 + k;
                const int32_t t = tc[k];
                const unsigned v = t < 0 ? (fill & 0xFu) : (SrcRow(ur[k])[t >> 1] >> ((t & 1) ? 0 : 4)) & 0xFu;
                uint8_t& out = d[j >> 1];
                out = (j & 1) ? static_cast<uint8_t>((out & 0xF0u) | v) : static_cast<uint8_t>((out & 0x0Fu) | (v << 4));
            }
            break;
        case 8:
            for (int k = 0; k < n; ++k) {
                const int32_t t = tc[k];
                d[j0 + k] = t < 0 ? static_cast<uint8_t>(fill) : SrcRow(ur[k])[t];
            }
            break;
        case 16: GatherBytes<2>(d, j0, n); break;
        case 24: GatherBytes<3>(d, j0, n); break;
        case 32: GatherBytes<4>(d, j0, n); break;
        default: break;
        }
    }

    template <int Bytes>
    void GatherBytes(uint8_t* d, int j0, int n)
    {
        uint8_t white[4];
        for (int b = 0; b < 4; ++b)
            white[b] = static_cast<uint8_t>(fill >> (8 * b)); // little-endian pixel bytes (B, G, R, A)
        uint8_t* out = d + static_cast<ptrdiff_t>(j0) * Bytes;
        for (int k = 0; k < n; ++k, out += Bytes) {
            const int32_t t = cols[static_cast<size_t>(k)];
            const uint8_t* in = t < 0 ? white : SrcRow(rows[static_cast<size_t>(k)]) + static_cast<ptrdiff_t>(t) * Bytes;
            std::memcpy(out, in, Bytes);
        }
    }

    // Pixel by pixel, rows y0..y1 and columns j0..j1, clamped to the new image.
    void ResampleRows(int y0, int y1, int j0, int j1)
    {
        y0 = std::max(y0, 0);
        j0 = std::max(j0, 0);
        y1 = std::min(y1, newH - 1);
        j1 = std::min(j1, newW - 1);
        if (j0 > j1)
            return;
        // Column chunks across the band's rows: the work buffers stay in the first-level cache and the
        // source is read from a small region at a time.
        for (int c0 = j0; c0 <= j1; c0 += AnchorEvery) {
            const int c1 = std::min(j1, c0 + AnchorEvery - 1);
            for (int y = y1; y >= y0; --y) {
                Positions(y, c0, c1);
                Gather(y, c0, c1 - c0 + 1);
            }
        }
    }

    TResampleResult ResampleInStrips(const TResampleProgress& progress, const std::atomic<bool>& cancel)
    {
        const int last = newH - 1;
        const int b = last / 30;
        int s = 0;
        if (b >= 5) {
            for (; s + b - 1 <= last; s += b) {
                if (cancel.load())
                    return TResampleResult::Cancelled;
                ResampleRows(s, s + b - 1, 0, newW - 1);
                if (progress)
                    progress(s + b - 1);
            }
        }
        if (cancel.load())
            return TResampleResult::Cancelled;
        ResampleRows(s, last, 0, newW - 1);
        return TResampleResult::Done;
    }

    // Block rows r0..r1: Hausbrandt weights once per block at its centre, 11 x 11 source pixels copied
    // where the whole block lies inside the source, pixel by pixel elsewhere.
    void ResampleBlockRows(int r0, int r1)
    {
        const int blockColumns = newW / 10;
        for (int r = r0; r <= r1; ++r) {
            const int h = 10 * r + 6;
            const double dy = h - p.SrcCentroidY;
            const RowPoly px = RowPolyOf(p.CalMethod, p.CoefX, p.DstCentroidX, dy);
            const RowPoly py = RowPolyOf(p.CalMethod, p.CoefY, p.DstCentroidY, dy);
            hb.PrepareRow(h);
            for (int i = 0; i <= blockColumns; ++i) {
                const int c = 10 * i + 6;
                float cx, cy;
                hb.At(c, cx, cy);
                const double dx = c - p.SrcCentroidX;
                const int32_t t = PixelIndex(px.At(dx) + cx, srcW);
                const int32_t u = PixelIndex(py.At(dx) + cy, srcH);
                if (t >= 5 && t < srcW - 5 && u >= 5 && u < srcH - 5)
                    CopyBlock(t - 5, u - 5, 10 * i + 1, h - 5);
                else
                    ResampleRows(h - 5, h + 5, 10 * i + 1, 10 * i + 11);
            }
        }
    }

    void FillWhite(int y, int j0, int j1)
    {
        std::fill(cols.begin(), cols.end(), -1);
        for (int c0 = j0; c0 <= j1; c0 += static_cast<int>(cols.size()))
            Gather(y, c0, std::min(j1 - c0 + 1, static_cast<int>(cols.size())));
    }

    void CopyBlock(int srcLeft, int srcTop, int left, int top)
    {
        const int right = std::min(left + 10, newW - 1);
        if (left > right)
            return;
        const int n = right - left + 1;
        for (int row = 0; row < 11; ++row) {
            const int y = top + row;
            if (y < 0 || y >= newH)
                continue;
            for (int k = 0; k < n; ++k) {
                cols[static_cast<size_t>(k)] = srcLeft + k;
                rows[static_cast<size_t>(k)] = srcTop + row;
            }
            Gather(y, left, n);
        }
    }

    TResampleResult ResampleInBlocks(const TResampleProgress& progress, const std::atomic<bool>& cancel)
    {
        const int H = newH, W = newW;
        const int lastBlockRow = H / 10;
        const int a = H / 300;
        // Column 0 and row 0 lie in no block and stay white.
        FillWhite(0, 0, W - 1);
        for (int y = 1; y < H; ++y)
            FillWhite(y, 0, 0);
        int s = 0;
        if (a >= 1) {
            for (; s + a - 1 <= lastBlockRow; s += a) {
                if (cancel.load())
                    return TResampleResult::Cancelled;
                ResampleBlockRows(s, s + a - 1);
                if (progress)
                    progress((s + a - 1) * 10 + 6);
            }
        }
        if (cancel.load())
            return TResampleResult::Cancelled;
        ResampleBlockRows(s, lastBlockRow);
        const int d = H % 10;
        const int firstRemainderRow = std::max(H - d - 1, 0);
        if (d != 0)
            ResampleRows(firstRemainderRow, H - 1, 0, W - 1);
        const int e = W % 10;
        if (e != 0 && !(d != 0 && firstRemainderRow == 0))
            ResampleRows(0, H - d - 1, std::max(W - e - 1, 0), W - 1);
        return TResampleResult::Done;
    }
};

bool SupportedDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

bool UsesBlockPath(const TResampleParams& params, const Bitmap& source)
{
    if (source.IsNull() || source.Bits() <= 0)
        return false;
    const int64_t srcRowPixels = static_cast<int64_t>(source.Pitch()) * 8 / source.Bits();
    const int64_t srcHmax = source.Height() - 1;
    return params.EnableFastC && params.UseHausbrandt && params.Plausible && params.FitPointCount > 0 &&
           std::fabs(params.HelmertAngle) < 3 && srcHmax * srcRowPixels > 900000 && params.CalMethod != 1;
}

TResampleResult RunResampling(const Bitmap& source, Bitmap& target, const TResampleParams& params,
                              const TResampleProgress& progress, const std::atomic<bool>& cancel)
{
    if (source.IsNull() || target.IsNull() || source.Bits() != target.Bits() || !SupportedDepth(source.Bits()))
        return TResampleResult::Failed;
    try {
        Kernel kernel(params, source, target);
        return UsesBlockPath(params, source) ? kernel.ResampleInBlocks(progress, cancel)
                                             : kernel.ResampleInStrips(progress, cancel);
    } catch (const std::bad_alloc&) {
        return TResampleResult::Failed;
    }
}

bool SourcePixelOf(const TResampleParams& params, int sourceWidth, int sourceHeight, int column, int row,
                   int& sourceColumn, int& sourceRow)
{
    const double dy = row - params.SrcCentroidY, dx = column - params.SrcCentroidX;
    HausbrandtPoints hb;
    hb.Load(params);
    hb.PrepareRow(row);
    float cx, cy;
    hb.At(column, cx, cy);
    sourceColumn = PixelIndex(RowPolyOf(params.CalMethod, params.CoefX, params.DstCentroidX, dy).At(dx) + cx, sourceWidth);
    sourceRow = PixelIndex(RowPolyOf(params.CalMethod, params.CoefY, params.DstCentroidY, dy).At(dx) + cy, sourceHeight);
    return sourceColumn >= 0 && sourceRow >= 0;
}
