// The resampled raster against gdaltransform's GCP polynomials: a source whose pixels encode their own
// column and row, so every new pixel tells which source pixel it took.
#include "calibration/CalResample.h"

#include "calibration/tests/ResampleTestImages.h"
#include "calibration/tests/ToolRun.h"
#include "testdata/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace resampletest;

namespace {

constexpr int kSrcW = 400, kSrcH = 300, kNewW = 380, kNewH = 290;

// A scan turned by 4 degrees, slightly curved, with a few pixels of noise at the control points.
void CurvedScan(double x, double y, double& sx, double& sy)
{
    // The middle of the new raster, (190, 145), has u = v = 0 and falls on (200, 150), the middle
    // of the source.
    const double a = 4 * 3.141592653589793 / 180;
    const double u = (x - 190) / 190, v = (y - 145) / 145;
    sx = 200 + std::cos(a) * (x - 190) * 1.02 - std::sin(a) * (y - 145) + 3 * u * v + 2 * u * u * u;
    sy = 150 + std::sin(a) * (x - 190) + std::cos(a) * (y - 145) * 0.98 - 2.5 * v * v + 1.5 * u * u * v;
}

// Seven rows of eight positions give 56 samples. The text holds them in the order of the vector,
// so the tool's k-th answer belongs to samples[k].
QByteArray SampleLines(std::vector<std::pair<int, int>>& samples)
{
    QByteArray input;
    for (int y = 3; y < kNewH; y += 41)
        for (int x = 5; x < kNewW; x += 53) {
            samples.push_back({x, y});
            input += QByteArray::number(x) + ' ' + QByteArray::number(y) + '\n';
        }
    return input;
}

TEST(ResampleCrossCheckTest, SourcePixelsAgreeWithGdaltransform)
{
    SKIP_WITHOUT_TOOL("gdaltransform");
    int count = 0;
    const TFitPointArray points = GridPoints(CurvedScan, kNewW, kNewH, count, 2.0);
    QStringList gcps;
    for (int k = 1; k <= count; ++k) { // pixel/line: the source; georeferenced side: the new raster
        const TFitPoint& p = points[static_cast<size_t>(k)];
        // Seventeen significant digits bring a double through text unchanged, so both sides fit
        // the same control points.
        gcps << "-gcp" << QString::number(p.MapX, 'g', 17) << QString::number(p.MapY, 'g', 17)
             << QString::number(p.RasterX, 'g', 17) << QString::number(p.RasterY, 'g', 17);
    }
    std::vector<std::pair<int, int>> samples;
    const QByteArray input = SampleLines(samples);
    const Bitmap source = PositionCoded(kSrcW, kSrcH);

    // Each pair is a method and the polynomial order that corresponds to it: 2 is linear, 3
    // quadratic, 8 cubic.
    for (const auto& [method, order] : {std::pair{2, 1}, {3, 2}, {8, 3}}) {
        const std::vector<double> out =
            Numbers(RunTool("gdaltransform", QStringList{"-i", "-order", QString::number(order)} + gcps, input));
        // The tool prints x, y and z for each input line, hence the stride of 3 below.
        ASSERT_EQ(out.size(), 3 * samples.size());
        for (bool hausbrandt : {false, true}) {
            SCOPED_TRACE(testing::Message() << "method " << method << (hausbrandt ? " with" : " without")
                                            << " Hausbrandt");
            TResampleParams params;
            params.UseHausbrandt = hausbrandt;
            // Keeps the run off the block path, so that each pixel's own position is compared.
            params.EnableFastC = false;
            ASSERT_TRUE(FitNewToSource(method, 1.0, points, count, params));
            Bitmap target(kNewW, kNewH, 24);
            ASSERT_EQ(RunResampling(source, target, params, {}, std::atomic<bool>{false}), TResampleResult::Done);
            int compared = 0;
            for (size_t k = 0; k < samples.size(); ++k) {
                const auto [x, y] = samples[k];
                double sx = out[3 * k], sy = out[3 * k + 1];
                // The tool knows the polynomial only, so the correction at the new pixel is added
                // to its answer here.
                if (hausbrandt) {
                    double vx, vy;
                    HausbrandtCorrection(params.FitPointCount, params.FitPoints, x, y, vx, vy);
                    sx += vx;
                    sy += vy;
                }
                int c, r;
                DecodePosition(target, kSrcW, x, y, c, r);
                if (sx < 0.5 || sy < 0.5 || sx > kSrcW - 1.5 || sy > kSrcH - 1.5) {
                    continue; // too near the source's edge to tell
                }
                ++compared;
                // Taking the nearest pixel is off by at most half a pixel; the 1e-4 allows for the
                // two fits being computed separately.
                EXPECT_LE(std::fabs(c - sx), 0.5 + 1e-4) << x << "," << y;
                EXPECT_LE(std::fabs(r - sy), 0.5 + 1e-4) << x << "," << y;
            }
            // Guards against a mapping that sends so many of the 56 samples off the source that
            // hardly a comparison is left.
            EXPECT_GT(compared, 40);
        }
    }
}

} // namespace
