/*
 * Pins down the exact numbers, tolerances and failure behaviour of the 3D point helpers and
 * TPointList. Inputs are small outlines built by List and compared through ExpectPoint, so the
 * expected values can be worked out by hand. Lengths, distances and projections are measured in
 * the XY plane, with Z carried along or interpolated. Empty lists get their own checks because the
 * methods differ: some throw std::out_of_range, others return zeros, -1, a null pointer or an
 * empty result. The tests share only the constant unit square; each one that edits a list builds
 * its own.
 */
#include "core/CadTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TPointList List(std::initializer_list<TCadPoint3D> points)
{
    TPointList l;
    for (const TCadPoint3D& p : points)
        l.AddPoint(p);
    return l;
}

void ExpectPoint(const TCadPoint3D& p, double x, double y, double z, const char* what = "")
{
    EXPECT_NEAR(p.X, x, 1e-9) << what;
    EXPECT_NEAR(p.Y, y, 1e-9) << what;
    EXPECT_NEAR(p.Z, z, 1e-9) << what;
}

// Clockwise with Y up, which is the direction Area counts as positive. The first point is not
// repeated at the end, so the fourth side exists only for calls that close the outline.
const TPointList kSquare = List({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});

} // namespace

TEST(Point3DTest, ValueOperations)
{
    TCadPoint3D p{1, 2, 3};
    // Traced: (1,2,3) + (1,1,1) = (2,3,4), times (2,3,4) = (4,9,16). Dividing by (4,3,2) gives
    // (1,3,8), and subtracting (1,1,1) leaves (0,2,7).
    AddPoint3D(p, {1, 1, 1});
    MultiplyPoint3D(p, {2, 3, 4});
    ExpectPoint(p, 4, 9, 16);
    DividePoint3D(p, {4, 3, 2});
    SubtractPoint3D(p, {1, 1, 1});
    ExpectPoint(p, 0, 2, 7);
    // Z is scaled too: 1 + (7 - 1) * 2 = 13.
    ScalePoint3DAround(p, {0, 1, 1}, 2);
    ExpectPoint(p, 0, 3, 13);
    // A positive angle turns counter-clockwise about a vertical axis: the offset (0,2) from the
    // centre becomes (-2,0), and Z keeps its 13.
    RotatePoint3DAround(p, {0, 1, 0}, std::numbers::pi / 2);
    ExpectPoint(p, -2, 1, 13);
    EXPECT_DOUBLE_EQ(BearingPoint3D({0, 0, 0}, {0, 5, 0}), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(HorizontalDistance3D({0, 0, 0}, {3, 4, 12}), 5);
    EXPECT_DOUBLE_EQ(Distance3D({0, 0, 0}, {3, 4, 12}), 13);
    // SamePoint3D and SameCoords3D accept a difference between 0.00005 and 0.0002 at most, while
    // EqualPoint3D already rejects 0.00005.
    EXPECT_TRUE(SamePoint3D({1, 1, 1}, {1.00005, 1, 1}));
    EXPECT_FALSE(SamePoint3D({1, 1, 1}, {1.0002, 1, 1}));
    EXPECT_TRUE(SameCoords3D(1, 2, 3, 1, 2, 3.00009));
    EXPECT_FALSE(EqualPoint3D({1, 1, 1}, {1.00005, 1, 1}));
    // Z is ignored, and a point on the rectangle's edges (x = 1, y = 2) counts as inside.
    EXPECT_TRUE(Point3DInRect({1, 2, 99}, 1, 0, 3, 2));
    EXPECT_EQ(Point3DToText({1.005, -0.001, 2}), "1.00 0.00 2.00"); // halves to even, no negative zero
    EXPECT_EQ(Point3DToText({1.23456, 0, 0}, 3), "1.235 0.000 0.000");
    TPoint2D q{1, 2};
    SwapXY(q);
    EXPECT_EQ(q.x, 2);
    ExpectPoint(*NewPoint3D({4, 5, 6}), 4, 5, 6);
}

TEST(Point3DTest, JustificationTexts)
{
    const std::pair<int, const char*> cases[] = {{0, "LT"},  {2, "RT"},  {6, "CT"}, {10, "RB"}, {14, "CB"},
                                                 {24, "LC"}, {25, "L"},  {26, "RC"}, {27, "R"}, {30, "CC"},
                                                 {31, "C"},  {8, "LB"},  {1, "LB"},  {-1, "LB"}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(JustificationText(code), text) << code;
}

TEST(PointListTest, TextFormRoundTrip)
{
    // At four decimals -0.00001 is written as 0.0000 without a sign. The value is lost in the
    // text, yet the list read back still equals the original because Equals has a tolerance.
    const TPointList l = List({{1, 2, 3}, {-0.00001, 4.5, 0}});
    EXPECT_EQ(l.GetXYXSpaceSeparatedText(), "1.0000 2.0000 3.0000 0.0000 4.5000 0.0000");
    EXPECT_EQ(TPointList().GetXYXSpaceSeparatedText(), "");
    TPointList back;
    back.WithXYZSpaceSeparatedText(l.GetXYXSpaceSeparatedText());
    EXPECT_TRUE(back.Equals(l, false));
    TPointList seven;
    // A comma is read as a decimal separator, so the numbers are 1 2 3, 4.5 5 6 and a lone 7,
    // which is dropped as an incomplete point.
    EXPECT_EQ(seven.WithXYZSpaceSeparatedText("1 2 3 4,5 5 6 7").Count(), 2);
    EXPECT_DOUBLE_EQ(seven.GetX(1), 4.5);
    TPointList lines;
    lines.WithXYZSpaceSeparatedText("1 2 3\n4 5 6");
    EXPECT_EQ(lines.Count(), 2);
}

TEST(PointListTest, AreaCentreBoxAndLengths)
{
    EXPECT_DOUBLE_EQ(kSquare.Area(), 1);
    // The same square walked counter-clockwise: the sign of the area tells the direction.
    EXPECT_DOUBLE_EQ(List({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}).Area(), -1);
    EXPECT_DOUBLE_EQ(List({{5, 5, 5}}).Area(), 0);
    EXPECT_THROW(TPointList().Area(), std::out_of_range);
    double x, y, z;
    kSquare.CenterOfMass(x, y, z);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, 0.5);
    // An empty list overwrites the outputs with zero rather than leaving the 0.5 from the call
    // before.
    TPointList().CenterOfMass(x, y, z);
    EXPECT_EQ(x, 0);

    TCadPoint3D lo, hi;
    // The box of an empty list is inverted, low above high, so a caller must check for points
    // before using it as an extent.
    TPointList().GetBoundingBox(lo, hi);
    ExpectPoint(lo, 1e300, 1e300, 1e300);
    ExpectPoint(hi, -1e300, -1e300, -1e300);
    List({{1, 5, -2}, {3, -1, 4}}).GetBoundingBox(lo, hi);
    ExpectPoint(lo, 1, -1, -2);
    ExpectPoint(hi, 3, 5, 4);

    // Three sides as an open polyline; true adds the side back to the first point.
    EXPECT_DOUBLE_EQ(kSquare.LengthHorizontal(), 3);
    EXPECT_DOUBLE_EQ(kSquare.LengthHorizontal(true), 4);
    EXPECT_DOUBLE_EQ(List({{0, 0, 0}, {3, 4, 100}}).Distance(1), 5);
    EXPECT_THROW(kSquare.Distance(4), std::out_of_range);
    EXPECT_FALSE(kSquare.IsClosed());
    EXPECT_THROW(TPointList().IsClosed(), std::out_of_range);
    EXPECT_THROW(TPointList().x0(), std::out_of_range);
}

TEST(PointListTest, EditingAndCopies)
{
    TPointList l;
    l.AddPoint(1, 1, 1);
    l.InsertPoint(0, 0, 0, 0);
    // An index equal to Count appends; 4 with three points is past that and throws.
    l.InsertPoint(2, {2, 2, 2});
    EXPECT_THROW(l.InsertPoint(4, {9, 9, 9}), std::out_of_range);
    // Appending a list to itself must not read the points it is adding: three points become
    // exactly six.
    l.AddPointList(l);
    EXPECT_EQ(l.Count(), 6);
    l.DeletePoint(5);
    EXPECT_THROW(l.DeletePoint(5), std::out_of_range);
    EXPECT_EQ(l.PointIndex(2, 2, 2), 2);
    // PointIndex is stricter than SamePoint3D: a difference of 0.00001 is already no match.
    EXPECT_EQ(l.PointIndex(2, 2, 2.00001), -1);
    l.Translate({1, 0, 0});
    // The last point (1,1,1) moves to (2,1,1) and then doubles its offset from (1,0,0), giving
    // (3,2,2). The third point ends as (5,4,4), which the xs and px checks below rely on.
    l.Scale({1, 0, 0}, 2);
    ExpectPoint(l.LastPoint(), 3, 2, 2);
    TCadPoint3DArray a;
    l.ToArray(a);
    EXPECT_EQ(a.size(), 5u);
    std::vector<double> xs(5), ys(5), zs(4);
    // The target arrays are not grown for the caller; one that is too short throws.
    EXPECT_THROW(l.ToArrays(xs, ys, zs), std::out_of_range);
    zs.resize(5);
    l.ToArrays(xs, ys, zs);
    EXPECT_EQ(xs[2], 5);
    TPointList w;
    // Three points from the arrays plus the five of a make eight.
    w.WithArrays(xs, ys, zs, 3).AddPointArray(a);
    EXPECT_EQ(w.Count(), 8);
    std::vector<double> px(8), py(7);
    EXPECT_THROW(PointListToXY(w, px, py), std::out_of_range);
    py.resize(8);
    PointListToXY(w, px, py);
    EXPECT_EQ(px[2], 5);
    EXPECT_EQ(py[7], 2);
}

TEST(PointListTest, ProjectedPoints)
{
    const TPointList l = List({{0, 0, 0}, {10, 0, 10}, {10, 10, 20}});
    // Starts at a value no call returns here, so the -1 proves that a failed call writes it.
    int segment = 7;
    EXPECT_FALSE(l.GetHorizontalProjectedPoint(0, false, segment));
    EXPECT_EQ(segment, -1);
    EXPECT_FALSE(l.GetHorizontalProjectedPoint(20.5, false, segment));
    auto end = l.GetHorizontalProjectedPoint(20, false, segment);
    ASSERT_TRUE(end);
    ExpectPoint(*end, 10, 10, 20);
    EXPECT_EQ(segment, 1);
    // Halfway along the first segment Z is interpolated from 0 to 10, and segments count from 0 in
    // this method.
    auto mid = l.GetHorizontalProjectedPoint(5, false, segment);
    ExpectPoint(*mid, 5, 0, 5);
    EXPECT_EQ(segment, 0);
    // The open length is 20, so 21 lies 1 along the closing segment, which has index 2.
    auto closing = l.GetHorizontalProjectedPoint(21, true, segment);
    ASSERT_TRUE(closing);
    EXPECT_EQ(segment, 2);

    double fromBegin, fromSegment, fromRef;
    // The foot lies 4 along the second segment: Z is 10 + 0.4 * 10 = 14 and the distance from the
    // start is 10 + 4. Here the second segment is reported as 2, whereas
    // GetHorizontalProjectedPoint calls it 1.
    auto foot = l.GetHorizontalClosestProjectedPoint({12, 4, 0}, false, fromBegin, fromSegment, fromRef, segment);
    ASSERT_TRUE(foot);
    ExpectPoint(*foot, 10, 4, 14);
    EXPECT_DOUBLE_EQ(fromBegin, 14);
    EXPECT_DOUBLE_EQ(fromSegment, 4);
    EXPECT_DOUBLE_EQ(fromRef, 2);
    EXPECT_EQ(segment, 2);
    // The perpendicular from (13,-2) misses both segments, so the shared corner is the closest
    // point.
    auto corner = l.GetHorizontalClosestProjectedPoint({13, -2, 0}, false, fromBegin, fromSegment, fromRef, segment);
    ExpectPoint(*corner, 10, 0, 10);
    EXPECT_DOUBLE_EQ(fromBegin, 10);
    EXPECT_FALSE(TPointList().GetHorizontalClosestProjectedPoint({0, 0, 0}, false));

    ASSERT_NE(l.GetHorizontalClosestPoint({9, 8, 0}), nullptr);
    // Equal pointers show that both queries found the same stored point, (10,10,20).
    EXPECT_EQ(l.GetHorizontalClosestPoint({9, 8, 0}), l.GetHorizontalClosestPoint({10, 10, 0}));
    EXPECT_EQ(TPointList().GetHorizontalClosestPoint({0, 0, 0}), nullptr);
    ExpectPoint(l.GetHorizontalClosestCenterPoint({9, 8, 0}, false), 10, 5, 15);
    // The closing segment takes part with its own midpoint, (5,5,10).
    ExpectPoint(l.GetHorizontalClosestCenterPoint({0, 9, 0}, true), 5, 5, 10);
    ExpectPoint(List({{1, 1, 1}}).GetHorizontalClosestCenterPoint({0, 0, 0}, true), 0, 0, 0);
}

TEST(PointListTest, EqualsAndSimplify)
{
    const TPointList l = List({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.00005}});
    const TPointList r = List({{1, 1, 0}, {1, 0, 0}, {0, 0, 0}});
    EXPECT_FALSE(l.Equals(r, false));
    // True also accepts the points in reverse order; the Z difference of 0.00005 is within the
    // tolerance.
    EXPECT_TRUE(l.Equals(r, true));
    EXPECT_FALSE(l.Equals(List({{0, 0, 0}}), true));

    TPointList bent = List({{0, 0, 0}, {1, 0.05, 0}, {2, 0, 0}});
    // The middle point is 0.05 off the line between its neighbours, within the 0.1 allowed. The
    // result tells whether the list changed, so a second run returns false.
    EXPECT_TRUE(bent.SimplifyPolyline(false, 0.1));
    EXPECT_EQ(bent.Count(), 2);
    EXPECT_FALSE(bent.SimplifyPolyline(false, 0.1));
    TPointList sharp = List({{0, 0, 0}, {1, 0.5, 0}, {2, 0, 0}});
    EXPECT_FALSE(sharp.SimplifyPolyline(false, 0.1));

    // a closed square with midpoints on its edges and the first point repeated at its end
    TPointList ring = List({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}});
    // As a closed ring it loses both the midpoint (1,0) and the repeated first point, leaving four
    // corners.
    EXPECT_TRUE(ring.SimplifyPolyline(true, 0.01));
    EXPECT_TRUE(ring.Equals(List({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}), false));
}

