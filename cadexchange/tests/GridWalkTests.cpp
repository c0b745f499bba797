// The walk over the grid's crosses: the crosses offered, the predicted view centres, the lines to the
// design crosses, the origin, the detection on the raster and its bounds, the break.
#include "cadexchange/GridWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

struct Click {
    double e, n;
};

// A port whose user answers each cross from a function; it records what the walk did.
class ScriptedPort : public TGridWalkPort {
public:
    std::function<std::optional<Click>(int col, int row)> user = [](int, int) { return std::nullopt; };
    std::function<bool(double e, double n, int& c, int& r)> pixels = [](double e, double n, int& c, int& r) {
        c = int(std::lround(e));
        r = int(std::lround(100 - n));
        return true;
    };
    int breakAfterPrompts = -1;

    struct Asked {
        int col, row;
        double designE, designN;
        std::optional<Click> centre; // the view centre set before the prompt
    };
    std::vector<Asked> asked;
    std::vector<std::array<double, 4>> lines;

    bool Broken() override { return breakAfterPrompts >= 0 && int(asked.size()) >= breakAfterPrompts; }
    void Centre(double e, double n) override { centre_ = Click{e, n}; }
    bool Ask(int col, int row, double de, double dn, double& e, double& n) override
    {
        asked.push_back({col, row, de, dn, centre_});
        centre_.reset();
        const std::optional<Click> c = user(col, row);
        if (c)
            e = c->e, n = c->n;
        return c.has_value();
    }
    void Draw(double e1, double n1, double e2, double n2) override { lines.push_back({e1, n1, e2, n2}); }
    bool ToPixels(double e, double n, int& c, int& r) override { return pixels(e, n, c, r); }

private:
    std::optional<Click> centre_;
};

TGridWalkSetup CountedGrid(int rows, int cols, double step = 100)
{
    TGridWalkSetup s = GridWalkStart(step, step, rows, cols, true, 0, 0, false, 0);
    return s;
}

TEST(GridWalk, RoundToStepIsTheNearestMultiple)
{
    const struct {
        double value, step, expected;
    } rows[] = {{-120, 100, -100}, {349.7, 100, 300}, {350, 100, 400}, {-150, 100, -100},
                {-151, 100, -200}, {0, 50, 0},        {6500012.4, 100, 6500000}, {-5.2, 0.5, -5}};
    for (const auto& r : rows)
        EXPECT_EQ(RoundToStep(r.value, r.step), r.expected) << r.value << " by " << r.step;
}

TEST(GridWalk, StartValues)
{
    const TGridWalkSetup s = GridWalkStart(50, 25, 6, 9, false, 500, 300, true, 720);
    EXPECT_EQ(s.rows, 5);
    EXPECT_EQ(s.cols, 8);
    EXPECT_EQ(s.xa, 300);
    EXPECT_EQ(s.ya, 500);
    EXPECT_EQ(s.StX, 80);
    EXPECT_FALSE(s.calcorgin);
    EXPECT_EQ(GridWalkStart(50, 25, 6, 9, true, 0, 0, false, 0).StX, 50);
}

TEST(GridWalk, WithoutDetectionEveryCrossIsOfferedOnce)
{
    ScriptedPort port;
    const TGridWalkResult r = RunGridWalk(CountedGrid(6, 9), port);
    ASSERT_EQ(port.asked.size(), 54u);
    EXPECT_EQ(r.prompts, 54);
    EXPECT_TRUE(port.lines.empty());
    EXPECT_FALSE(r.broken);
    EXPECT_EQ(port.asked[0].col, 0);
    EXPECT_EQ(port.asked[9].row, 1);
    EXPECT_EQ(port.asked.back().col, 8);
    EXPECT_EQ(port.asked.back().row, 5);
}

