// Simplification: lines and arcs chained at their ends, in either direction, with their bulges.
#include "cadexchange/elements/Simplify.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace elements;

namespace {

constexpr double kPi = std::numbers::pi;

std::unique_ptr<CmPolylineEntity> Line(std::vector<TCadPoint3D> points)
{
    auto line = std::make_unique<CmPolylineEntity>();
    for (const TCadPoint3D& p : points)
        line->AddVertex(p.X, p.Y, p.Z);
    return line;
}

// Angles are in radians; a negative sweep runs clockwise, so the arc ends at start + sweep.
std::unique_ptr<CmArcEntity> Arc(double x, double y, double r, double start, double sweep)
{
    auto arc = std::make_unique<CmArcEntity>();
    arc->x = x;
    arc->y = y;
    arc->radius = r;
    arc->startAngle = start;
    arc->sweepAngle = sweep;
    return arc;
}

std::vector<TCadPoint3D> Points(const CmPolylineEntity& line)
{
    std::vector<TCadPoint3D> points;
    for (int i = 0; i < line.Vertices.Count(); ++i)
        points.push_back(line.Vertices.Get_Item(i));
    return points;
}

// Points are compared within the tolerance of SamePoint3D, since a joined vertex may come from
// either of two members that nearly meet. The ASSERT leaves this function alone, not the calling
// test.
void ExpectPoints(const CmPolylineEntity& line, const std::vector<TCadPoint3D>& expected, const char* name)
{
    const std::vector<TCadPoint3D> got = Points(line);
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(SamePoint3D(got[i], expected[i]))
            << name << " vertex " << i << ": " << got[i].X << " " << got[i].Y;
}

} // namespace

TEST(Simplify, LinesChainAtEitherEndInEitherDirection)
{
    struct Case {
        const char* name;
        std::vector<std::vector<TCadPoint3D>> members;
        std::vector<TCadPoint3D> chain; // empty: no result
    };
    // Each member may join at the front or the back of the chain and may be reversed for it; the
    // shared vertex is kept once. In the row with the far end first, the chain ending at (1, 0)
    // can take only the last member at first, then the one from (2, 0), then the one from (3, 0),
    // so passes must repeat until none joins. -0.99998 and -1.00003 are 0.00005 apart but differ
    // when cut to four decimals, so ends have to be compared by distance, not by rounded keys.
    const Case rows[] = {
        {"last meets first", {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}}, {{0, 0}, {1, 0}, {2, 0}}},
        {"last meets last (reversed member)", {{{0, 0}, {1, 0}}, {{2, 0}, {1, 0}}, {{2, 0}, {2, 5}}},
         {{0, 0}, {1, 0}, {2, 0}, {2, 5}}},
        {"first meets first", {{{1, 0}, {2, 0}}, {{1, 0}, {0, 0}, {0, 3}}}, {{0, 3}, {0, 0}, {1, 0}, {2, 0}}},
        {"first meets last", {{{1, 0}, {2, 0}}, {{0, 3}, {0, 0}, {1, 0}}}, {{0, 3}, {0, 0}, {1, 0}, {2, 0}}},
        {"later member joins on a second pass", {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}, {{1, 0}, {2, 0}}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"ends 0.00005 apart join", {{{0, 0}, {1, 0}}, {{1.00005, 0}, {2, 0}}}, {{0, 0}, {1, 0}, {2, 0}}},
        {"ends on either side of a tolerance step join", {{{0, 0}, {-0.99998, 0.99998}}, {{-1.00003, 1.00003}, {-2, 2}}},
         {{0, 0}, {-1, 1}, {-2, 2}}},
        {"far end first: one join a pass", {{{0, 0}, {1, 0}}, {{3, 0}, {4, 0}}, {{2, 0}, {3, 0}}, {{1, 0}, {2, 0}}},
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"ends 0.001 apart do not", {{{0, 0}, {1, 0}}, {{1.001, 0}, {2, 0}}}, {}},
        {"lines that do not touch", {{{0, 0}, {1, 0}}, {{5, 5}, {6, 6}}}, {}},
        // Three lines from one point: joining two of them leaves the third without an end to meet.
        {"branched at the first point", {{{0, 0}, {1, 0}}, {{0, 0}, {0, 1}}, {{0, 0}, {-1, 0}}}, {}},
        {"branched at the last point", {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{1, 0}, {1, 5}}}, {}},
    };
    for (const Case& row : rows) {
        CmEntities group;
        for (const auto& member : row.members)
            group.AddEntity(Line(member));
        CmEntityPtr result = SimplifyEntity(group);
        // The chain is a new entity: the group keeps its members whether or not simplification
        // succeeds. A group of one behaves differently, as tested further down.
        EXPECT_EQ(group.Count(), static_cast<int>(row.members.size())) << row.name;
        if (row.chain.empty()) {
            // One member that cannot be joined spoils the whole result; no partial chain is
            // returned.
            EXPECT_FALSE(result) << row.name;
            continue;
        }
        ASSERT_TRUE(result) << row.name;
        ASSERT_EQ(result->Kind(), CmKind::Polyline) << row.name;
        auto& line = static_cast<CmPolylineEntity&>(*result);
        EXPECT_FALSE(line.Closed) << row.name;
        ExpectPoints(line, row.chain, row.name);
    }
}

