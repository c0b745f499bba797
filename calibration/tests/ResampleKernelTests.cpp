// The resampling kernel on tiny images: mappings per method, the copy rules per depth, the Hausbrandt
// correction, bands, progress, cancel and the block path.
#include "calibration/CalResample.h"
#include "core/ThreadStart.h"
#include "platform/os/UsableCpus.h"
#include "testdata/support/ChildProcess.h"

#include "calibration/tests/ResampleTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

using namespace resampletest;

namespace {

// Being const it can never be set, so runs given this flag can only end as Done or Failed.
const std::atomic<bool> kNoCancel{false};

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double Nearest(double v)
{
    return std::nearbyint(v);
}

// Samples the mapping at a grid of control points and fits the parameters that lead from a new
// pixel to its source position. A failed fit is reported by EXPECT_TRUE, since ASSERT_TRUE cannot
// be used in a function that returns a value; the caller then goes on with whatever the parameters
// hold.
TResampleParams Fitted(int method, const Mapping& map, int newW, int newH, bool hausbrandt = false, double noise = 0)
{
    int count = 0;
    const TFitPointArray points = GridPoints(map, newW, newH, count, noise);
    TResampleParams params;
    params.UseHausbrandt = hausbrandt;
    EXPECT_TRUE(FitNewToSource(method, 1.0, points, count, params));
    return params;
}

// The mapping goes from the new image to the source, the direction in which the kernel looks
// pixels up.
struct MappingCase {
    const char* name;
    Mapping map;
};

// At namespace scope, so that the lambdas of the table can use them without a capture.
const double kCos30 = std::cos(30 * 3.141592653589793 / 180), kSin30 = std::sin(30 * 3.141592653589793 / 180);

// The positions stay clear of halves where it matters: a shift of 7.25 rounds to 7 and one of
// -4.75 to -5, so a tiny error of the fit cannot change the expected pixel.
const MappingCase kMappings[] = {
    {"identity", [](double x, double y, double& sx, double& sy) { sx = x, sy = y; }},
    {"shift", [](double x, double y, double& sx, double& sy) { sx = x + 7.25, sy = y - 4.75; }},
    {"scale2", [](double x, double y, double& sx, double& sy) { sx = 2 * x + 1, sy = 2 * y + 1; }},
    {"rotation30",
     [](double x, double y, double& sx, double& sy) {
         // A turn about the new position (20.3, 15.1), which falls on (30, 20) in the source; the
         // corners of the new image partly leave the source.
         sx = 30 + kCos30 * (x - 20.3) - kSin30 * (y - 15.1);
         sy = 20 + kSin30 * (x - 20.3) + kCos30 * (y - 15.1);
     }},
};

TEST(ResampleKernelTest, EveryPixelTakesTheNearestSourcePixelOfExactMappings)
{
    const int srcW = 61, srcH = 43, newW = 47, newH = 37;
    const Bitmap source = PositionCoded(srcW, srcH);
    for (const MappingCase& m : kMappings)
        for (int method : {0, 2, 3, 7, 8}) {
            SCOPED_TRACE(std::string(m.name) + " method " + std::to_string(method));
            const TResampleParams params = Fitted(method, m.map, newW, newH);
            Bitmap target(newW, newH, 24);
            ASSERT_EQ(RunResampling(source, target, params, {}, kNoCancel), TResampleResult::Done);
            int wrong = 0, inside = 0;
            for (int y = 0; y < newH; ++y)
                for (int x = 0; x < newW; ++x) {
                    double sx, sy;
                    m.map(x, y, sx, sy);
                    const int ec = static_cast<int>(Nearest(sx)), er = static_cast<int>(Nearest(sy));
                    const bool in = ec >= 0 && ec < srcW && er >= 0 && er < srcH;
                    int c, r;
                    DecodePosition(target, srcW, x, y, c, r);
                    inside += in;
                    // Inside the source the very pixel is required. Outside, the target must be
                    // white, which DecodePosition reports as column -1.
                    if (in ? (c != ec || r != er) : c != -1)
                        ++wrong;
                }
            EXPECT_EQ(wrong, 0);
            // A mapping that missed the source would make every pixel white and pass the check
            // above, so some real copies are demanded.
            EXPECT_GT(inside, 100);
        }
}

// Positions far from the centroid (scans of 40 000 pixels): no wrap-around, no drift of the steps.
TEST(ResampleKernelTest, WideRowsKeepExactPositions)
{
    const int srcW = 40000, srcH = 3;
    const Bitmap source = PositionCoded(srcW, srcH);
    // The 0.3 leaves the nearest column equal to x, so the last new pixel, at 39989.3, must take
    // column 39989.
    const Mapping shift = [](double x, double y, double& sx, double& sy) { sx = x + 0.3, sy = y; };
    for (int method : {0, 8}) {
        SCOPED_TRACE(method);
        TResampleParams params = Fitted(method == 0 ? 0 : 2, shift, 39990, 3);
        if (method == 0) { // the centroid at the left edge: offsets up to 39 989 pixels
            // The mapping stays the same when both centroids move together: with a coefficient of
            // 1, a pair 20000 and 20000.3 becomes 0 and 0.3. The target side has to be moved
            // first, because it needs the old SrcCentroidX.
            params.DstCentroidX -= params.CoefX[1] * params.SrcCentroidX;
            params.DstCentroidY -= params.CoefY[1] * params.SrcCentroidX;
            params.SrcCentroidX = 0;
        }
        if (method == 8) { // a mild curvature on top, so the cubic steps are exercised
            // The fit was made with method 2; the method and two more coefficients are set by
            // hand, so the small curvature is known and not left to a fit.
            params.CalMethod = 8;
            params.CoefX[6] = 1e-13;
            params.CoefX[4] = 2e-10;
        }
        Bitmap target(39990, 3, 24);
        ASSERT_EQ(RunResampling(source, target, params, {}, kNoCancel), TResampleResult::Done);
        int wrong = 0;
        for (int x = 0; x < 39990; ++x) {
            int ec, er, c, r;
            // With the curvature added the plain shift no longer gives the answer, so the expected
            // pixel is computed singly from the same parameters. This shows whether stepping along
            // a row drifts away from it.
            SourcePixelOf(params, srcW, srcH, x, 1, ec, er);
            DecodePosition(target, srcW, x, 1, c, r);
            wrong += (c != ec || r != er);
        }
        EXPECT_EQ(wrong, 0);
        int c, r;
        DecodePosition(target, srcW, 39989, 1, c, r);
        // Only here is the column known without the parameters; the curvature of method 8 may move
        // the last pixel.
        if (method == 0) {
            EXPECT_EQ(c, 39989);
        }
    }
}

TEST(ResampleKernelTest, OneBitCopiesBlackOntoWhite)
{
    const int w = 21, h = 9;
    // In one bit 0 is black and 1 is white, and one pixel in five is black.
    Bitmap source(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.SetPixel(x, y, ((x * 7 + y * 3) % 5) != 0 ? 1u : 0u);
    // The new image reaches past the source on two sides: columns 0 to 4 come from negative
    // columns, and rows 7 to 10 from below the source's last row, 8.
    const Mapping shift = [](double x, double y, double& sx, double& sy) { sx = x - 5, sy = y + 2; };
    const TResampleParams params = Fitted(2, shift, 19, 11);
    Bitmap target(19, 11, 1);
    ASSERT_EQ(RunResampling(source, target, params, {}, kNoCancel), TResampleResult::Done);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 19; ++x) {
            const int sx = x - 5, sy = y + 2;
            const bool in = sx >= 0 && sx < w && sy >= 0 && sy < h;
            EXPECT_EQ(target.Pixel(x, y), in ? source.Pixel(sx, sy) : 1u) << x << "," << y;
        }
}

TEST(ResampleKernelTest, FourBitNibblesKeepTheirOrder)
{
    const int w = 13, h = 5;
    // The values run from 0 to 14 only, which keeps 15 free to stand for white outside the source.
    Bitmap source(w, h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.SetPixel(x, y, static_cast<uint32_t>((x + 3 * y) % 15));
    // An odd shift moves each pixel to the other half of a byte, so swapped nibbles would show.
    const Mapping shift = [](double x, double y, double& sx, double& sy) { sx = x + 1, sy = y; };
    const TResampleParams params = Fitted(0, shift, 11, 5);
    Bitmap target(11, 5, 4);
    // Must come before the run, which looks for the palette entry nearest to white to fill what
    // lies outside.
    target.SetPaletteColor(15, qRgb(255, 255, 255));
    ASSERT_EQ(RunResampling(source, target, params, {}, kNoCancel), TResampleResult::Done);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(target.Pixel(x, y), source.Pixel(x + 1, y)) << x << "," << y;
    // one more column than the source has: white (the palette's nearest entry to white)
    const Mapping beyond = [](double x, double y, double& sx, double& sy) { sx = x + 3, sy = y; };
    Bitmap wide(11, 5, 4);
    wide.SetPaletteColor(15, qRgb(255, 255, 255));
    ASSERT_EQ(RunResampling(source, wide, Fitted(0, beyond, 11, 5), {}, kNoCancel), TResampleResult::Done);
    // Column 9 takes the source's last column, 12; column 10 would need column 13 and becomes
    // white.
    EXPECT_EQ(wide.Pixel(9, 2), source.Pixel(12, 2));
    EXPECT_EQ(wide.Pixel(10, 2), 15u);
}

TEST(ResampleKernelTest, DirectDepthsCopyWholePixels)
{
    for (int bits : {8, 16, 24, 32}) {
        // In 32 bits the pattern also sets the top byte, so a copy of only three bytes per pixel
        // would fail.
        SCOPED_TRACE(bits);
        Bitmap source(9, 7, bits);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                source.SetPixel(x, y, static_cast<uint32_t>(x * 17 + y * 29 + (bits == 32 ? 0x7F000000 : 0)));
        const Mapping shift = [](double x, double y, double& sx, double& sy) { sx = x + 2, sy = y - 1; };
        Bitmap target(9, 7, bits);
        ASSERT_EQ(RunResampling(source, target, Fitted(2, shift, 9, 7), {}, kNoCancel), TResampleResult::Done);
        EXPECT_EQ(target.Pixel(3, 4), source.Pixel(5, 3));
        EXPECT_EQ(target.Pixel(0, 6), source.Pixel(2, 5));
        // Pixel (8, 3) would need column 10 of a source 9 wide, and (4, 0) row -1. The value of
        // white depends on the depth, so the target is asked for it.
        EXPECT_EQ(target.Pixel(8, 3), target.ValueForColor(qRgb(255, 255, 255)));
        EXPECT_EQ(target.Pixel(4, 0), target.ValueForColor(qRgb(255, 255, 255)));
    }
}

TEST(ResampleKernelTest, RefusesMismatchedImages)
{
    const Bitmap source = PositionCoded(8, 8);
    // A target of another depth, a null target and a null source must each end as Failed; no depth
    // is converted.
    Bitmap eight(8, 8, 8), none;
    const TResampleParams params;
    EXPECT_EQ(RunResampling(source, eight, params, {}, kNoCancel), TResampleResult::Failed);
    EXPECT_EQ(RunResampling(source, none, params, {}, kNoCancel), TResampleResult::Failed);
    EXPECT_EQ(RunResampling(Bitmap(), eight, params, {}, kNoCancel), TResampleResult::Failed);
}

TEST(ResampleKernelTest, HausbrandtAtAControlPointGivesItsObservedPosition)
{
    const int srcW = 80, srcH = 60;
    const Bitmap source = PositionCoded(srcW, srcH);
    int count = 0;
    const Mapping map = [](double x, double y, double& sx, double& sy) { sx = 1.1 * x + 3, sy = 0.9 * y + 2; };
    TFitPointArray points = GridPoints(map, 60, 50, count, 1.3);
    // a control point exactly on a new pixel, observed 2.4 pixels off the trend
    ++count;
    // The points count from 1, so the new one goes to the index just raised, and the array must
    // have room beyond the grid's points. The trend gives (36, 24.5) at this pixel, the observed
    // position is (38.4, 22.7).
    points[static_cast<size_t>(count)] = TFitPoint{30, 25, 1.1 * 30 + 3 + 2.4, 0.9 * 25 + 2 - 1.8, 0, 0};
    for (int method : {0, 2, 3}) {
        SCOPED_TRACE(method);
        TResampleParams params;
        params.UseHausbrandt = true;
        ASSERT_TRUE(FitNewToSource(method, 1.0, points, count, params));
        Bitmap target(60, 50, 24);
        ASSERT_EQ(RunResampling(source, target, params, {}, kNoCancel), TResampleResult::Done);
        int c, r;
        DecodePosition(target, srcW, 30, 25, c, r);
        // 38.4 and 22.7 round to pixel (38, 23). The trend alone would give column 36, so this
        // shows that the correction takes up the whole residual at a control point.
        EXPECT_EQ(c, static_cast<int>(Nearest(1.1 * 30 + 3 + 2.4)));
        EXPECT_EQ(r, static_cast<int>(Nearest(0.9 * 25 + 2 - 1.8)));
        // elsewhere the correction agrees with the double-precision reference within a pixel
        for (const auto& [x, y] : {std::pair{5, 5}, {44, 12}, {17, 41}}) {
            double vx, vy;
            HausbrandtCorrection(params.FitPointCount, params.FitPoints, x, y, vx, vy);
            double sx, sy;
            // The parameters of method 0 are evaluated as a linear polynomial, which is what
            // method 2 stands for here.
            ApplyPolynomial(method == 0 ? 2 : method, params.SrcCentroidX, params.SrcCentroidY, params.DstCentroidX,
                            params.DstCentroidY, params.CoefX, params.CoefY, x, y, sx, sy);
            DecodePosition(target, srcW, x, y, c, r);
            // Half a pixel comes from taking the nearest pixel, the rest allows for the kernel's
            // own arithmetic.
            EXPECT_NEAR(c, sx + vx, 0.5 + 1e-3);
            EXPECT_NEAR(r, sy + vy, 0.5 + 1e-3);
        }
    }
}

TEST(ResampleKernelTest, BandsAndProgress)
{
    struct Case {
        int height;
        size_t calls;
        int first, last; // progress values
    };
    // A band has (height - 1) / 30 rows in whole numbers. For 180 that is 5, and 36 bands end at
    // rows 4, 9 and so on to 179. For 300 it is 9, and 33 steps end at rows 8 to 296.
    const Case cases[] = {
        {100, 0, -1, -1}, // fewer than 150 rows: one band, no progress
        {150, 0, -1, -1}, // 149 / 30 = 4 rows a band is too few
        {180, 36, 4, 179},
        {300, 33, 8, 296}, // bands of 9 rows, rows 297..299 in the last band
    };
    const Bitmap source = PositionCoded(20, 400);
    const Mapping id = [](double x, double y, double& sx, double& sy) { sx = x, sy = y; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        std::vector<int> seen;
        Bitmap target(20, c.height, 24);
        ASSERT_EQ(RunResampling(source, target, Fitted(2, id, 20, c.height), [&](int p) { seen.push_back(p); },
                                kNoCancel),
                  TResampleResult::Done);
        ASSERT_EQ(seen.size(), c.calls);
        // Without progress there is no first or last value; the -1 entries of the table are never
        // compared.
        if (c.calls) {
            EXPECT_EQ(seen.front(), c.first);
            EXPECT_EQ(seen.back(), c.last);
        }
        for (int y : {0, c.height / 2, c.height - 1}) // every band ran, the last one included
            EXPECT_EQ(target.Pixel(19, y), source.Pixel(19, y));
    }
}

TEST(ResampleKernelTest, CancelStopsBetweenBands)
{
    const Bitmap source = PositionCoded(20, 300);
    Bitmap target(20, 300, 24); // all black: untouched rows stay 0
    const Mapping id = [](double x, double y, double& sx, double& sy) { sx = x, sy = y; };
    std::atomic<bool> cancel{false};
    std::vector<int> seen;
    TResampleParams params = Fitted(2, id, 20, 300);
    params.Threads = 1; // with one worker no band starts after the one whose progress set the flag
    const auto result = RunResampling(source, target, params,
                                      [&](int p) {
                                          seen.push_back(p);
                                          // Bands of 9 rows end at rows 8, 17 and 26, so the flag
                                          // goes up when row 26 is written and the next band would
                                          // begin at row 27.
                                          if (seen.size() == 3)
                                              cancel = true;
                                      },
                                      cancel);
    EXPECT_EQ(result, TResampleResult::Cancelled);
    EXPECT_EQ(seen, (std::vector<int>{8, 17, 26}));
    EXPECT_EQ(target.Pixel(5, 26), source.Pixel(5, 26)); // the third band finished
    EXPECT_EQ(target.Pixel(5, 27), 0u);                  // no further band ran
    EXPECT_EQ(target.Pixel(5, 299), 0u);
}

TEST(ResampleKernelTest, BlockPathCoversTheImageUpToItsEdges)
{
    const int srcW = 1000, srcH = 1000, newW = 995, newH = 997;
    const Bitmap source = PositionCoded(srcW, srcH);
    const Mapping shift = [](double x, double y, double& sx, double& sy) { sx = x + 3, sy = y + 4; };
    // The block path is only taken for a suitable set of parameters; the assertion below makes
    // sure that this test does not quietly run the strips instead.
    TResampleParams params = Fitted(2, shift, newW, newH, true);
    params.Plausible = true;
    ASSERT_TRUE(UsesBlockPath(params, source));
    Bitmap target(newW, newH, 24);
    std::vector<int> seen;
    ASSERT_EQ(RunResampling(source, target, params, [&](int p) { seen.push_back(p); }, kNoCancel),
              TResampleResult::Done);
    ASSERT_FALSE(seen.empty());
    // For 997 rows this is (3 - 1) * 10 + 6 = 26, as the division drops the remainder.
    EXPECT_EQ(seen.front(), (newH / 300 - 1) * 10 + 6);
    int wrong = 0;
    for (int y = 0; y < newH; ++y)
        for (int x = 0; x < newW; ++x) {
            const uint32_t v = target.Pixel(x, y);
            // column 0 and row 0 lie in no block; only the bottom and right remainder passes reach them
            if ((x == 0 && y < newH - newH % 10 - 1) || (y == 0 && x < newW - newW % 10 - 1)) {
                wrong += v != White;
                continue;
            }
            const int sx = x + 3, sy = y + 4;
            // The column never leaves the source, as 994 + 3 = 997. Only the last row does: 996 +
            // 4 = 1000, so it is expected white.
            const bool in = sx < srcW && sy < srcH;
            wrong += v != (in ? static_cast<uint32_t>(sx + sy * srcW) : White);
        }
    EXPECT_EQ(wrong, 0);

    params.EnableFastC = false;
    EXPECT_FALSE(UsesBlockPath(params, source));
    // Switched on again so that the angle alone is what rules the block path out.
    params.EnableFastC = true;
    params.HelmertAngle = 3.5;
    EXPECT_FALSE(UsesBlockPath(params, source));
}

TEST(ResampleKernelTest, OneBitReadInvertedKeepsOutsideWhite)
{
    const int w = 21, h = 9;
    Bitmap source(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.SetPixel(x, y, ((x * 7 + y * 3) % 5) != 0 ? 1u : 0u);
    // Kept for the comparison at the end: the inversion must happen while reading and leave the
    // source as it was.
    const Bitmap before = source.Clone();
    const Mapping shift = [](double x, double y, double& sx, double& sy) { sx = x - 5, sy = y + 2; };
    TResampleParams params = Fitted(2, shift, 19, 11);
    params.InvertSource = true;
    Bitmap target(19, 11, 1);
    ASSERT_EQ(RunResampling(source, target, params, {}, kNoCancel), TResampleResult::Done);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 19; ++x) {
            const int sx = x - 5, sy = y + 2;
            const bool in = sx >= 0 && sx < w && sy >= 0 && sy < h;
            // Only pixels taken from the source are flipped. Inverting the finished image instead
            // would turn the surroundings black.
            ASSERT_EQ(target.Pixel(x, y), in ? 1u - source.Pixel(sx, sy) : 1u) << x << "," << y;
        }
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(0, std::memcmp(source.Row(y), before.Row(y), size_t(before.Pitch())));
}

// A noisy 1-bit or 8-bit source, its pixels a hash of their position.
Bitmap Noise(int w, int h, int bits)
{
    // The products are unsigned and wrap modulo 2 to the 32nd by definition; the shift keeps the
    // upper 19 bits of their mix, in which neighbours differ irregularly.
    Bitmap b(w, h, bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, (static_cast<uint32_t>(x * 2654435761u) ^ static_cast<uint32_t>(y * 40503u)) >> 13);
    return b;
}

// A case of the kernel tests below: a source of 1203 x 905 pixels, slightly turned and bent into 1187 x 893.
struct KernelCase {
    const char* name;
    int bits, method;
    // The last flag switches the block path on or off, and the tests assert that the kernel indeed
    // chose that path.
    bool hausbrandt, blocks;
};
constexpr int kKernelSrcW = 1203, kKernelSrcH = 905, kKernelNewW = 1187, kKernelNewH = 893;

// In 24 bits each pixel has a value of its own, so a pixel taken from the wrong place cannot go
// unnoticed; the lower depths cannot hold that many values.
Bitmap KernelSource(const KernelCase& c)
{
    return c.bits == 24 ? PositionCoded(kKernelSrcW, kKernelSrcH) : Noise(kKernelSrcW, kKernelSrcH, c.bits);
}

TResampleParams KernelParams(const KernelCase& c)
{
    const Mapping turn = [](double x, double y, double& sx, double& sy) {
        // The product term bends the image by up to 1e-5 * 1186 * 892, about 10.6 pixels, at the
        // far corner. A linear fit cannot follow that, which leaves the Hausbrandt correction
        // something to do.
        sx = 3 + 0.999 * x - 0.02 * y + 1e-5 * x * y;
        sy = 5 + 0.02 * x + 0.999 * y;
    };
    TResampleParams params = Fitted(c.method, turn, kKernelNewW, kKernelNewH, c.hausbrandt, 0.4);
    params.EnableFastC = c.blocks;
    return params;
}

TEST(ResampleKernelTest, EveryThreadCountGivesTheSameImage)
{
    using Case = KernelCase;
    const Case cases[] = {
        {"1-bit strips", 1, 2, false, false},
        {"1-bit cubic strips", 1, 8, false, false},
        {"8-bit strips with Hausbrandt", 8, 2, true, false},
        {"1-bit blocks", 1, 2, true, true},
        {"24-bit blocks", 24, 3, true, true},
    };
    const int newW = kKernelNewW, newH = kKernelNewH;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap source = KernelSource(c);
        TResampleParams params = KernelParams(c);
        ASSERT_EQ(UsesBlockPath(params, source), c.blocks);
        Bitmap one(newW, newH, c.bits);
        // The image and the progress of a single worker are the reference for the other counts.
        params.Threads = 1;
        std::vector<int> serialProgress, parallelProgress;
        ASSERT_EQ(RunResampling(source, one, params, [&](int p) { serialProgress.push_back(p); }, kNoCancel),
                  TResampleResult::Done);
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            Bitmap many(newW, newH, c.bits);
            params.Threads = threads;
            parallelProgress.clear();
            ASSERT_EQ(RunResampling(source, many, params, [&](int p) { parallelProgress.push_back(p); }, kNoCancel),
                      TResampleResult::Done);
            // Several workers may finish bands out of order, yet the caller must see the same
            // steps in the same order.
            EXPECT_EQ(parallelProgress, serialProgress);
            int differing = 0;
            for (int y = 0; y < newH; ++y)
                differing += std::memcmp(one.Row(y), many.Row(y), size_t(one.Pitch())) != 0;
            EXPECT_EQ(differing, 0) << "rows";
        }
    }
}

