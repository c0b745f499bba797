// The crop's geometry: convex hull, the key sort, the smallest enclosing rectangle against brute force,
// the rectangle on an edge, and the choice of corners and rotation.
#include "mainwindow/raster/CropFrame.h"
#include "mainwindow/raster/uConvexHull.h"
#include "mainwindow/raster/uRectFromShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<std::pair<double, double>> Pairs(const TCadPointArray& p)
{
    std::vector<std::pair<double, double>> out;
    for (const TCadPoint& q : p)
        out.emplace_back(q.x, q.y);
    return out;
}

TEST(ConvexHull, Table)
{
    using P = std::vector<std::pair<double, double>>;
    struct Case {
        const char* name;
        P in;
        bool ok;
        P out; // the hull as it comes (counter-clockwise, ending with the pivot)
    };
    const Case cases[] = {
        {"three points stay in their order", {{5, 5}, {0, 0}, {9, 1}}, true, {{5, 5}, {0, 0}, {9, 1}}},
        {"two points", {{0, 0}, {1, 1}}, false, {}},
        {"none", {}, false, {}},
        {"square with an interior point", {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}, true, {{4, 4}, {0, 4}, {0, 0}, {4, 0}}},
        {"closed polyline repeats the pivot", {{4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}}, true, {{4, 4}, {0, 4}, {0, 0}, {4, 0}}},
        {"closed triangle", {{0, 0}, {5, 1}, {2, 6}, {0, 0}}, true, {{0, 0}, {5, 1}, {2, 6}}},
        {"all on one line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false, {}},
        {"three on one line", {{0, 0}, {1, 1}, {2, 2}}, false, {}},
        {"three with a repeat", {{0, 0}, {1, 1}, {0, 0}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCadPointArray points;
        for (const auto& [x, y] : c.in)
            points.push_back({x, y});
        EXPECT_EQ(ConvexHull(points), c.ok);
        if (c.ok) {
            EXPECT_EQ(Pairs(points), c.out);
        }
    }
}

TEST(ConvexHull, RandomCloudsHoldEveryPointAndTurnLeft)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    for (int round = 0; round < 200; ++round) {
        TCadPointArray cloud(size_t(4 + round % 30));
        for (TCadPoint& p : cloud)
            p = {std::round(coordinate(random)), std::round(coordinate(random))}; // repeats and ties happen
        TCadPointArray hull = cloud;
        if (!ConvexHull(hull))
            continue;
        const size_t n = hull.size();
        for (size_t i = 0; i < n; ++i) {
            const TCadPoint a = hull[i], b = hull[(i + 1) % n];
            for (const TCadPoint& q : cloud)
                ASSERT_GE((b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y), -1e-9) << "round " << round;
        }
    }
}

TEST(SortPointsByKey, TiesAndOrder)
{
    const std::vector<std::vector<double>> keyLists = {
        {3, 1, 2}, {1, 1, 1, 1}, {2, 1, 2, 1, 2, 1}, {5, 4, 3, 2, 1}, {0.5}, {-1, 0.5, -1, 0.5, 0, 0},
    };
    for (const auto& list : keyLists) {
        std::vector<double> keys = list;
        TCadPointArray points;
        for (double k : keys)
            points.push_back({k, k * 10});
        SortPointsByKey(points, keys, 0, int(keys.size()) - 1);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        std::vector<double> sorted = list;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(keys, sorted);
        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(points[i].x, keys[i]) << "points move with their keys";
    }
}

// The smallest rectangle among all edge directions by plain projections, for comparison.
double BruteForceArea(const std::vector<double>& xs, const std::vector<double>& ys)
{
    double best = INFINITY;
    const size_t n = xs.size();
    for (size_t k = 0; k < n; ++k) {
        const double dx = xs[(k + 1) % n] - xs[k], dy = ys[(k + 1) % n] - ys[k];
        const double l = std::hypot(dx, dy);
        if (l == 0)
            continue;
        double lo = INFINITY, hi = -INFINITY, nlo = INFINITY, nhi = -INFINITY;
        for (size_t i = 0; i < n; ++i) {
            const double u = (xs[i] * dx + ys[i] * dy) / l, v = (ys[i] * dx - xs[i] * dy) / l;
            lo = std::min(lo, u), hi = std::max(hi, u), nlo = std::min(nlo, v), nhi = std::max(nhi, v);
        }
        best = std::min(best, (hi - lo) * (nhi - nlo));
    }
    return best;
}

TEST(MinAreaRect, MatchesBruteForceAndEnclosesRandomConvexPolygons)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-50, 50);
    int checked = 0;
    for (int round = 0; round < 500; ++round) {
        TCadPointArray cloud(size_t(3 + round % 12));
        for (TCadPoint& p : cloud)
            p = {coordinate(random), coordinate(random)};
        if (!ConvexHull(cloud))
            continue;
        std::vector<double> xs, ys;
        for (const TCadPoint& p : cloud)
            xs.push_back(p.x), ys.push_back(p.y);
        std::array<TCadPoint, 4> P;
        ASSERT_TRUE(MinAreaRect(xs, ys, P[0].x, P[0].y, P[1].x, P[1].y, P[2].x, P[2].y, P[3].x, P[3].y));
        const double base = PointDistance(P[0].x, P[0].y, P[1].x, P[1].y), side = PointDistance(P[0].x, P[0].y, P[2].x, P[2].y);
        EXPECT_NEAR(base * side, BruteForceArea(xs, ys), 1e-9 * base * side) << "round " << round;
        // Every point inside the rectangle: between base and opposite side, between the two ends.
        const double ex = (P[1].x - P[0].x) / base, ey = (P[1].y - P[0].y) / base;
        const double nx = (P[2].x - P[0].x) / side, ny = (P[2].y - P[0].y) / side;
        for (size_t i = 0; i < xs.size(); ++i) {
            const double u = (xs[i] - P[0].x) * ex + (ys[i] - P[0].y) * ey;
            const double v = (xs[i] - P[0].x) * nx + (ys[i] - P[0].y) * ny;
            ASSERT_GE(u, -1e-9);
            ASSERT_LE(u, base + 1e-9);
            ASSERT_GE(v, -1e-9);
            ASSERT_LE(v, side + 1e-9);
        }
        ++checked;
    }
    EXPECT_GT(checked, 450);
}