TEST(Simplify, ArcChainsCarryTheirBulgesInTheDirectionOfTravel)
{
    // A counter-clockwise half circle from (10,0) to (20,0) about (15,0) has bulge tan(pi/4) = 1
    // travelled from (10,0); travelled back it is -1.
    struct Case {
        const char* name;
        // Rows fill the group through a function because owning pointers cannot be copied out of a
        // braced list.
        std::function<void(CmEntities&)> fill;
        std::vector<TCadPoint3D> chain;
        // One bulge per vertex, for the segment that leaves it; on an open chain the last is 0.
        std::vector<double> bulges;
    };
    // The arc from pi with sweep pi starts at (10, 0) and ends at (20, 0). The one from 2 pi with
    // sweep -pi runs the other way, with bulge -1 of its own, and gives 1 again once the chain
    // travels it backwards. In the row where first meets first, the chain enters the plain arc at
    // (20, 0), so its 1 turns into -1.
    const Case rows[] = {
        {"line then arc (last meets first)",
         [](CmEntities& g) { g.AddEntity(Line({{0, 0}, {10, 0}})); g.AddEntity(Arc(15, 0, 5, kPi, kPi)); },
         {{0, 0}, {10, 0}, {20, 0}}, {0, 1, 0}},
        {"reversed arc (last meets last)",
         [](CmEntities& g) { g.AddEntity(Line({{0, 0}, {10, 0}})); g.AddEntity(Arc(15, 0, 5, 2 * kPi, -kPi)); },
         {{0, 0}, {10, 0}, {20, 0}}, {0, 1, 0}},
        {"arc in front (first meets last)",
         [](CmEntities& g) { g.AddEntity(Line({{20, 0}, {30, 0}})); g.AddEntity(Arc(15, 0, 5, kPi, kPi)); },
         {{10, 0}, {20, 0}, {30, 0}}, {1, 0, 0}},
        {"reversed arc in front (first meets first)",
         [](CmEntities& g) { g.AddEntity(Line({{10, 0}, {0, 0}})); g.AddEntity(Arc(15, 0, 5, kPi, kPi)); },
         {{20, 0}, {10, 0}, {0, 0}}, {-1, 0, 0}},
        {"polyarc member reversed at the end",
         [](CmEntities& g) {
             // The member runs 30, 20, 10 and has to be reversed to continue from (10, 0). Bulges
             // belong to segments, so they change sign and also move by one vertex: -1 of the
             // segment 20 to 10 becomes 1 at (10, 0), and 0.5 of 30 to 20 becomes -0.5 at (20, 0).
             g.AddEntity(Line({{0, 0}, {10, 0}}));
             auto p = std::make_unique<CmPolyarcEntity>();
             p->AddVertexB(30, 0, 0, 0.5);
             p->AddVertexB(20, 0, 0, -1);
             p->AddVertexB(10, 0, 0, 0);
             g.AddEntity(std::move(p));
         },
         {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, {0, 1, -0.5, 0}},
    };
    for (const Case& row : rows) {
        CmEntities group;
        row.fill(group);
        CmEntityPtr result = SimplifyEntity(group);
        ASSERT_TRUE(result) << row.name;
        ASSERT_EQ(result->Kind(), CmKind::Polyarc) << row.name;
        auto& chain = static_cast<CmPolyarcEntity&>(*result);
        ExpectPoints(chain, row.chain, row.name);
        ASSERT_EQ(chain.Bulges.size(), row.bulges.size()) << row.name;
        for (size_t i = 0; i < row.bulges.size(); ++i)
            EXPECT_NEAR(chain.Bulges[i], row.bulges[i], 1e-12) << row.name << " bulge " << i;
    }
}

TEST(Simplify, TwoArcsClosingACircleAboutOneCentreBecomeIt)
{
    CmEntities circle;
    // Both arcs share centre and radius, and their sweeps add up to pi + pi, a full turn, so a
    // circle replaces the chain.
    circle.AddEntity(Arc(3, 4, 2, 0, kPi));
    circle.AddEntity(Arc(3, 4, 2, kPi, kPi));
    CmEntityPtr result = SimplifyEntity(circle);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->Kind(), CmKind::Circle);
    EXPECT_EQ(static_cast<CmCircleEntity&>(*result).radius, 2);

    // The first arc ends at (0, 1), where the second starts; the second ends at (-1, 2), away from
    // the start (1, 0).
    CmEntities chain; // two arcs that do not close: chained
    chain.AddEntity(Arc(0, 0, 1, 0, kPi / 2));
    chain.AddEntity(Arc(0, 2, 1, -kPi / 2, -kPi / 2));
    result = SimplifyEntity(chain);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Kind(), CmKind::Polyarc);
}

