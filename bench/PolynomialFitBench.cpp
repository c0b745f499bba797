// Fitting and applying the third-degree polynomial on 1000 control points.
#include "calibration/VtTransformations.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Fills the array from index 1, leaving slot 0 zeroed, as the loops here count points from 1 to
// MaxFitPoints. The remainders scatter the points over a raster of about 5000 x 3500: k = 1 gives
// x = 37.25 and y = 53.5.
TFitPointArray ThousandPoints()
{
    TFitPointArray points{};
    for (int k = 1; k <= MaxFitPoints; ++k) {
        const double x = (k * 37) % 5000 + 0.25 * (k % 7);
        const double y = (k * 53) % 3500 + 0.5 * (k % 5);
        // Brings x, and below it y, to roughly -1 to 1, so the curved terms stay within about a
        // unit.
        const double u = (x - 2500) / 2500;
        const double v = (y - 1750) / 1750;
        // A turn with scale 0.5, small quadratic and cubic bends, and a ripple of at most 0.01
        // that a cubic cannot follow exactly.
        points[k] = {x, y, 5512345.25 - 0.5 * y + 0.004 * x + 0.8 * u * v + 0.3 * u * u * u + 0.01 * std::sin(k),
                     6543210.75 + 0.5 * x + 0.003 * y - 0.6 * v * v + 0.01 * std::cos(k), 0, 0};
    }
    return points;
}

void BM_FitBicubic1000(benchmark::State& state)
{
    TFitPointArray points = ThousandPoints();
    double xc, yc, Xc, Yc, mx, my, mt;
    TCoefArray cx{}, cy{};
    int ok = 0;
    for (auto _ : state) {
        FitPolynomial(8, MaxFitPoints, points, xc, yc, Xc, Yc, cx, cy, mx, my, mt, ok);
        benchmark::DoNotOptimize(mt);
    }
    // Looked at once after the loop, so it reflects the last fit.
    if (ok != 1)
        state.SkipWithError("fit refused");
}
BENCHMARK(BM_FitBicubic1000)->Unit(benchmark::kMillisecond);

// Fits once before the timed loop; the coefficients and centres then serve every pass, with the
// same first argument 8 in both calls.
void BM_ApplyBicubic1000(benchmark::State& state)
{
    TFitPointArray points = ThousandPoints();
    double xc, yc, Xc, Yc, mx, my, mt;
    TCoefArray cx{}, cy{};
    int ok = 0;
    FitPolynomial(8, MaxFitPoints, points, xc, yc, Xc, Yc, cx, cy, mx, my, mt, ok);
    for (auto _ : state) {
        double sum = 0;
        for (int k = 1; k <= MaxFitPoints; ++k) {
            double X, Y;
            ApplyPolynomial(8, xc, yc, Xc, Yc, cx, cy, points[k].RasterX, points[k].RasterY, X, Y);
            // Summing uses both results, so the compiler cannot drop the calls.
            sum += X + Y;
        }
        benchmark::DoNotOptimize(sum);
    }
    // The time shown is for a whole pass; this adds the rate in points.
    state.SetItemsProcessed(state.iterations() * MaxFitPoints);
}
BENCHMARK(BM_ApplyBicubic1000)->Unit(benchmark::kMicrosecond);

} // namespace
