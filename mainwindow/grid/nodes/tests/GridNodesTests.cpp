// The grid's nodes and what the generator hands to MicroStation, the VBA macro and the text export.
#include "mainwindow/grid/nodes/GridNodes.h"
#include "mainwindow/grid/nodes/GridPrograms.h"
#include "testdata/support/WriteFailure.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct RangeCase {
    const char* name;
    TGridRequest request;
    double xmin, ymin, xmax, ymax;
    int64_t rows, cols;
};

TEST(GridNodes, RangesSnapOutwardsAndEveryNodeIsCounted)
{
    const RangeCase rows[] = {
        {"scale 1000", {5612345.6, 5612345.6, 5612901.2, 5612901.2, 100, true}, 5612300, 5612300, 5613000, 5613000, 8, 8},
        {"negative minima floor", {-150, -150, -20, -20, 100, true}, -200, -200, 0, 0, 3, 3},
        {"whole steps stay", {0, 0, 200, 300, 100, true}, 0, 0, 200, 300, 3, 4},
        {"narrower than a step", {5, 7, 6, 8, 100, false}, 5, 7, 6, 8, 1, 1},
        {"a step that is no binary fraction", {0, 0, 7, 0.7, 0.7, true}, 0, 0, 7, 0.7, 11, 2},
        {"tenths", {0, 0, 1, 1, 0.1, true}, 0, 0, 1, 1, 11, 11},
        {"upside down", {10, 0, 0, 10, 1, false}, 10, 0, 0, 10, 0, 11},
        // Corners a few millimetres outside a grid line at the coordinates of the 2000 system: the snapped
        // range still holds them.
        {"millimetres below and above a line", {5612299.996, 6499999.997, 5612400.004, 6500100.003, 100, true},
         5612200, 6499900, 5612500, 6500200, 4, 4},
        {"millimetres off a line at step 1", {5612345.995, 6500000.999, 5612346.001, 6500001.001, 1, true},
         5612345, 6500000, 5612347, 6500002, 3, 3},
    };
    for (const RangeCase& r : rows) {
        SCOPED_TRACE(r.name);
        const TGridPlan plan = PlanGrid(r.request);
        ASSERT_EQ(plan.refusal, TGridRefusal::None);
        const TGridNodes& g = plan.nodes;
        EXPECT_NEAR(g.xmin, r.xmin, 1e-9);
        EXPECT_NEAR(g.ymin, r.ymin, 1e-9);
        EXPECT_NEAR(g.xmax, r.xmax, 1e-9);
        EXPECT_NEAR(g.ymax, r.ymax, 1e-9);
        EXPECT_EQ(g.rows, r.rows);
        EXPECT_EQ(g.cols, r.cols);
        // The last row lies on the snapped maximum: none is lost to accumulated error.
        if (r.request.round) {
            EXPECT_NEAR(g.X(g.rows - 1), r.xmax, 1e-9);
            EXPECT_NEAR(g.Y(g.cols - 1), r.ymax, 1e-9);
        }
    }
}

TEST(GridNodes, BadStepsRangesAndHugeGridsAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(PlanGrid({0, 0, 100, 100, 0, true}).refusal, TGridRefusal::Step);
    EXPECT_EQ(PlanGrid({0, 0, 100, 100, -5, true}).refusal, TGridRefusal::Step);
    EXPECT_EQ(PlanGrid({0, 0, 100, 100, nan, true}).refusal, TGridRefusal::Step);
    EXPECT_EQ(PlanGrid({0, 0, inf, 100, 10, true}).refusal, TGridRefusal::Range);
    EXPECT_EQ(PlanGrid({nan, 0, 100, 100, 10, false}).refusal, TGridRefusal::Range);
    // 100 km at step 1: counted in 64 bits before anything is drawn.
    const TGridPlan huge = PlanGrid({0, 0, 100000, 100000, 1, true});
    EXPECT_EQ(huge.refusal, TGridRefusal::TooMany);
    EXPECT_EQ(huge.count, int64_t(100001) * 100001);
    EXPECT_EQ(huge.nodes.Count(), 0);
    EXPECT_DOUBLE_EQ(huge.nodes.xmax, 100000); // the range stays for the sheet division
    // A step far below the coordinates' resolution.
    EXPECT_EQ(PlanGrid({5600000, 0, 5600001, 1, 1e-12, false}).refusal, TGridRefusal::TooMany);
    // The limit itself passes.
    const TGridPlan limit = PlanGrid({0, 0, 999, 999, 1, true});
    EXPECT_EQ(limit.refusal, TGridRefusal::None);
    EXPECT_EQ(limit.count, kGridNodeLimit);
}