TEST(PointListTest, Containment)
{
    EXPECT_TRUE(kSquare.IsPointInPolygon(0.5, 0.5));
    EXPECT_FALSE(kSquare.IsPointInPolygon(1.5, 0.5));
    // The corner (1,1,0) is accepted, but the same corner at Z = 1 is not. IsPolylineInPolygon
    // below is stricter and refuses a line ending on that corner.
    EXPECT_TRUE(kSquare.IsPointsInPolygon(List({{0.5, 0.5, 0}, {1, 1, 0}})));
    EXPECT_FALSE(kSquare.IsPointsInPolygon(List({{0.5, 0.5, 0}, {1, 1, 1}})));
    EXPECT_TRUE(kSquare.IsPointsInPolygon(TPointList()));
    EXPECT_TRUE(kSquare.IsPolylineInPolygon(List({{0.2, 0.2, 0}, {0.8, 0.7, 0}})));
    EXPECT_FALSE(kSquare.IsPolylineInPolygon(List({{0.2, 0.2, 0}, {1, 1, 0}})));
    EXPECT_FALSE(kSquare.IsPolylineInPolygon(List({{0.2, 0.2, 0}, {0.5, 1.5, 0}, {0.8, 0.2, 0}})));

    const TPointList inside = List({{1, 1, 0}, {2, 2, 0}});
    // Lying wholly inside is not an intersection; an edge of the rectangle has to be crossed.
    EXPECT_FALSE(inside.IsIntersectRect(0, 0, 3, 3, true));
    const TPointList hook = List({{1, 1, 0}, {2, 1, 0}, {4, 1, 0}, {5, 2, 0}, {2, 2.5, 0}});
    EXPECT_TRUE(hook.IsIntersectRect(0, 0, 3, 3, false));
    // only the closing segment of this open outline crosses the rectangle's edges
    const TPointList around = List({{-1, 1, 0}, {-1, 4, 0}, {4, 4, 0}, {4, 1, 0}});
    EXPECT_FALSE(around.IsIntersectRect(0, 0, 3, 3, false));
    EXPECT_TRUE(around.IsIntersectRect(0, 0, 3, 3, true));
    EXPECT_FALSE(TPointList().IsIntersectRect(0, 0, 3, 3, true));
}

