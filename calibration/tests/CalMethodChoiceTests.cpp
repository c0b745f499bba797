/*
 * Checks how a calibration method is picked from point count, angle and raster rotation, how a
 * method falls back to a simpler one, how pixel sizes snap, and when corner images count as
 * plausible. The first three tests compare plain inputs with expected results. The last builds
 * Helmert and polynomial fits by hand, sends them through CornerImages and passes the result to
 * PlausibleCorners.
 */
#include "calibration/CalMethodChoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

constexpr double Deg = 3.141592653589793 / 180;

TEST(CalMethodChoice, ByNumberOfPoints)
{
    struct Case {
        const char* name;
        int count;
        double angle;    // project-to-raster Helmert angle, degrees
        double rotation; // source raster, radians
        int method;
        // Empty means the choice leaves Hausbrandt undecided. That is not the same as false, since
        // an optional holding false does not equal nullopt.
        std::optional<bool> hausbrandt;
    };
    // The two-point rows turn on angle + 90 - rotation, in degrees: -60 + 90 - 30 = 0 keeps move
    // and scale, while -90 + 90 - 30 = -30 needs Helmert. The tolerance lies between 0.07 and 0.09
    // degrees.
    const Case cases[] = {
        {"one point: shift", 1, 0, 0, cmOnlyMove, std::nullopt},
        {"two points along a north-up raster", 2, -90, 0, cmOnlyMoveScale, std::nullopt},
        {"two points 0.07 degrees off", 2, -90 + 0.07, 0, cmOnlyMoveScale, std::nullopt},
        {"two points 0.09 degrees off", 2, -90 + 0.09, 0, cmHelmert, false},
        {"two points along a raster rotated 30 degrees", 2, -60, 30 * Deg, cmOnlyMoveScale, std::nullopt},
        {"two points against a raster rotated 30 degrees", 2, -90, 30 * Deg, cmHelmert, false},
        {"three points", 3, -90, 0, cmHelmert, false},
        {"four points", 4, 0, 0, cmGeneralAffine, false},
        {"five points", 5, 0, 0, cmGeneralAffine, false},
        {"six points", 6, 0, 0, cmGeneralAffine, true},
        {"fifteen points", 15, 0, 0, cmGeneralAffine, true},
        {"sixteen points", 16, 0, 0, cmBisquared, true},
        {"a thousand points", 1000, 0, 0, cmBisquared, true},
    };
    for (const Case& c : cases) {
        const TMethodChoice choice = ChooseCalMethod(c.count, c.angle, c.rotation);
        EXPECT_EQ(choice.Method, c.method) << c.name;
        EXPECT_EQ(choice.Hausbrandt, c.hausbrandt) << c.name;
    }
}

TEST(CalMethodChoice, FallbackEndsAtOrthogonalAffine)
{
    EXPECT_EQ(FallbackCalMethod(cmBicubic), cmBilinear);
    EXPECT_EQ(FallbackCalMethod(cmBilinear), cmBisquared);
    EXPECT_EQ(FallbackCalMethod(cmBisquared), cmGeneralAffine);
    EXPECT_EQ(FallbackCalMethod(cmGeneralAffine), cmOrthogonalAffine);
    // The last method maps to itself, so a loop that follows the fallbacks has to stop once the
    // method no longer changes.
    EXPECT_EQ(FallbackCalMethod(cmOrthogonalAffine), cmOrthogonalAffine);
}

TEST(CalMethodChoice, PixelSizeSnapsToWholeDotsPerInch)
{
    struct Case {
        double size, snapped;
    };
    // The candidate is 2.54 / N with N the rounded 2.54 / size: 0.25 gives 10.16, so N = 10 and
    // 0.254. A candidate too far off leaves the size as it was.
    const Case cases[] = {
        {0.254, 0.254},     // 10 dots per 2.54
        {0.25, 0.254},      // 1.6 % off
        {0.5, 0.508},       // 1.6 % off
        {0.3, 0.3},         // nearest 2.54 / 8 = 0.3175 is 5.8 % off
        {2.54 / 3.02, 2.54 / 3}, // 0.7 % off
        {3.0, 3.0},         // N would be 1: 2.54 is 15 % off
        {10.0, 10.0},       // N = 0: no candidate
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SnapPixelSize(c.size), c.snapped) << c.size;
}

THelmertFit Similarity(double scale, double angleDeg)
{
    THelmertFit h;
    h.a = scale * std::sin(angleDeg * Deg);
    h.b = scale * std::cos(angleDeg * Deg);
    h.Ok = true;
    return h;
}

TEST(CalMethodChoice, CornerImagesAndPlausibility)
{
    const THelmertFit helmert = Similarity(2, 90);
    TCornerImages c = CornerImages(100, 50, 1, helmert, nullptr);
    // C3 = (100, 50) turned by 90 degrees and doubled: (-100, 200).
    EXPECT_NEAR(c.HX[2], -100, 1e-9);
    EXPECT_NEAR(c.HY[2], 200, 1e-9);
    EXPECT_NEAR(c.MinX, -100, 1e-9);
    EXPECT_NEAR(c.MaxY, 200, 1e-9);
    // Without a polynomial the P images equal the Helmert ones.
    EXPECT_EQ(c.PX, c.HX);
    EXPECT_TRUE(PlausibleCorners(c));

    // An affine polynomial stretching the raster's Y axis: the side ratio changes by its factor.
    auto stretched = [&](double factor, double shift) {
        TPolynomialFit p;
        p.Kind = cmGeneralAffine;
        p.Xc = shift;
        p.CoefX[1] = helmert.b;
        p.CoefX[2] = -helmert.a * factor;
        p.CoefY[1] = helmert.a;
        p.CoefY[2] = helmert.b * factor;
        p.Ok = true;
        return CornerImages(100, 50, 1, helmert, &p);
    };
    EXPECT_TRUE(PlausibleCorners(stretched(1.19, 0)));
    EXPECT_FALSE(PlausibleCorners(stretched(1.21, 0)));
    EXPECT_FALSE(PlausibleCorners(stretched(0.79, 0)));
    // The first corner moved by a fifth of the diagonal (2 * 111.8).
    EXPECT_TRUE(PlausibleCorners(stretched(1, 44)));
    // The diagonal is 223.6 and a fifth of it 44.7, so a shift of 44 passes and 45 does not.
    EXPECT_FALSE(PlausibleCorners(stretched(1, 45)));
    // A collapsed polynomial is never plausible.
    EXPECT_FALSE(PlausibleCorners(stretched(0, 0)));
}

} // namespace
