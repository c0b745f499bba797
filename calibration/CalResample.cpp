#include "calibration/CalResample.h"

#include "core/Bitmap.h"
#include "core/ThreadStart.h"
#include "platform/os/LogCaught.h"
#include "platform/os/UsableCpus.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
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
    uint8_t* dstRow0 = nullptr; // row `firstRow` of the new image
    ptrdiff_t dstStride = 0;
    // The rows of the new image that the target holds; the kernel writes no others.
    int firstRow = 0, lastRow = -1;
    uint32_t fill = 0;
    unsigned invert = 0; // 1: source bits are read inverted
    // Strip-sized work buffers, allocated once.
    std::vector<int32_t> cols, rows;
    HausbrandtPoints hb;
    // The last row this kernel may write: bands that run side by side leave the row that the next band
    // writes again to that band.
    int rowLimit = INT_MAX;
    bool parallel = false;

    bool Whole() const { return firstRow == 0 && lastRow == newH - 1; }

    // `target` holds rows [top, top + its height) of a new image `height` rows high.
    Kernel(const TResampleParams& params, const Bitmap& source, Bitmap& target, int top, int height)
        : p(params), src(source), dst(target)
    {
        srcW = src.Width();
        srcH = src.Height();
        newW = dst.Width();
        newH = height;
        firstRow = top;
        lastRow = std::min(top + dst.Height(), height) - 1;
        bits = src.Bits();
        srcRow0 = src.Row(0);
        srcStride = srcH > 1 ? src.Row(1) - src.Row(0) : 0;
        dstRow0 = dst.Row(0);
        dstStride = dst.RowStep();
        fill = bits == 1 ? 1u : dst.ValueForColor(qRgb(255, 255, 255));
        invert = bits == 1 && p.InvertSource ? 1u : 0u;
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
    uint8_t* DstRow(int y) const { return dstRow0 + (y - firstRow) * dstStride; }

    void Gather(int y, int j0, int n)
    {
        uint8_t* d = DstRow(y);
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
                    const unsigned bit = t < 0 ? 1u : ((SrcRow(ur[k])[t >> 3] >> (7 - (t & 7))) & 1u) ^ invert;
                    mask |= 1u << shift;
                    value |= bit << shift;
                    ++k;
                    ++j;
                } while (k < n && (j & 7));
                // A whole byte is written without being read: a fresh page first read maps the shared zero
                // page, and the write after it then has every CPU of the process flush its address cache.
                d[byte] = static_cast<uint8_t>(mask == 0xFF ? value : (d[byte] & ~mask) | value);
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

    // The positions of columns j0..j1 (at most AnchorEvery) of row y under a linear mapping: the position of
    // column j0 and the steps, the same sums as PositionsIncremental<1>, so the same pixels. False when a
    // position of the chunk may fall outside the source, or on its edge pixels (a line lies inside when its
    // ends do).
    bool LinearChunkInside(int y, int j0, int j1, double& fx, double& fy, double& stepX, double& stepY) const
    {
        const double dy = y - p.SrcCentroidY, dx = j0 - p.SrcCentroidX;
        const RowPoly px = RowPolyOf(p.CalMethod, p.CoefX, p.DstCentroidX, dy);
        const RowPoly py = RowPolyOf(p.CalMethod, p.CoefY, p.DstCentroidY, dy);
        const double dxEnd = j1 - p.SrcCentroidX;
        const auto inside = [](double a, double b, int limit) {
            return a >= 1 && a <= limit - 2 && b >= 1 && b <= limit - 2;
        };
        if (!inside(px.At(dx), px.At(dxEnd), srcW) || !inside(py.At(dx), py.At(dxEnd), srcH))
            return false;
        fx = px.At(dx);
        fy = py.At(dx);
        stepX = px.a1;
        stepY = py.a1;
        return true;
    }

    // 1-bit rows of a linear mapping without the Hausbrandt correction: positions and bits in one pass,
    // eight pixels to a byte, for columns j0..j1 (at most AnchorEvery) of row y; false when the chunk is not
    // inside the source (the checked path serves it then).
    bool GatherLinear1Bit(int y, int j0, int j1)
    {
        double fx, fy, stepX, stepY;
        if (!LinearChunkInside(y, j0, j1, fx, fy, stepX, stepY))
            return false;
        uint8_t* d = DstRow(y);
        int j = j0;
        while (j <= j1) {
            const int byte = j >> 3;
            if ((j & 7) == 0 && j + 7 <= j1) {
                // A whole byte: eight pixels, no mask.
                unsigned value = 0;
                for (int b = 0; b < 8; ++b) {
                    const int64_t t = RoundHalfEven(fx), u = RoundHalfEven(fy);
                    value = (value << 1) | ((srcRow0[u * srcStride + (t >> 3)] >> (7 - (t & 7))) & 1u);
                    fx += stepX;
                    fy += stepY;
                }
                d[byte] = static_cast<uint8_t>(value ^ (invert * 0xFFu));
                j += 8;
                continue;
            }
            unsigned mask = 0, value = 0;
            do {
                const int shift = 7 - (j & 7);
                const int64_t t = RoundHalfEven(fx), u = RoundHalfEven(fy);
                const unsigned bit = (srcRow0[u * srcStride + (t >> 3)] >> (7 - (t & 7))) & 1u;
                mask |= 1u << shift;
                value |= bit << shift;
                fx += stepX;
                fy += stepY;
                ++j;
            } while (j <= j1 && (j & 7));
            value ^= invert * mask;
            d[byte] = static_cast<uint8_t>(mask == 0xFF ? value : (d[byte] & ~mask) | value);
        }
        return true;
    }

    // The same for pixels of whole bytes: positions and copies in one pass.
    template <int Bytes>
    bool GatherLinearBytes(int y, int j0, int j1)
    {
        double fx, fy, stepX, stepY;
        if (!LinearChunkInside(y, j0, j1, fx, fy, stepX, stepY))
            return false;
        uint8_t* out = DstRow(y) + static_cast<ptrdiff_t>(j0) * Bytes;
        for (int j = j0; j <= j1; ++j, out += Bytes) {
            const int64_t t = RoundHalfEven(fx), u = RoundHalfEven(fy);
            std::memcpy(out, srcRow0 + u * srcStride + t * Bytes, Bytes);
            fx += stepX;
            fy += stepY;
        }
        return true;
    }

    bool GatherLinear(int y, int j0, int j1)
    {
        switch (bits) {
        case 1: return GatherLinear1Bit(y, j0, j1);
        case 8: return GatherLinearBytes<1>(y, j0, j1);
        case 16: return GatherLinearBytes<2>(y, j0, j1);
        case 24: return GatherLinearBytes<3>(y, j0, j1);
        case 32: return GatherLinearBytes<4>(y, j0, j1);
        default: return false;
        }
    }

    // Whether rows go through GatherLinear: a linear mapping without the Hausbrandt correction, a depth
    // other than 4 bits.
    bool Linear() const { return bits != 4 && !Hausbrandt() && DegreeOf(p.CalMethod) == 1; }

    // Pixel by pixel, rows y0..y1 and columns j0..j1, clamped to the target's rows. The Hausbrandt weights
    // are left prepared for the last row of the pass over the whole image, also when the target holds only
    // some of its rows: the rest of a block row goes on with them.
    void ResampleRows(int y0, int y1, int j0, int j1)
    {
        const int wholeFirst = std::max(y0, 0), wholeLast = std::min({y1, newH - 1, rowLimit});
        y0 = std::max(y0, firstRow);
        j0 = std::max(j0, 0);
        y1 = std::min({y1, lastRow, rowLimit});
        j1 = std::min(j1, newW - 1);
        if (j0 > j1)
            return;
        const bool linear = Linear();
        // Column chunks across the band's rows: the work buffers stay in the first-level cache and the
        // source is read from a small region at a time.
        for (int c0 = j0; c0 <= j1; c0 += AnchorEvery) {
            const int c1 = std::min(j1, c0 + AnchorEvery - 1);
            for (int y = y1; y >= y0; --y) {
                if (linear && GatherLinear(y, c0, c1))
                    continue;
                Positions(y, c0, c1);
                Gather(y, c0, c1 - c0 + 1);
            }
        }
        if (Hausbrandt() && wholeFirst <= wholeLast && !Whole())
            hb.PrepareRow(wholeFirst);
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
        if (y < firstRow || y > lastRow)
            return;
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
            if (y < firstRow || y > lastRow || y > rowLimit)
                continue;
            for (int k = 0; k < n; ++k) {
                cols[static_cast<size_t>(k)] = srcLeft + k;
                rows[static_cast<size_t>(k)] = srcTop + row;
            }
            Gather(y, left, n);
        }
    }

};

