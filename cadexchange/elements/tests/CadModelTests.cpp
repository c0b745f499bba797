// The element model's ownership, defaults and small operations.
#include "cadexchange/elements/CadModel.h"

#include <gtest/gtest.h>

using namespace elements;

TEST(CadModel, NewEntitiesHoldTheirDefaults)
{
    CmSymbolEntity symbol;
    EXPECT_EQ(symbol.scale, 1.0);
    EXPECT_TRUE(symbol.Attributes.empty());
    CmTextEntity text;
    EXPECT_EQ(text.FontHeight, 1.0);
    EXPECT_EQ(text.FontWidith, 1.0);
    EXPECT_EQ(text.alignment, 0);
    EXPECT_FALSE(IsGraphicEntity(&text));
    EXPECT_TRUE(IsGraphicEntity(&symbol));
    CmArcEntity arc;
    EXPECT_EQ(arc.Kind(), CmKind::Arc);
    EXPECT_NE(arc.Kind(), CmKind::Circle);
}

TEST(CadModel, GroupsGiveNoMemberOutsideAndHandOverTakenOnes)
{
    CmEntities group;
    group.AddEntity(std::make_unique<CmTextEntity>());
    group.AddEntity(std::make_unique<CmCircleEntity>());
    // Valid indexes run from 0 to Count() - 1, so -1 and Count() itself are the nearest misses on
    // either side; both give null instead of throwing.
    EXPECT_EQ(group.GetEntity(-1), nullptr);
    EXPECT_EQ(group.GetEntity(group.Count()), nullptr);
    group.SelectAll();
    EXPECT_TRUE(group.GetEntity(1)->Selected);
    // Taking moves ownership to the caller and shortens the group: the text leaves, the circle
    // stays and Count() falls from 2 to 1. An index past the end, such as 5 below, gives null.
    CmEntityPtr taken = group.TakeEntity(0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Kind(), CmKind::Text);
    EXPECT_EQ(group.Count(), 1);
    EXPECT_EQ(group.TakeEntity(5), nullptr);
}

TEST(CadModel, PolyarcKeepsOneBulgePerVertex)
{
    CmPolyarcEntity chain;
    chain.AddVertex(0, 0, 0);
    chain.AddVertexB(1, 0, 0, 0.4142);
    chain.AddVertex(2, 0, 0);
    // Bulges runs parallel to Vertices, so the plain AddVertex has to add a 0 for its vertex;
    // without it 0.4142 would belong to the wrong one.
    EXPECT_EQ(chain.Bulges, (std::vector<double>{0, 0.4142, 0}));
    chain.DeleteVertex(0);
    EXPECT_EQ(chain.Vertices.Count(), 2);
    // Deleting vertex 0 must drop its bulge as well, which leaves 0.4142 with (1, 0), the vertex
    // it came with.
    EXPECT_EQ(chain.Bulges, (std::vector<double>{0.4142, 0}));
    EXPECT_THROW(chain.DeleteVertex(7), std::out_of_range);
    // A delete that throws must not have shortened the bulges first, or the two lists would be out
    // of step.
    EXPECT_EQ(chain.Bulges.size(), 2u);
}

TEST(CadModel, AttributeStringsSkipEmptyValuesOnRequest)
{
    CmSymbolEntity symbol;
    for (auto [tag, value] : {std::pair{"A", "1"}, std::pair{"B", ""}}) {
        auto attribute = std::make_unique<CmTextEntity>();
        attribute->XDataString = QString::fromLatin1(tag);
        attribute->Text = QString::fromLatin1(value);
        symbol.Attributes.push_back(std::move(attribute));
    }
    // Skipping B drops its separator too, so no semicolon is left at the end.
    EXPECT_EQ(symbol.GetAttrString(true), QStringLiteral("A=1"));
    EXPECT_EQ(symbol.GetAttrString(false), QStringLiteral("A=1;B="));
    EXPECT_EQ(CmSymbolEntity().GetAttrString(false), QString());
}

TEST(CadModel, DestinationPointFollowsTheLeader)
{
    struct Case {
        const char* name;
        std::vector<TCadPoint3D> leader;
        double x, y;
    };
    // The text's own point (7, 8) is the answer until the leader has a segment. Then the slope of
    // the first segment decides: a rise of 0.005 over 5 counts as flat and gives the last vertex
    // (9, 3), a rise of 2 over 5 gives the first vertex (0, 0).
    const Case rows[] = {
        {"no leader", {}, 7, 8},
        {"one vertex", {{1, 1, 0}}, 7, 8},
        {"flat first segment: last vertex", {{0, 0, 0}, {5, 0.005, 0}, {9, 3, 0}}, 9, 3},
        {"steep first segment: first vertex", {{0, 0, 0}, {5, 2, 0}, {9, 3, 0}}, 0, 0},
    };
    for (const Case& row : rows) {
        CmTextEntity text;
        text.x = 7;
        text.y = 8;
        if (!row.leader.empty()) {
            text.Leader = std::make_unique<CmPolylineEntity>();
            for (const TCadPoint3D& p : row.leader)
                text.Leader->AddVertex(p.X, p.Y, p.Z);
        }
        double x = 0, y = 0;
        text.GetDestinationPoint(x, y);
        EXPECT_EQ(x, row.x) << row.name;
        EXPECT_EQ(y, row.y) << row.name;
    }
}

TEST(CadModel, CopyingPropertiesFromATextLeavesStyleAndWeight)
{
    CmTextEntity text;
    text.fLayer = QStringLiteral("T");
    text.fColor = 4;
    CmPolylineEntity line;
    line.fLineStyle = QStringLiteral("DASH");
    line.fWeight = 3;
    // A text source passes on layer and colour, so DASH and 3 must survive here; a polyline
    // source, as below, passes on style and weight as well.
    line.CopyPropertiesFromEntity(text);
    EXPECT_EQ(line.fLayer, QStringLiteral("T"));
    EXPECT_EQ(line.fColor, 4);
    EXPECT_EQ(line.fLineStyle, QStringLiteral("DASH"));
    EXPECT_EQ(line.fWeight, 3);
    CmPolylineEntity other;
    other.CopyPropertiesFromEntity(line);
    EXPECT_EQ(other.fLineStyle, QStringLiteral("DASH"));
    EXPECT_EQ(other.fWeight, 3);
}