TEST(PointListTest, CentreLineOfAnOutline)
{
    // two parallel edges 10 apart, 100 long, closed by short ends, a vertex every 10 units
    TPointList outline;
    for (int x = 0; x <= 100; x += 10)
        outline.AddPoint(x, 0, 3);
    for (int x = 100; x >= 0; x -= 10)
        outline.AddPoint(x, 10, 3);
    const std::unique_ptr<TPointList> centre = outline.ComputeCenterLine();
    ASSERT_GE(centre->Count(), 2);
    for (int i = 0; i < centre->Count(); ++i)
        EXPECT_NEAR(centre->GetY(i), 5, 1e-9) << i;
    EXPECT_GT(centre->LengthHorizontal(), 99.99);
    // An empty outline yields an empty list, not a null pointer.
    EXPECT_EQ(TPointList().ComputeCenterLine()->Count(), 0);
}

TEST(PointListTest, CentreLineOfALongOutline)
{
    // a road 10 wide whose edges carry a saw of 0.25 that simplification keeps: an outline of more
    // than 403 points; it starts just before the right end so that the fixed cut lies across that end
    const int n = 210;
    // Both edges carry the same saw, so the middle runs between 5 and 5.25, with 5.125 as its
    // mean.
    auto saw = [](int i) { return (i % 2) * 0.25; };
    TPointList outline;
    outline.AddPoint(n - 2, saw(n - 2), 0);
    outline.AddPoint(n - 1, saw(n - 1), 0);
    // The outline has 2 + 210 + 208 = 420 points.
    for (int i = n - 1; i >= 0; --i)
        outline.AddPoint(i, 10 + saw(i), 0);
    for (int i = 0; i <= n - 3; ++i)
        outline.AddPoint(i, saw(i), 0);
    const std::unique_ptr<TPointList> centre = outline.ComputeCenterLine();
    ASSERT_GE(centre->Count(), 200);
    // the longest acceptable line may start or end at a cut just beside a road end
    for (int i = 0; i < centre->Count(); ++i)
        if (centre->GetX(i) > 2 && centre->GetX(i) < n - 3) {
            EXPECT_NEAR(centre->GetY(i), 5.125, 0.2) << i;
        }
    // The road is 209 long, so the line has to cover more than about 188 of it.
    EXPECT_GT(centre->LengthHorizontal(), 0.9 * (n - 1));
}