// One band of rows (strips) or block rows (blocks), and the progress position reported after it
// (-1: none).
struct Band {
    int first, last, position;
};

// Strips of last / 30 rows when they have at least 5 rows, progress after each; the rest in a last band.
std::vector<Band> StripBands(int newH)
{
    std::vector<Band> bands;
    const int last = newH - 1;
    const int b = last / 30;
    int s = 0;
    if (b >= 5)
        for (; s + b - 1 <= last; s += b)
            bands.push_back({s, s + b - 1, s + b - 1});
    bands.push_back({s, last, -1});
    return bands;
}

// Block rows in bands of newH / 300, progress at the centre row of each band's last block row.
std::vector<Band> BlockBands(int newH)
{
    std::vector<Band> bands;
    const int lastBlockRow = newH / 10;
    const int a = newH / 300;
    int s = 0;
    if (a >= 1)
        for (; s + a - 1 <= lastBlockRow; s += a)
            bands.push_back({s, s + a - 1, (s + a - 1) * 10 + 6});
    bands.push_back({s, lastBlockRow, -1});
    return bands;
}

// Bands first..last, one for each of `count` workers, without progress; none when first > last.
std::vector<Band> EvenBands(int first, int last, size_t count)
{
    std::vector<Band> bands;
    if (first > last)
        return bands;
    const int n = last - first + 1;
    const int parts = int(std::min<size_t>(std::max<size_t>(count, 1), size_t(n)));
    const int each = (n + parts - 1) / parts;
    for (int s = first; s <= last; s += each)
        bands.push_back({s, std::min(last, s + each - 1), -1});
    return bands;
}

