/*
 * Tests the plane transformations fitted to control points: Helmert, the polynomial kinds, the
 * axis stretch factor, the Hausbrandt correction, and the table of method names and minimum
 * points. A PointSet supplies the points, a fit writes its parameters into a result struct and the
 * residuals back into the set, and the apply functions then use those parameters. Result structs
 * start from marker values, so a test can tell an output that was written from one left alone.
 * Most expected values come from small sets that can be worked by hand.
 */
#include "calibration/KalProgress.h"
#include "calibration/VtTransformations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A fit-point set from (x, y) -> (X, Y) rows, filled from index 1.
struct PointSet {
    explicit PointSet(const std::vector<std::array<double, 4>>& rows)
    {
        // The fits read points 1 to count, so row k - 1 goes to index k and index 0 stays zero.
        // The last two members, the residuals, start at 0.
        count = static_cast<int>(rows.size());
        for (int k = 1; k <= count; ++k)
            points[k] = {rows[k - 1][0], rows[k - 1][1], rows[k - 1][2], rows[k - 1][3], 0, 0};
    }
    int count = 0;
    TFitPointArray points{};
};

// An RMS cannot be negative and Ok is set to 0 or 1 by a fit, so -1 and -7 show values that were
// not written.
struct HelmertResult {
    double xc = 0, yc = 0, Xc = 0, Yc = 0, a = 0, b = 0, Angle = 0, Scale = 0, mx = -1, my = -1, mt = -1;
    int Ok = -7;
};

HelmertResult Helmert(PointSet& set)
{
    HelmertResult h;
    FitHelmert(set.count, set.points, h.xc, h.yc, h.Xc, h.Yc, h.a, h.b, h.Angle, h.Scale, h.mx, h.my, h.mt, h.Ok);
    return h;
}

// The centroids also start at -1 here, while the coefficients start at 0. That matters when a
// refused fit is checked for leaving everything as it was.
struct PolynomialResult {
    double xc = -1, yc = -1, Xc = -1, Yc = -1, mx = -1, my = -1, mt = -1;
    TCoefArray CoefX{}, CoefY{};
    int Ok = -7;
    void Apply(int kind, double x, double y, double& X, double& Y) const
    {
        ApplyPolynomial(kind, xc, yc, Xc, Yc, CoefX, CoefY, x, y, X, Y);
    }
};

PolynomialResult Polynomial(int kind, PointSet& set)
{
    PolynomialResult p;
    FitPolynomial(kind, set.count, set.points, p.xc, p.yc, p.Xc, p.Yc, p.CoefX, p.CoefY, p.mx, p.my, p.mt, p.Ok);
    return p;
}

// Ten scattered source points and an exact third-degree image of them.
std::vector<std::array<double, 4>> CubicRows(int n)
{
    std::vector<std::array<double, 4>> rows;
    for (int k = 0; k < n; ++k) {
        // The remainders scatter the points without randomness: 7k mod 11 runs 0, 7, 3, 10. The
        // small terms in k keep points apart when a remainder recurs. For k = 1 the point is (262,
        // 143).
        const double x = 37.0 * ((k * 7) % 11) + 3.0 * k;
        const double y = 29.0 * ((k * 5) % 13) - 2.0 * k;
        rows.push_back({x, y, 1000 + 2 * x - y + 1e-3 * x * y + 2e-6 * x * x * x,
                        -500 + x + 3 * y - 2e-4 * y * y + 1e-6 * x * y * y});
    }
    return rows;
}

} // namespace