TEST(GridNodes, BothNumberings)
{
    const TGridNodes g = PlanGrid({0, 0, 200, 200, 100, true}).nodes;
    ASSERT_EQ(g.Count(), 9);
    std::vector<int64_t> single, macro;
    for (int64_t r = 0; r < g.rows; ++r)
        for (int64_t c = 0; c < g.cols; ++c) {
            single.push_back(g.Number(r, c));
            macro.push_back(g.MacroNumber(r, c));
        }
    EXPECT_EQ(single, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(macro, (std::vector<int64_t>{1, 2, 3, 5, 6, 7, 9, 10, 11}));
}

// --- MicroStation ---

TGridNodes Nodes(double xmin, double ymin, double xmax, double ymax, double step)
{
    return PlanGrid({xmin, ymin, xmax, ymax, step, true}).nodes;
}

QList<QStringList> Parts(const TGridNodes& g, int kind, const QString& prefix, std::function<bool()> broken = [] {
    return false;
})
{
    QList<QStringList> parts;
    GridUstnParts(g, kind, prefix, broken, [&](const QStringList& lines) {
        parts << lines;
        return true;
    });
    return parts;
}

TEST(GridPrograms, MicroStationCellsAndNumbersGolden)
{
    const TGridNodes g = Nodes(5612300, 6500000, 5612400, 6500100, 100);
    const QList<QStringList> cells = Parts(g, gkCells, {});
    ASSERT_EQ(cells.size(), 1);
    EXPECT_EQ(cells[0], (QStringList{"Sub main", "Dim point As MbePoint", "point.z = 0.0", "MbeSendCommand \"PLACE CELL ICON \"",
                                     "point.x = 6500000.000", "point.y = 5612300.000", "MbeSendDataPoint point, 1%",
                                     "point.x = 6500100.000", "point.y = 5612300.000", "MbeSendDataPoint point, 1%",
                                     "point.x = 6500000.000", "point.y = 5612400.000", "MbeSendDataPoint point, 1%",
                                     "point.x = 6500100.000", "point.y = 5612400.000", "MbeSendDataPoint point, 1%",
                                     "MbeSendKeyIn \"null\"", "MbeSendKeyIn \"CHOOSE ELEMENT\"", "End Sub"}));
    // Each number is a keyin of its own: the prefix goes into it as it is.
    const QList<QStringList> numbers = Parts(Nodes(0, 0, 0, 100, 100), gkNumbers, QStringLiteral("Ark. 7/"));
    ASSERT_EQ(numbers.size(), 1);
    EXPECT_EQ(numbers[0], (QStringList{"Sub main", "Dim point As MbePoint", "point.z = 0.0", "MBESendKeyIn \"Active TXJ=lb\"",
                                       "MBESendKeyIn \"Place Text vi\"", "point.x = 0.000", "point.y = 0.000",
                                       "MBESendKeyIn \"Ark. 7/1\"", "MbeSendDataPoint point, 1%", "MbeSendReset",
                                       "point.x = 100.000", "point.y = 0.000", "MBESendKeyIn \"Ark. 7/2\"",
                                       "MbeSendDataPoint point, 1%", "MbeSendReset", "MbeSendKeyIn \"null\"",
                                       "MbeSendKeyIn \"CHOOSE ELEMENT\"", "End Sub"}));
    // A prefix that would end the keyin (";" starts a keyin of its own, a quote, a line end) runs nothing.
    for (const char* prefix : {"A;MACRO x", "A\"B", "A\nB"})
        EXPECT_TRUE(Parts(Nodes(0, 0, 0, 100, 100), gkNumbers, QString::fromUtf8(prefix)).isEmpty()) << prefix;
}

int DataPoints(const QStringList& part)
{
    return int(part.count(QStringLiteral("MbeSendDataPoint point, 1%")));
}

TEST(GridPrograms, PartsCloseAtMultiplesOf200AndAfter200Nodes)
{
    // Rows of 10 nodes: the numbers 1..10, 12..21, ...; 200 falls inside a row's numbers.
    const QList<QStringList> tens = Parts(Nodes(0, 0, 2900, 900, 100), gkCells, {});
    ASSERT_EQ(tens.size(), 2);
    // Number 200 is the 9th node of row 18 (numbers 199..208 with 11 per row): 18 * 10 + 2 = 182 nodes.
    EXPECT_EQ(DataPoints(tens[0]), 182);
    EXPECT_EQ(DataPoints(tens[1]), 300 - 182);
    // Rows of 9, 19, 39, 99 nodes never reach a multiple of 200: the parts close after 200 nodes.
    for (int row : {9, 19, 39, 99}) {
        SCOPED_TRACE(row);
        const QList<QStringList> parts = Parts(Nodes(0, 0, 100.0 * (1000 / row), 100.0 * (row - 1), 100), gkNumbers, {});
        int64_t total = 0;
        for (const QStringList& p : parts) {
            EXPECT_LE(DataPoints(p), kGridMacroPart);
            EXPECT_EQ(p.last(), QStringLiteral("End Sub"));
            total += DataPoints(p);
        }
        EXPECT_EQ(total, int64_t(row) * (1000 / row + 1));
        EXPECT_GE(parts.size(), 5);
    }
}

TEST(GridPrograms, ABreakStopsBeforeThePartRuns)
{
    int asked = 0;
    // Broken at the first part's close: nothing runs.
    EXPECT_TRUE(Parts(Nodes(0, 0, 1900, 900, 100), gkCells, {}, [&] { return ++asked > 0; }).isEmpty());
    // Broken at the third row end: no part was closed yet, nothing runs.
    asked = 0;
    EXPECT_TRUE(Parts(Nodes(0, 0, 900, 900, 100), gkCells, {}, [&] { return ++asked == 3; }).isEmpty());
    // A run that fails (an aborted wait) ends the drawing.
    int runs = 0;
    EXPECT_FALSE(GridUstnParts(Nodes(0, 0, 4900, 900, 100), gkCells, {}, [] { return false; },
                               [&](const QStringList&) { return ++runs < 1; }));
    EXPECT_EQ(runs, 1);
}

TEST(GridPrograms, MicroStationCrossesProgramGolden)
{
    const QStringList lines = GridUstnCrosses(Nodes(-150, 6500000, 0, 6500100, 100), QStringLiteral("/tmp/a\"b/vtustnc.bab"));
    QStringList expected{"Sub main", "Dim point As MbePoint", "point.z = 0.0", "Dim i as double", "Dim j as double",
                         "Dim ci as long", "Dim cj as long", "MbeSendCommand \"PLACE SMARTLINE \"", "for ci=0 to 1",
                         "i = 6500000.000 + ci*100.000", "If FileExists(\"/tmp/a\"\"b/vtustnc.bab\") Then", "Exit For",
                         "End If", "for cj=0 to 2", "j = -200.000 + cj*100.000"};
    for (const auto& end : {std::pair{"point.x = i", "point.y = j-5.000"}, {"point.x = i", "point.y = j+5.000"},
                            {"point.x = i-5.000", "point.y = j"}, {"point.x = i+5.000", "point.y = j"}})
        expected << "point.x = i" << "point.y = j" << "MbeSendDataPoint point, 1%" << end.first << end.second
                 << "MbeSendDataPoint point, 1%" << "MbeSendReset";
    expected << "next cj" << "next ci" << "MbeSendKeyIn \"null\"" << "MbeSendKeyIn \"CHOOSE ELEMENT\"" << "End Sub";
    EXPECT_EQ(lines, expected);
}

// The numbers of "name = value" lines, in order.
std::vector<double> Assigned(const QStringList& lines, const QString& name)
{
    std::vector<double> values;
    for (const QString& l : lines)
        if (l.startsWith(name + QStringLiteral(" = ")))
            values.push_back(l.mid(name.size() + 3).toDouble());
    return values;
}

// A step under a thousandth of a unit: the programs write the decimals it needs, so each node keeps its
// own place and the crosses their step and arms; round grids keep their 3 decimals.
TEST(GridPrograms, FineStepsGetTheDecimalsTheyNeed)
{
    const TGridNodes fine = Nodes(0, 0, 0.0008, 0.0008, 0.0004);
    const QList<QStringList> cells = Parts(fine, gkCells, {});
    ASSERT_EQ(cells.size(), 1);
    const std::vector<double> xs = Assigned(cells[0], QStringLiteral("point.x")), ys = Assigned(cells[0], QStringLiteral("point.y"));
    ASSERT_EQ(xs.size(), 9u);
    for (size_t k = 0; k < xs.size(); ++k) {
        EXPECT_NEAR(xs[k], 0.0004 * double(k % 3), 1e-12) << k;
        EXPECT_NEAR(ys[k], 0.0004 * double(k / 3), 1e-12) << k;
    }
    const QStringList crosses = GridUstnCrosses(fine, QStringLiteral("/tmp/vtustnc.bab"));
    EXPECT_TRUE(crosses.contains(QStringLiteral("i = 0.00000 + ci*0.00040"))) << crosses.join(u'\n').toStdString();
    EXPECT_TRUE(crosses.contains(QStringLiteral("point.y = j+0.00002"))) << crosses.join(u'\n').toStdString();
    // An odd step on a round range: the step itself and its arms.
    const QStringList odd = GridUstnCrosses(Nodes(0, 0, 0.003, 0.003, 0.0015), QStringLiteral("/tmp/vtustnc.bab"));
    EXPECT_TRUE(odd.contains(QStringLiteral("i = 0.000000 + ci*0.001500"))) << odd.join(u'\n').toStdString();
    EXPECT_TRUE(odd.contains(QStringLiteral("point.x = i-0.000075")));
    EXPECT_TRUE(Parts(Nodes(0, 0, 100, 100, 100), gkCells, {})[0].contains(QStringLiteral("point.x = 100.000")));
}

TEST(GridPrograms, VbaRequestHasTenLinesWithSixDecimals)
{
    const TGridNodes g = Nodes(5612345.6, -150, 5612901.2, -20, 100);
    EXPECT_EQ(GridVbaRequest(1, g, {}, {}, QStringLiteral("/t/vtustnc.bab")),
              (QStringList{"DrawGrid", "1", "100.000000", "5612300.000000", "-200.000000", "5613000.000000", "0.000000", "",
                           "", "/t/vtustnc.bab"}));
    const QStringList withBreaks = GridVbaRequest(0, g, QStringLiteral("b\r\nk"), QStringLiteral("P\n"), QStringLiteral("/t/x"));
    ASSERT_EQ(withBreaks.size(), 10);
    EXPECT_EQ(withBreaks[7], QStringLiteral("b  k"));
    EXPECT_EQ(withBreaks[8], QStringLiteral("P "));
}

TEST(GridPrograms, ExportWritesEveryNodeAndKeepsTheOldFileOnFailure)
{
    testsupport::TempTree tree;
    const QString target = tree.write(QStringLiteral("siatka.txt"), "old\r\n");
    const TGridNodes g = Nodes(-150, 0, 0, 200, 100);
    QString error;
    ASSERT_TRUE(WriteGridExport(target, g, QStringLiteral("P"), &error)) << error.toStdString();
    EXPECT_EQ(tree.read(QStringLiteral("siatka.txt")),
              "P1 -200.000 0.000\r\nP2 -200.000 100.000\r\nP3 -200.000 200.000\r\n"
              "P5 -100.000 0.000\r\nP6 -100.000 100.000\r\nP7 -100.000 200.000\r\n"
              "P9 0.000 0.000\r\nP10 0.000 100.000\r\nP11 0.000 200.000\r\n");
    {
        const WriteFailureGuard limit;
        EXPECT_FALSE(WriteGridExport(target, Nodes(0, 0, 10000, 10000, 100), QStringLiteral("P"), &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(tree.read(QStringLiteral("siatka.txt")).left(19), "P1 -200.000 0.000\r\n");
    EXPECT_EQ(QDir(tree.path()).entryList(QDir::Files), QStringList{QStringLiteral("siatka.txt")});
}

} // namespace