TEST(Simplify, OtherShapesOfGroupsAndPolyarcs)
{
    // A group of one gives up the member itself, whatever its kind, and is left empty; simplifying
    // the empty group then gives null. A caller must not count on the group afterwards.
    CmEntities one;
    one.AddEntity(std::make_unique<CmTextEntity>());
    CmEntityPtr member = SimplifyEntity(one);
    ASSERT_TRUE(member);
    EXPECT_EQ(member->Kind(), CmKind::Text);
    EXPECT_EQ(one.Count(), 0);
    EXPECT_FALSE(SimplifyEntity(one));

    CmEntities symbols;
    // Symbols alone become the vertices of a polyline, in order. The fourth lies 0.00005 from the
    // first, within tolerance, so it closes the ring and is not kept as a vertex: three remain.
    for (TCadPoint3D p : {TCadPoint3D{0, 0}, TCadPoint3D{1, 0}, TCadPoint3D{1, 1}, TCadPoint3D{0.00005, 0}}) {
        auto s = std::make_unique<CmSymbolEntity>();
        s->x = p.X;
        s->y = p.Y;
        symbols.AddEntity(std::move(s));
    }
    CmEntityPtr ring = SimplifyEntity(symbols);
    ASSERT_TRUE(ring);
    EXPECT_TRUE(static_cast<CmPolylineEntity&>(*ring).Closed);
    EXPECT_EQ(static_cast<CmPolylineEntity&>(*ring).Vertices.Count(), 3);

    CmEntities mixed; // symbols with lines stay as they are
    mixed.AddEntity(std::make_unique<CmSymbolEntity>());
    mixed.AddEntity(Line({{0, 0}, {1, 0}}));
    EXPECT_FALSE(SimplifyEntity(mixed));
    // A text among lines blocks the chain, even though there is only one line to place.
    CmEntities withText;
    withText.AddEntity(Line({{0, 0}, {1, 0}}));
    withText.AddEntity(std::make_unique<CmTextEntity>());
    EXPECT_FALSE(SimplifyEntity(withText));

    // A polyarc without any bulge turns into a plain polyline, which has to carry over the layer
    // and the closed flag. The source stays usable, as the lines below set its bulges again.
    CmPolyarcEntity straight;
    straight.fLayer = QStringLiteral("A");
    straight.fWeight = 2;
    straight.Closed = true;
    straight.AddVertex(0, 0, 0);
    straight.AddVertex(1, 0, 0);
    CmEntityPtr line = SimplifyEntity(straight);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Kind(), CmKind::Polyline);
    EXPECT_EQ(line->fLayer, QStringLiteral("A"));
    EXPECT_TRUE(static_cast<CmPolylineEntity&>(*line).Closed);
    straight.Bulges[0] = 0.5;
    EXPECT_FALSE(SimplifyEntity(straight));
    // Comparisons with nan are false, so a check that looks for bulges larger than some limit
    // would take this one for straight. It has to count as not straight.
    straight.Bulges[0] = std::nan("");
    EXPECT_FALSE(IsStraightPolyline(&straight));
    // Any entity may be passed in; one of another kind, here a group, is simply not a straight
    // polyline.
    EXPECT_FALSE(IsStraightPolyline(&one));
}