// The image made band by band into one reused band, of any height, is the image made whole, on the strip and
// block paths, with one worker and several; so are its corners. A refused band fails the run, a cancel ends it.
TEST(ResampleKernelTest, BandsMakeTheWholeImage)
{
    using Case = KernelCase;
    const Case cases[] = {
        {"1-bit strips", 1, 2, false, false},
        {"8-bit strips with Hausbrandt", 8, 2, true, false},
        {"24-bit cubic strips", 24, 8, false, false},
        {"1-bit blocks", 1, 2, true, true},
        {"24-bit blocks", 24, 3, true, true},
    };
    const int newW = kKernelNewW, newH = kKernelNewH;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap source = KernelSource(c);
        TResampleParams params = KernelParams(c);
        ASSERT_EQ(UsesBlockPath(params, source), c.blocks);
        Bitmap whole(newW, newH, c.bits);
        ASSERT_EQ(RunResampling(source, whole, params, {}, kNoCancel), TResampleResult::Done);
        // Only the bytes that hold pixels are compared, not the padding of a row. One bit per
        // pixel gives (1187 + 7) / 8 = 149 bytes, the last of them with three pixels.
        const size_t rowBytes = (size_t(newW) * size_t(c.bits) + 7) / 8;

        // The result is an image of 2 x 2 pixels, one for each corner of the full size.
        const Bitmap corners = ResampledCorners(source, newW, newH, params);
        ASSERT_FALSE(corners.IsNull());
        EXPECT_EQ(corners.Pixel(0, 0), whole.Pixel(0, 0));
        EXPECT_EQ(corners.Pixel(1, 0), whole.Pixel(newW - 1, 0));
        EXPECT_EQ(corners.Pixel(0, 1), whole.Pixel(0, newH - 1));
        EXPECT_EQ(corners.Pixel(1, 1), whole.Pixel(newW - 1, newH - 1));

        for (const int threads : {1, 3})
            for (const int bandRows : {1, 7, 64, newH + 5}) {
                if (threads > 1 && (bandRows == 1 || bandRows == 64))
                    continue;
                SCOPED_TRACE(::testing::Message() << threads << " workers, bands of " << bandRows);
                params.Threads = threads;
                Bitmap band(newW, bandRows, c.bits);
                int next = 0, differing = 0;
                std::vector<int> progress, expectedProgress;
                // The band keeps its full height even when it is the last one; rows tells how many
                // of its rows are filled, and those below hold nothing of the image.
                const auto sink = [&](Bitmap& b, int rows) {
                    EXPECT_EQ(b.Width(), newW);
                    EXPECT_EQ(b.Height(), bandRows);
                    for (int y = 0; y < rows; ++y)
                        differing += std::memcmp(b.Row(y), whole.Row(next + y), rowBytes) != 0;
                    next += rows;
                    // Progress is the index of the last row delivered, so it has to agree with
                    // what the sink has counted.
                    expectedProgress.push_back(next - 1);
                    return true;
                };
                ASSERT_EQ(RunResamplingInBands(source, band, newH, params, sink, [&](int p) { progress.push_back(p); },
                                               kNoCancel),
                          TResampleResult::Done);
                EXPECT_EQ(next, newH);
                EXPECT_EQ(differing, 0) << "rows";
                EXPECT_EQ(progress, expectedProgress);
            }
        params.Threads = 2;
        // 100 rows a band cut the image into nine bands, so a stop at the second or third comes
        // well before the end.
        Bitmap band(newW, 100, c.bits);
        int bands = 0;
        EXPECT_EQ(RunResamplingInBands(source, band, newH, params, [&](Bitmap&, int) { return ++bands < 3; }, {},
                                       kNoCancel),
                  TResampleResult::Failed);
        EXPECT_EQ(bands, 3) << "no band after the refused one";
        std::atomic<bool> cancel{false};
        bands = 0;
        EXPECT_EQ(RunResamplingInBands(source, band, newH, params,
                                       [&](Bitmap&, int) {
                                           cancel = ++bands == 2;
                                           return true;
                                       },
                                       {}, cancel),
                  TResampleResult::Cancelled);
        EXPECT_LE(bands, 3) << "at most the band made while the flag was being set";
    }
}