// A rectangle whose best edge sees a point before its first point: the base reaches back to it and no
// further (unsigned distances would stretch it as far forward again).
TEST(MinAreaRect, SignedPositionsAlongTheEdge)
{
    // Counter-clockwise; on the edge (0,0)-(1,0) the point (-5,3) lies 5 before the first point.
    const std::vector<double> xs = {0, 1, 1, -5}, ys = {0, 0, 3, 3};
    std::array<TCadPoint, 4> P;
    ASSERT_TRUE(MinAreaRect(xs, ys, P[0].x, P[0].y, P[1].x, P[1].y, P[2].x, P[2].y, P[3].x, P[3].y));
    EXPECT_NEAR(PointDistance(P[0].x, P[0].y, P[1].x, P[1].y) * PointDistance(P[0].x, P[0].y, P[2].x, P[2].y), 18, 1e-9);
    EXPECT_NEAR(std::min({P[0].x, P[1].x, P[2].x, P[3].x}), -5, 1e-9);
    EXPECT_NEAR(std::max({P[0].x, P[1].x, P[2].x, P[3].x}), 1, 1e-9);
    // Repeated points give edges of no length, which are passed over.
    const std::vector<double> rx = {0, 0, 4, 4, 0}, ry = {0, 0, 0, 2, 2};
    ASSERT_TRUE(MinAreaRect(rx, ry, P[0].x, P[0].y, P[1].x, P[1].y, P[2].x, P[2].y, P[3].x, P[3].y));
    EXPECT_NEAR(PointDistance(P[0].x, P[0].y, P[1].x, P[1].y) * PointDistance(P[0].x, P[0].y, P[2].x, P[2].y), 8, 1e-9);
    const std::vector<double> two = {0, 1};
    EXPECT_FALSE(MinAreaRect(two, two, P[0].x, P[0].y, P[1].x, P[1].y, P[2].x, P[2].y, P[3].x, P[3].y));
}