// Runs the bands in order on one kernel: the cancel flag is read before each band, progress follows it.
TResampleResult RunBandsInOrder(Kernel& kernel, const std::vector<Band>& bands, void (*work)(Kernel&, const Band&),
                                const TResampleProgress& progress, const std::atomic<bool>& cancel)
{
    for (const Band& band : bands) {
        if (cancel.load())
            return TResampleResult::Cancelled;
        work(kernel, band);
        if (progress && band.position >= 0)
            progress(band.position);
    }
    return TResampleResult::Done;
}

std::function<void(size_t)>& BandGate()
{
    static std::function<void(size_t)> gate;
    return gate;
}

// The bands cut into parts of at least `minUnits` rows (block rows), a few a band, so that workers side by
// side finish together: the last band is not left to one of them. A band's progress goes with its last part;
// `bandOf` names the band of each part.
std::vector<Band> PartsOf(const std::vector<Band>& bands, int minUnits, std::vector<size_t>& bandOf)
{
    constexpr int kPartsPerBand = 4;
    std::vector<Band> parts;
    bandOf.clear();
    for (size_t b = 0; b < bands.size(); ++b) {
        const Band& band = bands[b];
        const int units = band.last - band.first + 1;
        const int n = std::clamp(units / std::max(minUnits, 1), 1, kPartsPerBand);
        for (int k = 0; k < n; ++k) {
            const int first = band.first + int(int64_t(units) * k / n);
            const int last = band.first + int(int64_t(units) * (k + 1) / n) - 1;
            parts.push_back({first, last, k == n - 1 ? band.position : -1});
            bandOf.push_back(b);
        }
    }
    return parts;
}