TEST(GridWalk, GivenOriginDrawsToTheDesignCrossWhereverTheClickLies)
{
    TGridWalkSetup s = GridWalkStart(50, 50, 2, 3, false, 500, 300, false, 0);
    ScriptedPort port;
    port.user = [](int col, int row) -> std::optional<Click> {
        if (col == 2 && row == 1)
            return Click{7777, 8888};
        return std::nullopt;
    };
    RunGridWalk(s, port);
    ASSERT_EQ(port.lines.size(), 1u);
    EXPECT_EQ(port.lines[0][0], 7777);
    EXPECT_EQ(port.lines[0][2], 300 + 2 * 50);
    EXPECT_EQ(port.lines[0][3], 500 + 50);
}

TEST(GridWalk, NearestCrossOriginFromTheFirstClick)
{
    for (const auto& [x0, xa] : {std::pair{349.7, 300.0}, std::pair{350.0, 400.0}, std::pair{-120.0, -100.0}}) {
        ScriptedPort port;
        port.user = [x0 = x0](int col, int row) -> std::optional<Click> {
            if (col == 1 && row == 0)
                return Click{x0 + 100, 1020};
            return std::nullopt;
        };
        RunGridWalk(CountedGrid(1, 3), port);
        ASSERT_EQ(port.lines.size(), 1u);
        EXPECT_EQ(port.lines[0][2], xa + 100) << x0;
        EXPECT_EQ(port.lines[0][3], 1000);
    }
}

// The raster's crosses: turned and with 0.9 units a column, cross (0, 0) at (1000.4, 2000.3).
Click RasterCross(int col, int row)
{
    const double a = 0.02, k = 0.9;
    const double ve = k * std::cos(a), vn = k * std::sin(a) * 100;
    return {1000.4 + col * ve * 100 - row * vn, 2000.3 + row * ve * 100 + col * vn};
}

TEST(GridWalk, TheSpacingEstimateComesFromClicksOnOneRow)
{
    ScriptedPort port;
    // Column 0 of rows 0 and 1 first: no estimate yet, the prediction keeps the start value.
    port.user = [](int col, int row) -> std::optional<Click> {
        if (col == 0)
            return RasterCross(col, row);
        if (row == 2)
            return RasterCross(col, row);
        return std::nullopt;
    };
    RunGridWalk(CountedGrid(3, 4), port);
    // Row 1, column 1 is predicted with the start vector (100 a column) from row 1's origin guess.
    const auto& r1c1 = port.asked[5];
    ASSERT_EQ(r1c1.col, 1);
    ASSERT_EQ(r1c1.row, 1);
    ASSERT_TRUE(r1c1.centre);
    EXPECT_NEAR(r1c1.centre->e, RasterCross(0, 0).e + 100, 1e-9);
    // After two clicks on row 2 the estimate is measured: column 3 is predicted on the raster.
    const auto& r2c3 = port.asked[11];
    ASSERT_EQ(r2c3.col, 3);
    ASSERT_TRUE(r2c3.centre);
    EXPECT_NEAR(r2c3.centre->e, RasterCross(3, 2).e, 1e-6);
    EXPECT_NEAR(r2c3.centre->n, RasterCross(3, 2).n, 1e-6);
    EXPECT_EQ(port.lines.size(), 3u + 3u);
}

TEST(GridWalk, ARepeatedClickIsSkipped)
{
    ScriptedPort port;
    port.user = [](int, int) -> std::optional<Click> { return Click{5, 5}; };
    RunGridWalk(CountedGrid(1, 3), port);
    EXPECT_EQ(port.lines.size(), 1u);
}

// Detection on a raster of 100 x 100 pixels whose pixels are drawing units (column = east, row =
// 100 - north) with crosses every 10 units from (5, 5).
TGridWalkSetup Detecting()
{
    TGridWalkSetup s = GridWalkStart(10, 10, 1, 1, true, 0, 0, false, 0);
    s.autoDetect = true;
    s.boxMinE = 0, s.boxMinN = 0, s.boxMaxE = 100, s.boxMaxN = 100;
    s.imageWidth = 100, s.imageHeight = 100;
    return s;
}

