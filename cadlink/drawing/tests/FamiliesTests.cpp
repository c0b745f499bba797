// Every family's drawing members against the simulated CAD: what the link sends or calls, and what
// the CAD's drawing holds afterwards (element in CAD axes, layer, colour, weight, style, height,
// rotation, alignment).
#include "cadlink/drawing/Blocks.h"
#include "cadlink/drawing/Lines.h"
#include "cadlink/tests/LinkTestSupport.h"

#include <cmath>
#include <numbers>

using namespace linktest;

namespace {

using Check = std::function<void(const cadsim::Document&)>;

struct Row {
    const char* name;
    const char* profile;
    int32_t cadType;
    bool automation;
    std::function<void(cadsim::Simulator&)> prepare; // after the connection
    std::function<int()> operation;
    int result;
    QStringList sent;        // each contained in a sent line, in this order
    bool onlyThese = false;  // and nothing else was sent
    Check check;
};

const cadsim::Element& Last(const cadsim::Document& d)
{
    static const cadsim::Element none;
    return d.elements.empty() ? none : d.elements.back();
}

void Points(const cadsim::Element& e, std::vector<cadsim::Point3> expected)
{
    ASSERT_EQ(e.points.size(), expected.size()) << Std(e.type);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(e.points[i].x, expected[i].x, 1e-9);
        EXPECT_NEAR(e.points[i].y, expected[i].y, 1e-9);
        EXPECT_NEAR(e.points[i].z, expected[i].z, 1e-9);
    }
}

Check Is(const char* type, std::vector<cadsim::Point3> points, std::function<void(const cadsim::Element&)> more = {})
{
    return [=](const cadsim::Document& d) {
        const cadsim::Element& e = Last(d);
        EXPECT_EQ(Std(e.type), std::string(type));
        Points(e, points);
        if (more)
            more(e);
    };
}

Check Nothing()
{
    return [](const cadsim::Document& d) { EXPECT_TRUE(d.elements.empty()) << Std(Last(d).type); };
}

class Families : public LinkTest {
protected:
    void Run(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            ClearStores();
            Connect(row.profile, row.cadType == cadAcadR14 ? cadAcad : row.cadType, row.automation);
            CadLink().CadType = row.cadType;
            if (row.prepare)
                row.prepare(*sim);
            sim->journal().Clear();
            EXPECT_EQ(row.operation(), row.result);
            const QStringList sent = Sent();
            EXPECT_EQ(Std(MissingInOrder(sent, row.sent, false)), "") << Std(sent.join(u'\n'));
            if (row.onlyThese) {
                EXPECT_EQ(sent.size(), row.sent.size()) << Std(sent.join(u'\n'));
            }
            if (row.check)
                row.check(*sim->drawing().Active());
            EXPECT_FALSE(CadLink().LinkOpen);
            TearDown();
            SetUp();
        }
    }
    cadsim::Document& Doc() { return *sim->drawing().Active(); }
};

TEST_F(Families, LinesAndRectangles)
{
    auto line = [] { return DrawCadLine(100, 200, 0, 110, 200, 0); };
    auto rect = [] { return DrawCadRect(0, 0, 10, 20); };
    const std::vector<cadsim::Point3> ends{{200, 100, 0}, {200, 110, 0}};
    const std::vector<cadsim::Point3> corners{{0, 0, 0}, {0, 10, 0}, {20, 10, 0}, {20, 0, 0}};
    Run({
        {"AutoCAD, automation", "autocad", cadAcad, true, {}, line, 1, {}, true, Is("LINE", ends)},
        {"AutoCAD, command", "autocad", cadAcad, false, {}, line, 1,
         {"\"_LINE 200.0000,100.0000,0.0000 200.0000,110.0000,0.0000\\r\\r\""}, false, Is("LINE", ends)},
        {"IntelliCAD, point objects", "intellicad", cadIcad, true, {}, line, 1, {}, true, Is("LINE", ends)},
        {"MicroStation V7", "microstation-v7", cadUstn7, true, {}, line, 1,
         {"\"place line;xy=200.0000,100.0000;xy=200.0000,110.0000;nocommand\""}, false, Is("LINE", ends)},
        {"MicroStation V8, drawing mode: the object model", "microstation-v8", cadUstn8, true,
         [](cadsim::Simulator&) { SetDrawingMode(true); }, line, 1, {}, true, Is("LINE", ends)},
        {"MicroStation V8 outside the drawing mode: the keyin", "microstation-v8", cadUstn8, true, {}, line, 1,
         {"place line;xy=200.0000,100.0000;xy=200.0000,110.0000;nocommand"}, false, Is("LINE", ends)},
        {"TurboCAD", "turbocad", cadTurbo, true, {}, line, 1, {}, true, Is("LINE", ends)},
        {"DesignCAD", "designcad", cadDesign, true, {}, line, 1, {}, true, Is("LINE", ends)},
        {"CorelDRAW", "coreldraw", cadCorel, true, {}, line, 1, {}, true, Is("LINE", ends)},
        {"AutoCAD rectangle, automation", "autocad", cadAcad, true, {}, rect, 1, {}, true,
         Is("LWPOLYLINE", corners, [](const cadsim::Element& e) { EXPECT_TRUE(e.placement.closed); })},
        // R14 takes the command route, which no channel serves.
        {"AutoCAD R14: always the command", "autocad", cadAcadR14, true, {}, rect, -100, {}, true, Nothing()},
        {"IntelliCAD rectangle of point objects", "intellicad", cadIcad, true,
         [](cadsim::Simulator&) { CadLink().IcadUseSendCommand = false; }, rect, 1, {}, true, Is("LWPOLYLINE", corners)},
        {"IntelliCAD 237: the command", "intellicad", cadIcad, true, [](cadsim::Simulator&) { CadLink().CadVersion = 237; }, rect,
         1, {"_Rectangle 0.000,0.000\\r20.000,10.000\\r"}, false, Is("LWPOLYLINE", corners)},
        {"MicroStation rectangle", "microstation-v7", cadUstn7, true, {}, rect, 1,
         {"active fill off;place block orthogonal;xy=0.000000,0.000000;xy=20.000000,10.000000;null"}, false, Is("SHAPE", corners)},
        {"TurboCAD rectangle", "turbocad", cadTurbo, true, {}, rect, 1, {}, true, Is("SHAPE", corners)},
        {"DesignCAD has no rectangle", "designcad", cadDesign, true, {}, rect, -100, {}, true, Nothing()},
        {"CorelDRAW has no rectangle", "coreldraw", cadCorel, true, {}, rect, -100, {}, true, Nothing()},
    });
}

} // namespace