// Hands the parts of the bands (PartsOf) to a worker per kernel, each taking the next part not yet taken
// until the cancel flag is set; the calling thread reports progress for the bands done, in band order, until
// it sees the flag. Done when every part ran and the flag stayed clear.
TResampleResult RunBandsOnPool(std::vector<Kernel>& kernels, const std::vector<Band>& bands,
                               const std::vector<size_t>& bandOf, void (*work)(Kernel&, const Band&),
                               const TResampleProgress& progress, const std::atomic<bool>& cancel)
{
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done(bands.size(), 0);
    size_t running = 0;
    std::atomic<bool> abandoned{false}; // a worker could not be started: the pass fails
    const auto worker = [&](Kernel& kernel) {
        for (;;) {
            if (cancel.load() || abandoned.load())
                break;
            const size_t i = next++;
            if (i >= bands.size())
                break;
            if (const auto& gate = BandGate())
                gate(bandOf[i]);
            if (cancel.load()) // set while the band was being taken: it does not start
                break;
            work(kernel, bands[i]);
            std::lock_guard lock(mutex);
            done[i] = 1;
            changed.notify_one();
        }
        std::lock_guard lock(mutex);
        --running;
        changed.notify_one();
    };
    std::vector<std::thread> pool;
    pool.reserve(kernels.size());
    std::exception_ptr startFailure;
    for (Kernel& kernel : kernels) {
        if (pool.size() == bands.size()) // no more workers than parts
            break;
        try {
            std::lock_guard lock(mutex);
            pool.push_back(StartThread(worker, std::ref(kernel)));
            ++running;
        } catch (const std::system_error&) {
            break; // fewer workers
        } catch (...) {
            LogCaught("RunBandsOnPool");
            startFailure = std::current_exception();
            break;
        }
    }
    if (startFailure) {
        abandoned = true;
        for (std::thread& t : pool)
            t.join();
        std::rethrow_exception(startFailure);
    }
    if (pool.empty())
        return RunBandsInOrder(kernels.front(), bands, work, progress, cancel);
    size_t reported = 0;
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return running == 0 || (reported < bands.size() && done[reported]); });
        while (reported < bands.size() && done[reported]) {
            const int position = bands[reported++].position;
            if (progress && position >= 0 && !cancel.load()) {
                lock.unlock();
                progress(position);
                lock.lock();
            }
        }
        if (running == 0)
            break;
    }
    lock.unlock();
    for (std::thread& t : pool)
        t.join();
    // A flag set while the bands ran cancels even when the workers had already finished them all.
    return reported == bands.size() && !cancel.load() ? TResampleResult::Done : TResampleResult::Cancelled;
}

// The bands in order on one kernel, or their parts of at least `minUnits` rows (block rows) on several.
TResampleResult RunBands(std::vector<Kernel>& kernels, const std::vector<Band>& bands, int minUnits,
                         void (*work)(Kernel&, const Band&), const TResampleProgress& progress,
                         const std::atomic<bool>& cancel)
{
    if (kernels.size() == 1 || bands.empty())
        return RunBandsInOrder(kernels.front(), bands, work, progress, cancel);
    std::vector<size_t> bandOf;
    const std::vector<Band> parts = PartsOf(bands, minUnits, bandOf);
    if (parts.size() == 1) // too little for a second worker
        return RunBandsInOrder(kernels.front(), bands, work, progress, cancel);
    return RunBandsOnPool(kernels, parts, bandOf, work, progress, cancel);
}

// Rows, and block rows, that no part of a band is made smaller than.
constexpr int kMinPartRows = 16;
constexpr int kMinPartBlockRows = 2;

void StripWork(Kernel& k, const Band& band) { k.ResampleRows(band.first, band.last, 0, k.newW - 1); }

// Rows of the next band's first block row are left to it when bands run side by side. Column 0, which lies
// in no block, is made white here for the band's own rows, so that the band's worker is the first to touch
// them.
void BlockWork(Kernel& k, const Band& band)
{
    for (int y = std::max(10 * band.first + 1, 1), last = std::min(10 * band.last + 10, k.newH - 1); y <= last; ++y)
        k.FillWhite(y, 0, 0);
    k.rowLimit = k.parallel ? 10 * band.last + 10 : INT_MAX;
    k.ResampleBlockRows(band.first, band.last);
    k.rowLimit = INT_MAX;
}