TEST(HelmertTest, WorkedExamples)
{
    // A unit step along x moves the target by (b, a), so Scale is the length of (a, b) and Angle
    // its direction in degrees. The half turn, a = 0 and b = -1, must give 180 and not -180.
    struct Case { const char* name; std::vector<std::array<double, 4>> rows; double a, b, Angle, Scale; };
    const Case cases[] = {
        {"shift and scale", {{0, 0, 100, 200}, {1, 0, 102, 200}}, 0, 2, 0, 2},
        {"quarter turn", {{0, 0, 0, 0}, {1, 0, 0, 1}}, 1, 0, 90, 1},
        {"half turn", {{0, 0, 0, 0}, {1, 0, -1, 0}}, 0, -1, 180, 1},
    };
    for (const Case& c : cases) {
        PointSet set(c.rows);
        const HelmertResult h = Helmert(set);
        ASSERT_EQ(h.Ok, 1) << c.name;
        EXPECT_NEAR(h.a, c.a, 1e-15) << c.name;
        EXPECT_NEAR(h.b, c.b, 1e-15) << c.name;
        EXPECT_NEAR(h.Angle, c.Angle, 1e-12) << c.name;
        EXPECT_NEAR(h.Scale, c.Scale, 1e-15) << c.name;
        // Two points give four equations for four parameters, so nothing is left over.
        EXPECT_EQ(h.mt, 0) << c.name;
        for (int k = 1; k <= set.count; ++k) {
            EXPECT_NEAR(set.points[k].ResidualX, 0, 1e-12) << c.name;
            EXPECT_NEAR(set.points[k].ResidualY, 0, 1e-12) << c.name;
        }
    }
}

TEST(HelmertTest, RefusedSetsWriteNothing)
{
    // A scale needs sources with some spread, and coinciding ones have a zero sum of squares. In
    // the last case the coordinates are finite, but squaring 1e308 overflows to infinity.
    struct Case { const char* name; std::vector<std::array<double, 4>> rows; };
    const Case cases[] = {
        {"one point", {{1, 2, 3, 4}}},
        {"no points", {}},
        {"coinciding sources", {{5, 5, 0, 0}, {5, 5, 10, 10}, {5, 5, 3, 1}}},
        {"sources not finite", {{1e308, 0, 0, 0}, {-1e308, 0, 1, 1}}},
    };
    for (const Case& c : cases) {
        PointSet set(c.rows);
        // The marker shows that a refusal leaves the residuals untouched too, even for the empty
        // set, where slot 1 lies beyond count.
        set.points[1].ResidualX = 42;
        const HelmertResult h = Helmert(set);
        EXPECT_EQ(h.Ok, 0) << c.name;
        EXPECT_EQ(h.xc, 0) << c.name;
        EXPECT_EQ(h.a, 0) << c.name;
        EXPECT_EQ(h.mt, -1) << c.name;
        EXPECT_EQ(set.points[1].ResidualX, 42) << c.name;
    }
}

TEST(HelmertTest, ResidualsAndRmsOfAnOverdeterminedSet)
{
    // Worked by hand: the centroids are (5, 5) and (5.05, 4.95), a = 0.01 and b = 1. The X
    // residuals are -0.1, 0.1, 0, 0 and the Y residuals 0.1, 0, -0.1, 0, so mx = my = 0.0707 and
    // mt = 0.1.
    PointSet set({{0, 0, 0, 0}, {10, 0, 10.2, 0}, {0, 10, 0, 9.8}, {10, 10, 10, 10}});
    const HelmertResult h = Helmert(set);
    ASSERT_EQ(h.Ok, 1);
    double sx = 0, sy = 0;
    for (int k = 1; k <= set.count; ++k) {
        double X, Y;
        ApplyHelmert(h.xc, h.yc, h.Xc, h.Yc, h.a, h.b, set.points[k].RasterX, set.points[k].RasterY, X, Y);
        EXPECT_DOUBLE_EQ(set.points[k].ResidualX, set.points[k].MapX - X);
        sx += set.points[k].ResidualX;
        sy += set.points[k].ResidualY * set.points[k].ResidualY;
    }
    EXPECT_NEAR(sx, 0, 1e-12); // residuals of a fit through the centroid balance out
    // The RMS divides by the number of points, 4, and not by the surplus of equations over
    // parameters.
    EXPECT_DOUBLE_EQ(h.my, std::sqrt(sy / 4));
    EXPECT_DOUBLE_EQ(h.mt * h.mt, h.mx * h.mx + h.my * h.my);
}