TEST(ResampleKernelTest, RowsTakeThePixelsOfThePerPixelArithmetic)
{
    const int srcW = 603, srcH = 405, newW = 611, newH = 397;
    const Mapping turn = [](double x, double y, double& sx, double& sy) {
        // The offset puts the first pixel of row 0 at column -4 and its last at 604.78, both off a
        // source 603 wide, so the rows begin and end in white.
        sx = -4 + 0.998 * x - 0.03 * y;
        sy = 6 + 0.03 * x + 0.998 * y;
    };
    for (int bits : {1, 8, 24, 32}) {
        const Bitmap source = Noise(srcW, srcH, bits);
        for (int method : {0, 2, 7, 3})
            for (bool invert : {false, true}) {
                // Inversion is tried with one bit only; the expected value below flips just the
                // lowest bit.
                if (invert && bits != 1)
                    continue;
                SCOPED_TRACE(std::to_string(bits) + " bits, method " + std::to_string(method) + (invert ? " inverted" : ""));
                TResampleParams params = Fitted(method, turn, newW, newH, false, 0.3);
                params.InvertSource = invert;
                Bitmap target(newW, newH, bits);
                ASSERT_EQ(RunResampling(source, target, params, {}, kNoCancel), TResampleResult::Done);
                const uint32_t white = bits == 1 ? 1u : target.ValueForColor(qRgb(255, 255, 255));
                int wrong = 0;
                for (int y = 0; y < newH; ++y)
                    for (int x = 0; x < newW; ++x) {
                        int c = 0, r = 0;
                        const uint32_t expected =
                            SourcePixelOf(params, srcW, srcH, x, y, c, r) ? source.Pixel(c, r) ^ (invert ? 1u : 0u) : white;
                        wrong += target.Pixel(x, y) != expected;
                    }
                EXPECT_EQ(wrong, 0);
            }
    }
}

