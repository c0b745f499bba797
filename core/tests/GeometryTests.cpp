/*
 * Checks plane geometry on doubles: angles, projections, nearest points, segment crossings,
 * polygons, centre lines and rectangles. The tests use tables of cases or small figures whose
 * answers can be worked out by hand. Polylines are passed as separate x and y arrays with either a
 * point count or the highest index, and mixing up the two shifts the end by one point. Vertex and
 * segment numbers in answers count from 1, although the arrays start at 0, and -1 stands for none.
 */
#include "core/CadObjDefs.h"
#include "core/VtGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using std::numbers::pi;

// The polygon tests and the walks along a line take high(), the nearest-point searches and centre
// lines take N(). For an empty line high() is -1.
struct Line {
    std::vector<double> x, y;
    int N() const { return static_cast<int>(x.size()); }
    int high() const { return N() - 1; }
};

} // namespace

TEST(GeometryTest, AnglesAndPolar)
{
    struct Case { double angle, period, expected; };
    // With true as the last argument the result lies from 0 up to, but not including, the period:
    // 725 gives 5. Adding 360 to -1e-17 rounds to 360 itself, which must still come out as 0.
    const Case cases[] = {{-90, 360, 270}, {725, 360, 5}, {-2 * pi, 2 * pi, 0}, {450, 400, 50}, {-1e-17, 360, 0},
                          {360, 360, 0}};
    for (const Case& c : cases) {
        const double r = NormalizeAngle(c.angle, c.period, true);
        EXPECT_NEAR(r, c.expected, 1e-12) << c.angle;
        // Negative zero compares equal to 0, so its sign is looked at separately.
        EXPECT_FALSE(std::signbit(r)) << c.angle;
        EXPECT_LT(r, c.period);
    }
    // With false the result is centred on zero: 270 becomes -90.
    EXPECT_DOUBLE_EQ(NormalizeAngle(270, 360, false), -90);
    EXPECT_DOUBLE_EQ(NormalizeAngle(-270, 360, false), 90);
    // The y value comes first: y = 1 and x = -1 lie in the second quadrant.
    EXPECT_DOUBLE_EQ(ArcTangent2(1, -1), 3 * pi / 4);
    double x, y;
    PolarToXY(2, pi / 2, x, y);
    EXPECT_NEAR(x, 0, 1e-15);
    EXPECT_DOUBLE_EQ(y, 2);
    EXPECT_DOUBLE_EQ(Distance2D(1, 1, 4, 5), 5);
}