TEST(PolynomialTest, ExactRelationsGiveZeroResiduals)
{
    struct Case { int kind; int count; };
    // kinds with as many points as terms, and with more points than terms of an exact cubic
    const Case cases[] = {{2, 3}, {7, 4}, {3, 6}, {8, 10}, {8, 14}};
    for (const Case& c : cases) {
        std::vector<std::array<double, 4>> rows = CubicRows(c.count);
        if (c.kind != 8) // an exact affine image for the lower kinds with surplus-free sets
            for (auto& r : rows) {
                r[2] = 1000 + 2 * r[0] - r[1];
                r[3] = -500 + r[0] + 3 * r[1];
            }
        PointSet set(rows);
        const PolynomialResult p = Polynomial(c.kind, set);
        ASSERT_EQ(p.Ok, 1) << "kind " << c.kind;
        EXPECT_LT(p.mt, 1e-7) << "kind " << c.kind;
        EXPECT_EQ(p.CoefX[0], 0);
        EXPECT_EQ(p.CoefX[10], 0);
        // The term count includes the constant, which is carried by the centroid pair. Kind 2 has
        // 3 terms but uses only coefficients 1 and 2, so zeros are expected from index 3 on.
        for (int k = PolynomialTermCount(c.kind); k <= 10; ++k)
            EXPECT_EQ(p.CoefY[k], 0) << "kind " << c.kind << " term " << k;
    }
}

TEST(PolynomialTest, AffineCoefficientsAndCentroids)
{
    // The targets follow X = 10 + 2x - 1.5y and Y = 20 + x + 3y exactly; (4, 2) gives (15, 30).
    PointSet set({{0, 0, 10, 20}, {4, 0, 18, 24}, {0, 2, 7, 26}, {4, 2, 15, 30}});
    const PolynomialResult p = Polynomial(2, set);
    ASSERT_EQ(p.Ok, 1);
    EXPECT_DOUBLE_EQ(p.xc, 2);
    EXPECT_DOUBLE_EQ(p.yc, 1);
    EXPECT_NEAR(p.Xc, 12.5, 1e-12); // the image of the source centroid
    EXPECT_NEAR(p.Yc, 25, 1e-12);
    EXPECT_NEAR(p.CoefX[1], 2, 1e-12);
    EXPECT_NEAR(p.CoefX[2], -1.5, 1e-12);
    EXPECT_NEAR(p.CoefY[1], 1, 1e-12);
    EXPECT_NEAR(p.CoefY[2], 3, 1e-12);
    double X, Y;
    // Coefficients act on offsets from the centroid (2, 1). For (1, 1) these are -1 and 0, so X =
    // 12.5 - 2 and Y = 25 - 1.
    p.Apply(2, 1, 1, X, Y);
    EXPECT_NEAR(X, 10.5, 1e-12);
    EXPECT_NEAR(Y, 24, 1e-12);
}

TEST(PolynomialTest, RefusalsLeaveTheResultsAlone)
{
    struct Case { const char* name; int kind; std::vector<std::array<double, 4>> rows; int Ok; };
    // An unknown kind leaves even Ok alone, hence -7; the others set it to 0. Enough points do not
    // suffice: the clustered set has six but only three distinct positions. The inexact line y =
    // 3x may leave a tiny nonzero determinant through rounding, so testing for exactly zero would
    // not be enough.
    const Case cases[] = {
        {"five points for six terms", 3, CubicRows(5), 0},
        {"unknown kind", 5, CubicRows(12), -7},
        {"collinear sources", 2, {{0, 0, 1, 1}, {1, 2, 2, 2}, {2, 4, 3, 5}, {3, 6, 1, 0}}, 0},
        {"inexact collinear sources", 2, {{0.1, 0.3, 1, 1}, {0.7, 2.1, 2, 2}, {1.3, 3.9, 3, 5}}, 0},
        {"clustered sources", 3, {{0, 0, 1, 1}, {0, 0, 2, 2}, {0, 0, 3, 5}, {1, 0, 1, 0}, {1, 0, 4, 4}, {0, 1, 5, 5}},
         0},
        {"bilinear on a line of points", 7, {{0, 0, 1, 1}, {1, 0, 2, 2}, {2, 0, 3, 5}, {3, 0, 1, 0}}, 0},
    };
    for (const Case& c : cases) {
        PointSet set(c.rows);
        set.points[1].ResidualY = 42;
        const PolynomialResult p = Polynomial(c.kind, set);
        EXPECT_EQ(p.Ok, c.Ok) << c.name;
        EXPECT_EQ(p.xc, -1) << c.name;
        EXPECT_EQ(p.Xc, -1) << c.name;
        EXPECT_EQ(p.mt, -1) << c.name;
        EXPECT_EQ(p.CoefX[1], 0) << c.name;
        EXPECT_EQ(set.points[1].ResidualY, 42) << c.name;
    }
}