TEST(ResampleKernelTest, CancelWithSeveralWorkersStopsTheProgressAndTheBands)
{
    const Bitmap source = PositionCoded(300, 3000);
    Bitmap target(300, 3000, 24); // all black: untouched rows stay 0
    const Mapping id = [](double x, double y, double& sx, double& sy) { sx = x, sy = y; };
    // 2999 / 30 gives bands of 99 rows, so the first two report rows 98 and 197.
    TResampleParams params = Fitted(2, id, 300, 3000, true);
    params.EnableFastC = false; // Hausbrandt weights for every pixel: slow bands
    params.Threads = 4;
    std::atomic<bool> cancel{false};
    // The first two bands run; every later one is held at the gate until the cancel flag is set.
    std::mutex mutex;
    std::condition_variable flagSet;
    SetResampleBandGate([&](size_t band) {
        if (band < 2)
            return;
        std::unique_lock lock(mutex);
        // The predicate is tested again under the lock, so a worker that arrives after the flag
        // was set passes at once and does not wait for a notification already gone.
        flagSet.wait(lock, [&] { return cancel.load(); });
    });
    std::vector<int> seen;
    const auto result = RunResampling(source, target, params,
                                      [&](int p) {
                                          seen.push_back(p);
                                          if (seen.size() == 2) {
                                              // The flag is set under the gate's mutex; otherwise
                                              // a worker between its test and its sleep could miss
                                              // the notification and wait for ever.
                                              std::lock_guard lock(mutex);
                                              cancel = true;
                                              flagSet.notify_all();
                                          }
                                      },
                                      cancel);
    // The gate refers to local variables and must be removed before they go out of scope.
    SetResampleBandGate({});
    EXPECT_EQ(result, TResampleResult::Cancelled);
    EXPECT_EQ(seen, (std::vector<int>{98, 197})); // no progress after the flag
    EXPECT_EQ(target.Pixel(5, 197), source.Pixel(5, 197)); // the bands reported are written
    EXPECT_EQ(target.Pixel(5, 2999), 0u);                  // the last band never started
}