TEST(GeometryTest, ProjectionAndPointAlong)
{
    struct Case { double ax, ay, bx, by, along, offset; };
    // The point is (1, 1) in each row. The offset is positive to the left of the direction of
    // travel, so turning the segment round changes its sign. A segment without length gives along
    // 0 and the plain distance, here the root of 2.
    const Case cases[] = {{0, 0, 2, 0, 1, 1}, {2, 0, 0, 0, 1, -1}, {0, 0, 0, 0, 0, std::sqrt(2.0)}};
    for (const Case& c : cases) {
        double along, offset;
        ProjectOnSegment(1, 1, c.ax, c.ay, c.bx, c.by, along, offset);
        EXPECT_DOUBLE_EQ(along, c.along);
        EXPECT_DOUBLE_EQ(offset, c.offset);
    }
    double x, y;
    // The distance counts from the start and may run past either end: the segment is 5 long, so 10
    // gives (6, 8) and -5 gives (-3, -4).
    PointAlongSegment(0, 0, 3, 4, 10, x, y);
    EXPECT_DOUBLE_EQ(x, 6);
    EXPECT_DOUBLE_EQ(y, 8);
    PointAlongSegment(0, 0, 3, 4, -5, x, y);
    EXPECT_DOUBLE_EQ(x, -3);
    // A segment only 1e-6 long is treated as having no direction, and the start point comes back
    // unchanged.
    PointAlongSegment(1, 2, 1 + 1e-6, 2, 5, x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
}

TEST(GeometryTest, ClosestVertexSegmentAndPoint)
{
    const Line l{{0, 10, 10}, {0, 0, 10}};
    // The nearest corner is (10, 0), at array index 1, hence the answer 2.
    EXPECT_EQ(ClosestVertex(l.x, l.y, 9, 1), 2);
    EXPECT_EQ(ClosestVertex(l.x, l.y, 5, 0), 1); // the first of equal distances
    EXPECT_EQ(ClosestVertex({}, {}, 0, 0), -1);
    EXPECT_EQ(ClosestSegment(l.x, l.y, l.N(), 5, 1, 0), 1);
    EXPECT_EQ(ClosestSegment(l.x, l.y, l.N(), 9, 5, 0), 2);
    EXPECT_EQ(ClosestSegment(l.x, l.y, l.N(), 5, 1, -1), -1); // left of the first segment, right filter
    // The feet of the perpendiculars, at x = 15 and y = 15, lie beyond both segments, and this
    // function does not fall back to a vertex.
    EXPECT_EQ(ClosestSegment(l.x, l.y, l.N(), 15, 15, 0), -1);
    EXPECT_EQ(ClosestSegment(l.x, l.y, 1, 5, 1, 0), -1);

    struct Case { const char* name; double px, py; int side; int segment; double qx, qy; };
    // Side 1 accepts points to the left of a segment, -1 those to the right, and 0 both. The
    // second segment runs upwards at x = 10, so (9, 5) is on its left and (11, 5) on its right.
    // Where no foot falls on a segment the nearest vertex is taken: (12, -2) gives the corner (10,
    // 0), reported with segment 2.
    const Case cases[] = {
        {"foot on the first segment", 5, 1, 0, 1, 5, 0},
        {"beyond the end", 12, 14, 0, 2, 10, 10},
        {"before the start", -3, -1, 0, 1, 0, 0},
        {"outside the corner", 12, -2, 0, 2, 10, 0},
        {"side filter keeps the left foot", 9, 5, 1, 2, 10, 5},
        {"side -1 keeps the right foot", 11, 5, -1, 2, 10, 5},
        {"side -1 beyond the end falls back to vertices", 12, 14, -1, 2, 10, 10},
    };
    for (const Case& c : cases) {
        // -99 is none of the expected coordinates, so an output that was not written is noticed.
        double qx = -99, qy = -99;
        EXPECT_EQ(ClosestPointOnPolylineSide(c.px, c.py, l.x, l.y, l.N(), c.side, qx, qy), c.segment) << c.name;
        EXPECT_DOUBLE_EQ(qx, c.qx) << c.name;
        EXPECT_DOUBLE_EQ(qy, c.qy) << c.name;
    }

    const Line straight{{0, 10}, {0, 0}};
    double qx = -99, qy = -99;
    EXPECT_EQ(ClosestPointOnPolyline(14, 3, straight.x, straight.y, 2, qx, qy), 1);
    EXPECT_EQ(qx, 10);
    qx = qy = -99;
    // The point lies to the right while side 1 asks for the left: the answer is -1 and the outputs
    // keep their values.
    EXPECT_EQ(ClosestPointOnPolylineSide(5, -3, straight.x, straight.y, 2, 1, qx, qy), -1);
    EXPECT_EQ(qx, -99);
    // A single point makes no segment.
    EXPECT_EQ(ClosestPointOnPolyline(5, -3, straight.x, straight.y, 1, qx, qy), -1);
}

TEST(GeometryTest, SegmentIntersectionStatuses)
{
    struct Case { const char* name; double s[8]; int status; double X, Y; };
    // Eight numbers are two segments, each as x1, y1, x2, y2. The point is where their endless
    // lines meet, and the status tells which segments contain it: y = x and y = 4 - x meet at (2,
    // 2), so a first segment ending at (1, 1) leaves the point on the second only. Segments on one
    // line count as parallel, even with a common end.
    const Case cases[] = {
        {"collinear sharing an end", {0, 0, 1, 1, 1, 1, 2, 2}, CrossParallel, 0, 0},
        {"both vertical", {0, 0, 0, 1, 0, 2, 0, 3}, CrossParallel, 0, 0},
        {"meeting at a common end", {0, 0, 1, 1, 1, 1, 2, 0}, CrossOnBoth, 1, 1},
        {"vertical across horizontal", {2, -1, 2, 3, 0, 1, 5, 1}, CrossOnBoth, 2, 1},
        {"horizontal across vertical", {0, 1, 5, 1, 2, -1, 2, 3}, CrossOnBoth, 2, 1},
        {"crossing", {0, 0, 4, 4, 0, 4, 4, 0}, CrossOnBoth, 2, 2},
        {"beyond the end of the first", {0, 0, 1, 1, 0, 4, 4, 0}, CrossOnSecondOnly, 2, 2},
        {"beyond the end of the second", {0, 0, 4, 4, 0, 4, 1, 3}, CrossOnFirstOnly, 2, 2},
        {"beyond both", {0, 0, 1, 1, 0, 4, 1, 3}, CrossOutsideBoth, 2, 2},
        // nearly parallel lines still cross: no tolerance beyond exact equality of the slopes
        {"nearly parallel", {0, 0, 1000, 1, 0, 1e-6, 1000, 1.000001}, CrossOutsideBoth, -1e3 / (1 - 1.000001 + 1e-6), 0},
    };
    for (const Case& c : cases) {
        double X = 0, Y = 0;
        const int status = SegmentIntersection(c.s[0], c.s[1], c.s[2], c.s[3], c.s[4], c.s[5], c.s[6], c.s[7], X, Y);
        EXPECT_EQ(status, c.status) << c.name;
        if (c.status != CrossParallel && c.status != CrossOutsideBoth) {
            EXPECT_DOUBLE_EQ(X, c.X) << c.name;
            EXPECT_DOUBLE_EQ(Y, c.Y) << c.name;
        }
        if (c.status == CrossParallel) {
            EXPECT_EQ(X, 0) << c.name; // no point is given
        }
    }
    // a true crossing close to x = 0 is a crossing
    double X, Y;
    EXPECT_EQ(SegmentIntersection(-1, -1e-5, 1, 1e-5, -1, 1e-5, 1, -1e-5, X, Y), CrossOnBoth);
    EXPECT_NEAR(X, 0, 1e-20);
}

TEST(GeometryTest, ClosedSegmentTouching)
{
    struct Case { const char* name; double s[8]; bool touch; };
    // Segments on one line are judged by their overlap, unlike in SegmentIntersection: 0 to 3 and
    // 2 to 5 touch, 0 to 1 and 2 to 5 do not.
    const Case cases[] = {
        {"crossing", {0, 0, 2, 2, 0, 2, 2, 0}, true},
        {"end on the other", {0, 0, 2, 0, 1, 0, 1, 5}, true},
        {"common end", {0, 0, 1, 1, 1, 1, 3, 0}, true},
        {"collinear overlap", {0, 0, 3, 0, 2, 0, 5, 0}, true},
        {"collinear apart", {0, 0, 1, 0, 2, 0, 5, 0}, false},
        {"parallel", {0, 0, 1, 0, 0, 1, 1, 1}, false},
        {"line crosses beyond the end", {0, 0, 1, 1, 3, 0, 3, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentsTouch(c.s[0], c.s[1], c.s[2], c.s[3], c.s[4], c.s[5], c.s[6], c.s[7]), c.touch) << c.name;

    // It is the outline that counts, so a segment that stays inside without reaching an edge does
    // not intersect.
    EXPECT_FALSE(SegmentIntersectsRect(1, 1, 2, 2, 0, 0, 3, 3));  // wholly inside
    EXPECT_TRUE(SegmentIntersectsRect(3, 3, 5, 6, 0, 0, 3, 3));   // touches a corner
    EXPECT_TRUE(SegmentIntersectsRect(-1, 1, 1, 1, 0, 0, 3, 3));  // crosses the left edge
    EXPECT_TRUE(SegmentIntersectsRect(1, 0, 2, 0, 0, 0, 3, 3));   // lies on the bottom edge
    EXPECT_FALSE(SegmentIntersectsRect(4, 4, 5, 5, 0, 0, 3, 3));
}

TEST(GeometryTest, PolygonsAndPolylines)
{
    // The same square without and with its first point repeated. The polygon tests close the
    // outline themselves, and the extra edge without length must not change the answer.
    const Line square{{0, 1, 1, 0}, {0, 0, 1, 1}};
    const Line closed{{0, 1, 1, 0, 0}, {0, 0, 1, 1, 0}};
    for (const Line* p : {&square, &closed}) {
        EXPECT_TRUE(PointInPolygon(p->x, p->y, p->high(), 0.5, 0.5));
        EXPECT_FALSE(PointInPolygon(p->x, p->y, p->high(), 1.5, 0.5));
        EXPECT_FALSE(PointInPolygon(p->x, p->y, p->high(), 0.5, 1.5));
    }
    // A highest index of -1 means no points, and nothing lies inside.
    EXPECT_FALSE(PointInPolygon(square.x, square.y, -1, 0.5, 0.5));

    // a cross of two thin rectangles: no vertex of either lies in the other
    const Line wide{{-5, 5, 5, -5}, {-1, -1, 1, 1}};
    const Line tall{{-1, 1, 1, -1}, {-5, -5, 5, 5}};
    EXPECT_TRUE(PolygonsOverlap(wide.x, wide.y, wide.high(), tall.x, tall.y, tall.high()));
    // the crossing needs the closing edges: the tall one's left edge is its closing edge
    const Line tallRight{{1, 1, 2, 2}, {5, -5, -5, 5}};
    const Line wideLeft{{-5, -5, 1.5, 1.5}, {1, -1, -1, 1}};
    EXPECT_TRUE(PolygonsOverlap(wideLeft.x, wideLeft.y, wideLeft.high(), tallRight.x, tallRight.y, tallRight.high()));
    const Line apart{{10, 11, 11, 10}, {0, 0, 1, 1}};
    EXPECT_FALSE(PolygonsOverlap(square.x, square.y, square.high(), apart.x, apart.y, apart.high()));
    // Polygons with the same outline overlap, although none of their edges properly cross.
    EXPECT_TRUE(PolygonsOverlap(square.x, square.y, square.high(), closed.x, closed.y, closed.high()));

    // The far point at index 3 gives away a function that reads too much: the first three points
    // give 5 + 6 = 11.
    const Line zig{{0, 3, 3, 1e20, 10, 12}, {0, 4, 10, 0, 0, 0}};
    EXPECT_DOUBLE_EQ(PolylineLength(zig.x, zig.y, 3), 11);
    // The point lies 3 up the second segment, which makes 5 + 3 = 8.
    EXPECT_DOUBLE_EQ(DistanceAlongPolyline(zig.x, zig.y, zig.high(), 3, 7), 8);
    EXPECT_DOUBLE_EQ(DistanceAlongPolyline(zig.x, zig.y, 2, 1.5, 2), 2.5);
    // For a point that is not on the line the answer is the huge value 1e20, which callers have to
    // test for before using it as a length.
    EXPECT_EQ(DistanceAlongPolyline(zig.x, zig.y, 2, 1, 1), 1e20);

    EXPECT_TRUE(SegmentCrossesPolyline(2, -1, 2, 1, square.x, square.y, square.high()) == false);
    EXPECT_TRUE(SegmentCrossesPolyline(0.5, -1, 0.5, 1, square.x, square.y, square.high()));
    EXPECT_FALSE(SegmentCrossesPolyline(-1, 0.5, 0.5, 0.5, square.x, square.y, square.high())); // only the closing edge
}

TEST(GeometryTest, DirectionAndCentreLine)
{
    const Line a{{0, 10, 20, 30}, {0, 0, 0, 0}};
    const Line b{{0, 10, 20, 30}, {10, 10, 10, 10}};
    const Line reversed{{30, 20, 10, 0}, {10, 10, 10, 10}};
    EXPECT_TRUE(SameDirection(a.x, a.y, a.N(), b.x, b.y, b.N()));
    EXPECT_FALSE(SameDirection(a.x, a.y, a.N(), reversed.x, reversed.y, reversed.N()));

    const std::vector<double> az(4, 2.5), bz(4, 2.5);
    // The centre line runs at y = 5 whichever way the other line goes, and its points follow the
    // order of the first line.
    for (const Line* other : {&b, &reversed}) {
        std::vector<double> x, y, z;
        int count = -1;
        CenterLinePoints(a.x, a.y, az, a.N(), other->x, other->y, bz, other->N(), true, x, y, z, count);
        ASSERT_EQ(count, 4);
        const double expected[] = {0, 10, 20, 30};
        for (int k = 0; k < count; ++k) {
            EXPECT_NEAR(x[k], expected[k], 1e-12);
            EXPECT_NEAR(y[k], 5, 1e-12);
            EXPECT_EQ(z[k], 2.5);
        }
    }

    double px, py, pz;
    // No heights are passed for the other line, and pz comes back as the height given for the own
    // point.
    EXPECT_TRUE(FindPartnerPoint(10, 0, 1, a.x, a.y, a.N(), b.x, b.y, b.N(), true, px, py, pz));
    EXPECT_DOUBLE_EQ(px, 10);
    EXPECT_DOUBLE_EQ(py, 10);
    EXPECT_EQ(pz, 1);
    // a partner behind the own line is refused
    const Line wall{{-5, 25}, {5, 5}};
    EXPECT_FALSE(FindPartnerPoint(10, 0, 1, wall.x, wall.y, wall.N(), b.x, b.y, b.N(), false, px, py, pz));
}

TEST(GeometryTest, CentreLineOfManyCrossingsGrowsBeyondFixedTables)
{
    // two zigzags that cross each other over 300 times give more pairs than a fixed table of 400 holds
    Line a, b;
    // The lines mirror each other about y = 0 and cross once between neighbouring x values, 320
    // times in all, in addition to their 321 vertices each.
    for (int k = 0; k <= 320; ++k) {
        a.x.push_back(k);
        a.y.push_back(k % 2 ? 1 : -1);
        b.x.push_back(k);
        b.y.push_back(k % 2 ? -1 : 1);
    }
    const std::vector<double> az(a.x.size(), 0), bz(b.x.size(), 0);
    std::vector<double> x, y, z;
    int count = 0;
    CenterLinePoints(a.x, a.y, az, a.N(), b.x, b.y, bz, b.N(), false, x, y, z, count);
    ASSERT_GT(count, 400);
    // The points must be in order along x; the small allowance covers rounding.
    for (int k = 1; k < count; ++k)
        EXPECT_LE(x[k - 1], x[k] + 1e-9);
}

TEST(GeometryTest, Rectangles)
{
    TRect2D out = MakeRect2D(-1, -1, -1, -1);
    struct Case { const char* name; TRect2D r1, r2; bool ok; TRect2D result; };
    // The common part needs a width and a height above zero, so rectangles that only share an
    // edge, or one without width, give false.
    const Case cases[] = {
        {"overlap", {0, 0, 4, 4}, {2, 1, 6, 3}, true, {2, 1, 4, 3}},
        {"inside", {0, 0, 4, 4}, {1, 1, 2, 2}, true, {1, 1, 2, 2}},
        {"itself", {0, 0, 4, 4}, {0, 0, 4, 4}, true, {0, 0, 4, 4}},
        {"shared edge", {0, 0, 4, 4}, {4, 0, 6, 4}, false, {0, 0, 4, 4}},
        {"zero width", {0, 0, 4, 4}, {1, 1, 1, 3}, false, {0, 1, 4, 3}},
    };
    for (const Case& c : cases) {
        // Set anew for each row, so that a value left by the row before cannot pass as a result.
        out = MakeRect2D(0, 0, 4, 4);
        EXPECT_EQ(IntersectRect2D(out, c.r1, c.r2), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(out.xBL, c.result.xBL) << c.name;
            EXPECT_EQ(out.yTR, c.result.yTR) << c.name;
        }
    }
    // the axis that fails leaves its fields as they were
    out = MakeRect2D(-7, -7, -7, -7);
    // In x the common part runs from 4 to 4 and fails, so those fields keep -7. The y range 1 to 3
    // is written all the same, so after false the rectangle can be a mixture of old and new.
    EXPECT_FALSE(IntersectRect2D(out, {0, 0, 4, 4}, {4, 1, 6, 3}));
    EXPECT_EQ(out.xBL, -7);
    EXPECT_EQ(out.yBL, 1);
    EXPECT_EQ(out.yTR, 3);

    // The fields are in the order xBL, yBL, xTR, yTR, so only the x values are exchanged here.
    const TRect2D n = NormalizeRect2D({5, 1, 2, 3});
    EXPECT_EQ(n.xBL, 2);
    EXPECT_EQ(n.xTR, 5);
    EXPECT_EQ(n.yBL, 1);
    // The border belongs to the rectangle: its corner (5, 3) is contained.
    EXPECT_TRUE(Rect2DContains(n, MakePoint2D(5, 3)));
    EXPECT_FALSE(Rect2DContains(n, MakePoint2D(5.1, 3)));
}
