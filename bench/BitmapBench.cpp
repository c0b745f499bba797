// The bitmap routines on a 20000 x 14000 1-bit scan and an 8000 x 6000 RGB scan, each beside memset and
// memcpy of the same bytes; the stretch copy of a 4000 x 3000 RGB image to 8 bits beside a same-depth
// copy; and the 1-bit resampling kernel in nanoseconds per output pixel.
#include "calibration/CalNewRaster.h"
#include "core/Bitmap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Size {
    int width, height, bits;
};
const Size kMono{20000, 14000, 1}, kRgb{8000, 6000, 24};

Bitmap Scan(const Size& s)
{
    Bitmap b(s.width, s.height, s.bits);
    for (int y = 0; y < s.height; ++y) {
        uint8_t* row = b.Row(y);
        for (int i = 0; i < b.Pitch(); ++i)
            row[i] = static_cast<uint8_t>((i * 37 + y / 9) ^ (y % 200 < 3 ? 0xFF : 0x11));
    }
    return b;
}

Bitmap& Shared(const Size& s)
{
    static Bitmap mono = Scan(kMono), rgb = Scan(kRgb);
    return s.bits == 1 ? mono : rgb;
}

size_t Bytes(const Bitmap& b) { return static_cast<size_t>(b.Pitch()) * static_cast<size_t>(b.Height()); }

void Report(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

const Size& SizeOf(const benchmark::State& state) { return state.range(0) == 1 ? kMono : kRgb; }

void Memset(benchmark::State& state)
{
    Bitmap& b = Shared(SizeOf(state));
    for (auto _ : state) {
        std::memset(b.Row(b.Height() - 1), 0x5A, Bytes(b));
        benchmark::ClobberMemory();
    }
    Report(state, Bytes(b));
}

void Memcpy(benchmark::State& state)
{
    Bitmap& b = Shared(SizeOf(state));
    std::vector<uint8_t> other(Bytes(b), 1);
    for (auto _ : state) {
        std::memcpy(other.data(), b.Row(b.Height() - 1), Bytes(b));
        benchmark::ClobberMemory();
    }
    Report(state, Bytes(b));
}

// The floor of routines that make a new image: memory of the same size taken fresh and written.
void MemcpyFresh(benchmark::State& state)
{
    Bitmap& b = Shared(SizeOf(state));
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> other(new uint8_t[Bytes(b)]);
        std::memcpy(other.get(), b.Row(b.Height() - 1), Bytes(b));
        benchmark::DoNotOptimize(other.get());
    }
    Report(state, Bytes(b));
}

// The same floor as a bitmap takes its own memory: fresh pages.
void MemcpyFreshBitmap(benchmark::State& state)
{
    Bitmap& b = Shared(SizeOf(state));
    for (auto _ : state) {
        Bitmap other(b.Width(), b.Height(), b.Bits());
        std::memcpy(other.Row(other.Height() - 1), b.Row(b.Height() - 1), Bytes(b));
        benchmark::DoNotOptimize(other.Row(0));
    }
    Report(state, Bytes(b));
}

void Invert(benchmark::State& state)
{
    Bitmap& b = Shared(SizeOf(state));
    for (auto _ : state)
        b.InvertRect(QRect(0, 0, b.Width(), b.Height()));
    Report(state, Bytes(b));
}

void FillRectangle(benchmark::State& state)
{
    Bitmap& b = Shared(SizeOf(state));
    // Starting and ending inside a byte.
    const QRect r(3, 1, b.Width() - 6, b.Height() - 2);
    for (auto _ : state)
        b.FillRect(r, 1);
    Report(state, Bytes(b));
}

void FillPolygon(benchmark::State& state)
{
    Bitmap& b = Shared(SizeOf(state));
    const double w = b.Width(), h = b.Height();
    const std::vector<QPointF> octagon = {{0.3 * w, 0.1}, {0.7 * w, 0.2}, {w - 0.4, 0.3 * h}, {w - 0.1, 0.7 * h},
                                          {0.7 * w, h - 0.3}, {0.3 * w, h - 0.1}, {0.2, 0.7 * h}, {0.1, 0.3 * h}};
    for (auto _ : state)
        b.FillPolygon(octagon, 0);
    Report(state, Bytes(b));
}