// With several workers a band is taken in parts, so that none waits while another finishes the last band
// alone: an image of one band (no progress steps) is gated once for each part, all of band 0, and the parts
// make the image that one worker makes.
TEST(ResampleKernelTest, SeveralWorkersShareABand)
{
    const Bitmap source = PositionCoded(300, 100);
    const Mapping turn = [](double x, double y, double& sx, double& sy) { sx = 2 + 0.99 * x - 0.03 * y, sy = 1 + 0.03 * x + 0.99 * y; };
    TResampleParams params = Fitted(2, turn, 300, 100);
    Bitmap one(300, 100, 24), shared(300, 100, 24);
    // The image of one worker is made before the gate is set, so that only the parts of the shared
    // run are counted.
    params.Threads = 1;
    ASSERT_EQ(RunResampling(source, one, params, {}, kNoCancel), TResampleResult::Done);
    std::mutex mutex;
    std::vector<size_t> gated;
    SetResampleBandGate([&](size_t band) {
        // The gate is called by the workers themselves, so the vector needs the lock.
        std::lock_guard lock(mutex);
        gated.push_back(band);
    });
    params.Threads = 2;
    const TResampleResult result = RunResampling(source, shared, params, {}, kNoCancel);
    SetResampleBandGate({});
    ASSERT_EQ(result, TResampleResult::Done);
    EXPECT_GT(gated.size(), 1u) << "the band was taken whole";
    // An image of 100 rows is a single band, so each part has to report number 0.
    EXPECT_EQ(std::count(gated.begin(), gated.end(), size_t(0)), std::ptrdiff_t(gated.size()));
    int differing = 0;
    for (int y = 0; y < 100; ++y)
        differing += std::memcmp(one.Row(y), shared.Row(y), size_t(one.Pitch())) != 0;
    EXPECT_EQ(differing, 0) << "rows";
}