TResampleResult ResampleInStrips(std::vector<Kernel>& kernels, const TResampleProgress& progress,
                                 const std::atomic<bool>& cancel)
{
    const Kernel& k = kernels.front();
    return RunBands(kernels, k.Whole() ? StripBands(k.newH) : EvenBands(k.firstRow, k.lastRow, kernels.size()),
                    kMinPartRows, StripWork, progress, cancel);
}

TResampleResult ResampleInBlocks(std::vector<Kernel>& kernels, const TResampleProgress& progress,
                                 const std::atomic<bool>& cancel)
{
    Kernel& k = kernels.front();
    const int H = k.newH, W = k.newW;
    // Row 0 lies in no block and stays white; the bands do column 0. Block row r covers rows 10 r + 1 to
    // 10 r + 11; a part of the image takes the block rows that reach into it.
    k.FillWhite(0, 0, W - 1);
    const int firstBlockRow = k.firstRow <= 11 ? 0 : (k.firstRow - 2) / 10;
    const int lastBlockRow = k.lastRow < 1 ? -1 : std::min(H / 10, (k.lastRow - 1) / 10);
    const TResampleResult result =
        RunBands(kernels, k.Whole() ? BlockBands(H) : EvenBands(firstBlockRow, lastBlockRow, kernels.size()),
                 kMinPartBlockRows, BlockWork, progress, cancel);
    if (result != TResampleResult::Done)
        return result;
    const int d = H % 10;
    const int firstRemainderRow = std::max(H - d - 1, 0);
    if (d != 0)
        k.ResampleRows(firstRemainderRow, H - 1, 0, W - 1);
    const int e = W % 10;
    if (e != 0 && !(d != 0 && firstRemainderRow == 0))
        k.ResampleRows(0, H - d - 1, std::max(W - e - 1, 0), W - 1);
    return TResampleResult::Done;
}

bool SupportedDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