TEST(PolynomialTest, ApplicationByKind)
{
    TCoefArray cx{}, cy{};
    for (int k = 1; k <= 9; ++k) {
        cx[k] = k;
        cy[k] = -k;
    }
    // dx = 2, dy = 3 about the centroid (1, 1); target centroid (100, 200)
    struct Case { int kind; double X; };
    // Coefficients 1 to 9 multiply dx, dy, dx*dy, dx², dy², dx³, dx²*dy, dx*dy² and dy³ in that
    // order, and each kind uses a leading part of the list. Kind 3 gives 100 + 8 + 18 + 16 + 45 =
    // 187. As cy is the negative of cx, Y is 200 - 87 = 113.
    const Case cases[] = {
        {2, 100 + 1 * 2 + 2 * 3},
        {7, 100 + 8 + 3 * 6},
        {3, 100 + 8 + 18 + 4 * 4 + 5 * 9},
        {8, 100 + 8 + 18 + 16 + 45 + 6 * 8 + 7 * 12 + 8 * 18 + 9 * 27},
    };
    for (const Case& c : cases) {
        double X, Y;
        ApplyPolynomial(c.kind, 1, 1, 100, 200, cx, cy, 3, 4, X, Y);
        EXPECT_DOUBLE_EQ(X, c.X) << "kind " << c.kind;
        EXPECT_DOUBLE_EQ(Y, 200 - (c.X - 100)) << "kind " << c.kind;
    }
}

TEST(PolynomialTest, CountBeyondTheSetIsRefused)
{
    // With indexes starting at 1, five points need six elements, so a count of 5 must be refused
    // rather than read past the end.
    std::vector<TFitPoint> small(5);
    PolynomialResult p;
    FitPolynomial(2, 5, small, p.xc, p.yc, p.Xc, p.Yc, p.CoefX, p.CoefY, p.mx, p.my, p.mt, p.Ok);
    EXPECT_EQ(p.Ok, 0);
    HelmertResult h;
    FitHelmert(MaxFitPoints + 1, small, h.xc, h.yc, h.Xc, h.Yc, h.a, h.b, h.Angle, h.Scale, h.mx, h.my, h.mt, h.Ok);
    EXPECT_EQ(h.Ok, 0);
}

TEST(OrthogonalAffineTest, AnisotropyOfAStretchedSet)
{
    // a project-to-raster set whose targets stretch the first axis by 2 and keep the second
    PointSet set({{0, 0, 0, 0}, {10, 0, 20, 0}, {0, 10, 0, 10}, {10, 10, 20, 10}, {5, 3, 10, 3}});
    const HelmertResult h = Helmert(set);
    ASSERT_EQ(h.Ok, 1);
    double factor = 0, rx = 0, ry = 0;
    ASSERT_TRUE(AnisotropyFactor(set.count, set.points, h.xc, h.yc, h.Xc, h.Yc, h.a, h.b, factor, rx, ry));
    // The ratios are relative to the Helmert scale, about 1.492 here: rx is about 1.340 and ry
    // 0.670. Multiplying by the scale restores the stretches 2 and 1, and factor is ry / rx = 0.5.
    EXPECT_NEAR(rx * h.Scale, 2, 1e-12);
    EXPECT_NEAR(ry * h.Scale, 1, 1e-12);
    EXPECT_NEAR(factor, 0.5, 1e-12);

    // the reverse set, with the first source coordinate stretched by the factor, is a similarity
    PointSet reverse({});
    reverse.count = set.count;
    for (int k = 1; k <= set.count; ++k)
        reverse.points[k] = {set.points[k].MapX * factor, set.points[k].MapY, set.points[k].RasterX,
                             set.points[k].RasterY, 0, 0};
    EXPECT_LT(Helmert(reverse).mt, 1e-12);

    // All first source coordinates are equal, so the stretch along that axis cannot be determined,
    // although the spread along the second is enough for Helmert.
    PointSet vertical({{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 2, 0, 2}});
    const HelmertResult hv = Helmert(vertical);
    ASSERT_EQ(hv.Ok, 1);
    EXPECT_FALSE(AnisotropyFactor(vertical.count, vertical.points, hv.xc, hv.yc, hv.Xc, hv.Yc, hv.a, hv.b, factor,
                                  rx, ry));
}