void StretchToAQuarter(benchmark::State& state)
{
    const Bitmap& b = Shared(SizeOf(state));
    Bitmap quarter(b.Width() / 2, b.Height() / 2, b.Bits());
    // Written once before, as memcpy's target is: the first touch of fresh pages is not the stretch's.
    quarter.FillRect(QRect(0, 0, quarter.Width(), quarter.Height()), 0);
    for (auto _ : state)
        quarter.StretchCopy(b, QRect(0, 0, b.Width(), b.Height()), QRect(0, 0, quarter.Width(), quarter.Height()));
    Report(state, Bytes(quarter));
}

void ToQImage(benchmark::State& state)
{
    const Bitmap& b = Shared(SizeOf(state));
    for (auto _ : state) {
        QImage img = b.ToQImage();
        benchmark::DoNotOptimize(img.constBits());
    }
    Report(state, Bytes(b));
}

void FromQImage(benchmark::State& state)
{
    const QImage img = Shared(SizeOf(state)).ToQImage();
    for (auto _ : state) {
        Bitmap b = Bitmap::FromQImage(img);
        benchmark::DoNotOptimize(b.Row(0));
    }
    Report(state, Bytes(Shared(SizeOf(state))));
}

// range(0): target bits (8: through the palette; 24: the same depth).
void StretchCopyRgb4000(benchmark::State& state)
{
    static const Bitmap photo = [] {
        Bitmap p(4000, 3000, 24);
        for (int y = 0; y < 3000; ++y)
            for (int x = 0; x < 4000; ++x)
                p.SetPixel(x, y, static_cast<uint32_t>((x / 16) << 16 | (y / 12) << 8 | ((x ^ y) & 0xF0)));
        return p;
    }();
    Bitmap target(4000, 3000, static_cast<int>(state.range(0)));
    for (auto _ : state)
        target.StretchCopy(photo, QRect(0, 0, 4000, 3000), QRect(0, 0, 4000, 3000));
    Report(state, Bytes(photo));
}

// range(0): workers. The new raster of a scan turned by 1.5 degrees, the source's size.
void Kernel1Bit(benchmark::State& state)
{
    const Bitmap& source = Shared(kMono);
    Bitmap target(kMono.width, kMono.height, 1);
    const double a = 1.5 * 3.141592653589793 / 180, cx = kMono.width / 2.0, cy = kMono.height / 2.0;
    TFitPointArray points{};
    int count = 0;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            const double x = kMono.width * (0.1 + 0.27 * i), y = kMono.height * (0.1 + 0.4 * k);
            points[static_cast<size_t>(++count)] =
                TFitPoint{x, y, cx + std::cos(a) * (x - cx) - std::sin(a) * (y - cy),
                          cy + std::sin(a) * (x - cx) + std::cos(a) * (y - cy), 0, 0};
        }
    TResampleParams params;
    FitNewToSource(2, 1.0, points, count, params);
    params.Threads = static_cast<int>(state.range(0));
    const std::atomic<bool> cancel{false};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        RunResampling(source, target, params, {}, cancel);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ns/px"] = seconds * 1e9 / (static_cast<double>(state.iterations()) * kMono.width * kMono.height);
}

// The CPU column counts every thread of the process: routines run their bands side by side.
#define BITMAP_BENCH(f) BENCHMARK(f)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime()
BITMAP_BENCH(Memset);
BITMAP_BENCH(Memcpy);
BITMAP_BENCH(MemcpyFresh);
BITMAP_BENCH(MemcpyFreshBitmap);
BITMAP_BENCH(Invert);
BITMAP_BENCH(FillRectangle);
BITMAP_BENCH(FillPolygon);
BITMAP_BENCH(StretchToAQuarter);
BITMAP_BENCH(ToQImage);
BITMAP_BENCH(FromQImage);
BENCHMARK(StretchCopyRgb4000)->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Kernel1Bit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