int ResampleThreads()
{
    if (const char* text = std::getenv("SHEETSMITH_RESAMPLE_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n >= 1)
            return static_cast<int>(std::min(n, 256L));
    }
    return std::clamp(os::UsableCpus(), 1, 256);
}

bool UsesBlockPath(const TResampleParams& params, const Bitmap& source)
{
    if (source.IsNull() || source.Bits() <= 0)
        return false;
    const int64_t srcRowPixels = static_cast<int64_t>(source.Pitch()) * 8 / source.Bits();
    const int64_t srcHmax = source.Height() - 1;
    return params.EnableFastC && params.UseHausbrandt && params.Plausible && params.FitPointCount > 0 &&
           std::fabs(params.HelmertAngle) < 3 && srcHmax * srcRowPixels > 900000 && params.CalMethod != 1;
}

void SetResampleBandGate(std::function<void(size_t index)> gate)
{
    BandGate() = std::move(gate);
}

namespace {

// Rows [top, top + target.Height()) of a new image `height` rows high, clipped to it, into the target.
TResampleResult ResampleRowsOf(const Bitmap& source, Bitmap& target, int top, int height, const TResampleParams& params,
                               const TResampleProgress& progress, const std::atomic<bool>& cancel)
{
    if (source.IsNull() || target.IsNull() || source.Bits() != target.Bits() || !SupportedDepth(source.Bits()))
        return TResampleResult::Failed;
    try {
        const int threads = params.Threads > 0 ? params.Threads : ResampleThreads();
        std::vector<Kernel> kernels;
        kernels.reserve(static_cast<size_t>(threads));
        for (int i = 0; i < threads; ++i) {
            kernels.emplace_back(params, source, target, top, height);
            kernels.back().parallel = threads > 1;
        }
        return UsesBlockPath(params, source) ? ResampleInBlocks(kernels, progress, cancel)
                                             : ResampleInStrips(kernels, progress, cancel);
    } catch (const std::bad_alloc&) {
        return TResampleResult::Failed;
    }
}

} // namespace

TResampleResult RunResampling(const Bitmap& source, Bitmap& target, const TResampleParams& params,
                              const TResampleProgress& progress, const std::atomic<bool>& cancel)
{
    return ResampleRowsOf(source, target, 0, target.Height(), params, progress, cancel);
}

int ResampleBandRows(int width, int bits)
{
    constexpr int64_t bandBytes = 4 << 20;
    const int64_t rowBytes = std::max<int64_t>(1, (int64_t(width) * bits + 7) / 8);
    return int(std::clamp<int64_t>(bandBytes / rowBytes, 1, 4096));
}

TResampleResult RunResamplingInBands(const Bitmap& source, Bitmap& band, int height, const TResampleParams& params,
                                     const TResampleBandSink& sink, const TResampleProgress& progress,
                                     const std::atomic<bool>& cancel)
{
    if (band.IsNull() || band.Height() <= 0 || height <= 0 || !sink)
        return TResampleResult::Failed;
    // While the sink takes a band on a thread of its own, the next band is made in a second one; the two
    // meet when that band is done. Without memory for the second band, or a thread, the sink takes each band
    // here.
    Bitmap second(band.Width(), band.Height(), band.Bits());
    for (int i = 0; i < std::min(second.PaletteSize(), band.PaletteSize()); ++i)
        second.SetPaletteColor(i, band.PaletteColor(i));
    Bitmap* bands[2] = {&band, second.IsNull() ? &band : &second};
    struct Handed {
        std::thread thread;
        bool taken = true;
        int last = -1; // the band's last row
        ~Handed()
        {
            if (thread.joinable())
                thread.join();
        }
    } handed;
    // Waits for the band handed over last; false when the sink refused it.
    const auto taken = [&] {
        if (!handed.thread.joinable())
            return true;
        handed.thread.join();
        if (handed.taken && progress)
            progress(handed.last);
        return handed.taken;
    };
    for (int top = 0, index = 0; top < height; top += band.Height(), ++index) {
        Bitmap& made = *bands[index % 2];
        if (cancel.load()) {
            taken();
            return TResampleResult::Cancelled;
        }
        const TResampleResult result = ResampleRowsOf(source, made, top, height, params, {}, cancel);
        if (!taken())
            return TResampleResult::Failed;
        if (result != TResampleResult::Done)
            return result;
        const int rows = std::min(made.Height(), height - top);
        handed.last = top + rows - 1;
        if (bands[0] != bands[1]) {
            try {
                handed.thread = StartThread([&, rows, to = &made] { handed.taken = sink(*to, rows); });
                continue;
            } catch (const std::system_error&) {
                // no thread: the band is taken here
            }
        }
        if (!sink(made, rows))
            return TResampleResult::Failed;
        if (progress)
            progress(handed.last);
    }
    return taken() ? TResampleResult::Done : TResampleResult::Failed;
}

Bitmap ResampledCorners(const Bitmap& source, int width, int height, const TResampleParams& params)
{
    if (source.IsNull() || width <= 0 || height <= 0)
        return {};
    const auto like = [&](int w, int h) {
        Bitmap b(w, h, source.Bits());
        for (int i = 0; i < std::min(b.PaletteSize(), source.PaletteSize()); ++i)
            b.SetPaletteColor(i, source.PaletteColor(i));
        return b;
    };
    Bitmap row = like(width, 1), corners = like(2, 2);
    if (row.IsNull() || corners.IsNull())
        return {};
    TResampleParams one = params;
    one.Threads = 1;
    const std::atomic<bool> never{false};
    for (const int y : {0, 1}) {
        if (ResampleRowsOf(source, row, y == 0 ? 0 : height - 1, height, one, {}, never) != TResampleResult::Done)
            return {};
        corners.SetPixel(0, y, row.Pixel(0, 0));
        corners.SetPixel(1, y, row.Pixel(width - 1, 0));
    }
    return corners;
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