TEST(HausbrandtTest, RestoresControlPointsAndTendsToTheMean)
{
    PointSet set({{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}});
    set.points[1].ResidualX = 0.5;
    set.points[2].ResidualX = -0.25;
    set.points[3].ResidualY = 0.75;
    for (int k = 1; k <= 3; ++k) {
        double vx, vy;
        // At a control point the distance to it is zero, where a weight by inverse distance would
        // divide by zero, yet its own residual must come back.
        HausbrandtCorrection(3, set.points, set.points[k].RasterX, set.points[k].RasterY, vx, vy);
        EXPECT_NEAR(vx, set.points[k].ResidualX, 1e-15);
        EXPECT_NEAR(vy, set.points[k].ResidualY, 1e-15);
    }
    double vx, vy;
    // From this far all three points are almost equally distant, so the result nears the plain
    // means, (0.5 - 0.25) / 3 and 0.75 / 3.
    HausbrandtCorrection(3, set.points, 1e7, -1e7, vx, vy);
    EXPECT_NEAR(vx, 0.25 / 3, 1e-5);
    EXPECT_NEAR(vy, 0.25, 1e-5);
    // An empty set yields a zero correction and overwrites the values left from the previous call.
    HausbrandtCorrection(0, set.points, 1, 1, vx, vy);
    EXPECT_EQ(vx, 0);
    EXPECT_EQ(vy, 0);
}

TEST(CalMethodTest, NamesAndMinimumPoints)
{
    // For codes 2, 3, 7 and 8 the minimum equals the term count of the polynomial kind with the
    // same number. Codes outside 0 to 8 answer "unknown" and 0.
    struct Case { int code; const char* name; int minPoints; };
    const Case cases[] = {
        {0, "przez podobieństwo (Helmert)", 2},
        {1, "przez powinowactwo (orthogonal affine)", 3},
        {2, "afiniczna (general affine)", 3},
        {3, "wielomianowa 2 stopnia (bisquared)", 6},
        {4, "tylko przesunięcie i przeskalowanie", 2},
        {5, "tylko przesunięcie", 1},
        {6, "optymalna", 0},
        {7, "dwuliniowa (bilinear)", 4},
        {8, "wielomianowa 3 stopnia (bicubic)", 10},
        {9, "unknown", 0},
        {-1, "unknown", 0},
        {255, "unknown", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalMethodName(c.code), QString::fromUtf8(c.name)) << c.code;
        EXPECT_EQ(CalMethodMinPoints(c.code), c.minPoints) << c.code;
    }
}

TEST(CalMethodTest, NamesFollowTheCaptionProvider)
{
    // The provider stays set beyond this call and is consulted only for known codes, so 9 remains
    // "unknown".
    SetCalMethodCaptionProvider([](TCalMethod m) { return QStringLiteral("item %1").arg(int(m)); });
    EXPECT_EQ(CalMethodName(cmBicubic), "item 8");
    EXPECT_EQ(CalMethodName(9), "unknown");
    // An empty provider brings the built-in names back; without this, later tests in the same
    // process would see "item" captions.
    SetCalMethodCaptionProvider({});
    EXPECT_EQ(CalMethodName(cmOptimal), "optymalna");
}