// A worker that cannot be started for want of memory fails the resampling (as any want of memory
// does), after the workers started have been joined.
TEST(ResampleKernelTest, AWorkerThatCannotStartFailsTheCallNotTheProgram)
{
    const Bitmap source = PositionCoded(300, 3000);
    Bitmap target(300, 3000, 24);
    const Mapping id = [](double x, double y, double& sx, double& sy) { sx = x, sy = y; };
    TResampleParams params = Fitted(2, id, 300, 3000, true);
    params.Threads = 4;
    int starts = 0;
    SetThreadStartFault([&] {
        if (++starts == 3)
            throw std::bad_alloc();
    });
    std::atomic<bool> cancel{false};
    EXPECT_EQ(RunResampling(source, target, params, {}, cancel), TResampleResult::Failed);
    SetThreadStartFault(nullptr);
    // Two workers start and the third start throws; a fourth must not be tried once one has
    // failed.
    EXPECT_EQ(starts, 3);
}

// The workers by default: one per CPU of the process's affinity mask, or as many as the environment asks.
TEST(ResampleKernelTest, ThePoolStartsAWorkerPerCpuTheProcessMayUse)
{
    if (os::UsableCpus() < 2)
        GTEST_SKIP() << "this process may use one CPU only";
    const auto workers = [](const char* asked) {
        return testsupport::RunOnCpus(2, [asked] {
            // A null argument stands for no request, and the variable is removed so that a value
            // inherited from the surroundings cannot decide the count.
            if (asked)
                ::setenv("SHEETSMITH_RESAMPLE_THREADS", asked, 1);
            else
                ::unsetenv("SHEETSMITH_RESAMPLE_THREADS");
            const Bitmap source = PositionCoded(300, 3000);
            Bitmap target(300, 3000, 24);
            const Mapping id = [](double x, double y, double& sx, double& sy) { sx = x, sy = y; };
            // Threads keeps its default here, which leaves the number of workers to the CPUs or
            // the environment.
            const TResampleParams params = Fitted(2, id, 300, 3000, true);
            int starts = 0;
            SetThreadStartFault([&] { ++starts; });
            const TResampleResult result = RunResampling(source, target, params, {}, kNoCancel);
            SetThreadStartFault(nullptr);
            // 100 marks a failed run, a number that none of the expected counts can be mistaken
            // for.
            return result == TResampleResult::Done ? starts : 100;
        });
    };
    EXPECT_EQ(workers(nullptr), 2);
    // The request outweighs the number of CPUs: three workers start although the process may use
    // two.
    EXPECT_EQ(workers("3"), 3);
    EXPECT_EQ(workers("1"), 0) << "one worker resamples on the calling thread";
}

} // namespace