TEST(GridWalk, DetectionOffersTheCrossesWithin20PixelsOfTheRaster)
{
    for (double first : {-15.0, -16.0}) {
        ScriptedPort port;
        // Column 0 two steps east of `first`: the walk goes east to the raster's edge, then west of
        // column 0 down to column -2 at `first`; column -3, 25 or 26 pixels off, is not offered.
        port.user = [first](int col, int row) -> std::optional<Click> {
            return Click{first + 20 + col * 10.0, 5 + row * 10.0};
        };
        const TGridWalkResult r = RunGridWalk(Detecting(), port);
        int west = 0, east = 0;
        for (const auto& a : port.asked)
            west = std::min(west, a.col), east = std::max(east, a.col);
        SCOPED_TRACE(first);
        EXPECT_EQ(west, -2);
        EXPECT_EQ(east, 11);
        EXPECT_FALSE(r.broken);
        EXPECT_GT(r.lines, 0);
    }
    // The 20-pixel margin itself: a cross at -20 is offered, one at -21 is not.
    for (const auto& [edge, offered] : {std::pair{-20.0, true}, std::pair{-21.0, false}}) {
        ScriptedPort port;
        port.user = [edge = edge](int col, int row) -> std::optional<Click> {
            return Click{edge + 30 + col * 10.0, 5 + row * 10.0};
        };
        RunGridWalk(Detecting(), port);
        int west = 0;
        for (const auto& a : port.asked)
            west = std::min(west, a.col);
        EXPECT_EQ(west, offered ? -3 : -2) << edge;
    }
}

TEST(GridWalk, DegenerateEstimatesEndAfterBoundedPrompts)
{
    const struct {
        const char* name;
        std::function<std::optional<Click>(int, int)> user;
    } cases[] = {
        {"column 1 west of column 0", [](int col, int row) -> std::optional<Click> { return Click{50 - col * 10.0, 5 + row * 10.0}; }},
        {"column 1 at column 0", [](int col, int row) -> std::optional<Click> { return Click{50 + (col ? 0.001 : 0), 5 + row * 10.0}; }},
        {"every cross cancelled", [](int, int) -> std::optional<Click> { return std::nullopt; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port;
        port.user = c.user;
        const TGridWalkSetup s = Detecting();
        const int bound = GridWalkBound(s);
        RunGridWalk(s, port);
        const int most = (2 * bound + 1) * (2 * bound + 1);
        EXPECT_LE(int(port.asked.size()), most);
        EXPECT_GT(port.asked.size(), 0u);
    }
}

TEST(GridWalk, APixelErrorEndsTheDetectionAndTheCrossIsOffered)
{
    ScriptedPort port;
    port.pixels = [](double, double, int&, int&) { return false; };
    port.user = [](int col, int row) -> std::optional<Click> { return Click{5 + col * 10.0, 5 + row * 10.0}; };
    TGridWalkSetup s = Detecting();
    s.rows = 1, s.cols = 2;
    RunGridWalk(s, port);
    // Without detection the counts end the walk: 2 rows of 3.
    EXPECT_EQ(port.asked.size(), 6u);
}

TEST(GridWalk, TheBreakEndsTheWalk)
{
    ScriptedPort port;
    port.breakAfterPrompts = 5;
    port.user = [](int col, int row) -> std::optional<Click> { return Click{5 + col * 10.0, 5 + row * 10.0}; };
    const TGridWalkResult r = RunGridWalk(CountedGrid(6, 9), port);
    EXPECT_TRUE(r.broken);
    EXPECT_EQ(port.asked.size(), 5u);
    EXPECT_EQ(port.lines.size(), 5u);
}

TEST(GridWalk, CrossPrompt)
{
    EXPECT_EQ(GridCrossPrompt(QStringLiteral("Wskaż punkt na rastrze:"), QStringLiteral("kolumna"), QStringLiteral("wiersz"), 2, 0),
              QStringLiteral("Wskaż punkt na rastrze: kolumna 3, wiersz 1"));
}

} // namespace