TEST(RectFromEdge, SidesFollowTheThirdPoint)
{
    struct Case {
        const char* name;
        double x3, y3;
        double p2x, p2y; // the corner above P0
    };
    const Case cases[] = {{"left of the edge", 5, 2, -1, 2}, {"right of the edge", 5, -2, -1, -2}, {"on the line", 20, 0, -1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPointArray r = RectFromEdge(0, 0, 10, 0, c.x3, c.y3, 2, -1, 12);
        ASSERT_EQ(r.size(), 4u);
        EXPECT_NEAR(r[0].x, -1, 1e-12);
        EXPECT_NEAR(r[1].x, 12, 1e-12);
        EXPECT_NEAR(r[2].x, c.p2x, 1e-12);
        EXPECT_NEAR(r[2].y, c.p2y, 1e-12);
        EXPECT_NEAR(r[3].x, 12, 1e-12);
        EXPECT_NEAR(r[3].y, c.p2y, 1e-12);
    }
    const point foot = PerpendicularFoot(0, 0, 10, 0, -5, 3);
    EXPECT_EQ(foot.x, -5);
    EXPECT_EQ(foot.y, 0);
}

// A rectangle of 40 by 10 turned by `degrees` from the northing axis towards the easting, picked
// starting at a given corner, in either direction.
std::pair<std::vector<double>, std::vector<double>> TurnedRectangle(double degrees, int start, bool clockwise)
{
    const double a = degrees * kPi / 180;
    const double ux = std::cos(a), uy = std::sin(a), vx = -std::sin(a), vy = std::cos(a);
    std::vector<std::pair<double, double>> c = {{100, 200}, {100 + 40 * ux, 200 + 40 * uy},
                                                {100 + 40 * ux + 10 * vx, 200 + 40 * uy + 10 * vy}, {100 + 10 * vx, 200 + 10 * vy}};
    if (clockwise)
        std::reverse(c.begin(), c.end());
    std::rotate(c.begin(), c.begin() + start, c.end());
    std::vector<double> xs, ys;
    for (const auto& [x, y] : c)
        xs.push_back(x), ys.push_back(y);
    return {xs, ys};
}

TEST(CropFrame, RotationOfPickedRectangles)
{
    struct Case {
        const char* name;
        double degrees; // direction of the long side from the northing axis
        double rotation;
    };
    // The long side runs along the rows: a north-south one needs a quarter turn, an east-west none.
    const Case cases[] = {
        {"north-south", 0, kPi / 2},   {"east-west", 90, 0},          {"30 degrees", 30, kPi / 2 - kPi / 6},
        {"89 degrees", 89, kPi / 180}, {"91 degrees", 91, -kPi / 180}, {"south-north", 180, kPi / 2},
        {"west-east", 270, 0},         {"150 degrees", 150, -kPi / 3},
    };
    for (const Case& c : cases)
        for (int start = 0; start < 4; ++start)
            for (bool clockwise : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + " from corner " + std::to_string(start) + (clockwise ? " clockwise" : ""));
                const auto [xs, ys] = TurnedRectangle(c.degrees, start, clockwise);
                TCropFrame f;
                ASSERT_TRUE(PolygonCropFrame(xs, ys, f));
                EXPECT_NEAR(f.Rotation, c.rotation, 1e-9);
                EXPECT_GT(f.Rotation, -kPi / 2);
                EXPECT_LE(f.Rotation, kPi / 2);
                // A lower left, B upper left, C upper right, D lower right in the turned frame: the rows
                // run along A-D (the long side), the columns up along A-B.
                const double right = f.Rotation, rx = std::sin(right), ry = std::cos(right);
                const double ux = std::cos(right), uy = -std::sin(right);
                EXPECT_NEAR((f.D.x - f.A.x) * rx + (f.D.y - f.A.y) * ry, 40, 1e-9);
                EXPECT_NEAR((f.B.x - f.A.x) * ux + (f.B.y - f.A.y) * uy, 10, 1e-9);
                EXPECT_NEAR((f.C.x - f.B.x) * rx + (f.C.y - f.B.y) * ry, 40, 1e-9);
            }
    const TCropFrame box = RectCropFrame(1, 2, 3, 4);
    EXPECT_EQ(box.Rotation, 0);
    EXPECT_EQ(box.B.x, 3);
    EXPECT_EQ(box.B.y, 2);
    EXPECT_EQ(box.D.x, 1);
    EXPECT_EQ(box.D.y, 4);
}

TEST(CropFrame, AxisParallelRectanglesNeedNoTurn)
{
    // Exactly 0 or a quarter turn, so that an unrotated raster is not resampled for nothing.
    const std::vector<double> ew = {0, 0, 10, 10}, ewy = {0, 40, 40, 0};
    TCropFrame f;
    ASSERT_TRUE(PolygonCropFrame(ew, ewy, f));
    EXPECT_EQ(f.Rotation, 0);
    const std::vector<double> ns = {0, 40, 40, 0}, nsy = {0, 0, 10, 10};
    ASSERT_TRUE(PolygonCropFrame(ns, nsy, f));
    EXPECT_EQ(f.Rotation, kPi / 2);
    const std::vector<double> line = {0, 1, 2, 0}, liney = {0, 1, 2, 0};
    EXPECT_FALSE(PolygonCropFrame(line, liney, f));
}

} // namespace

namespace {

// A triangle (three points stay in their picked order) gives the same frame whichever way it was
// picked: A lower left, B upper left, C upper right in the turned frame.
TEST(CropFrame, TrianglesPickedEitherWay)
{
    const std::vector<double> xs = {0, 5, 2}, ys = {0, 1, 6};
    for (bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        std::vector<double> px = xs, py = ys;
        if (clockwise) {
            std::reverse(px.begin(), px.end());
            std::reverse(py.begin(), py.end());
        }
        TCropFrame f;
        ASSERT_TRUE(PolygonCropFrame(px, py, f));
        const double rx = std::sin(f.Rotation), ry = std::cos(f.Rotation);
        const double ux = std::cos(f.Rotation), uy = -std::sin(f.Rotation);
        EXPECT_GT((f.D.x - f.A.x) * rx + (f.D.y - f.A.y) * ry, 0) << "rows run from A to D";
        EXPECT_GT((f.B.x - f.A.x) * ux + (f.B.y - f.A.y) * uy, 0) << "columns run up from A to B";
        EXPECT_GT((f.C.x - f.B.x) * rx + (f.C.y - f.B.y) * ry, 0);
    }
}

} // namespace
