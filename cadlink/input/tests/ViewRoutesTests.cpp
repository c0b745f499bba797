// Zoom and extents on every route against the simulated CAD in process: the CAD's view after the zoom,
// the boxes the selection, the last shape, the variables, the model range and
// DesignCAD's four- and six-argument members give.
#include "cadlink/tests/LinkTestSupport.h"
#include "cadlink/CadLinkStateSetup.h"

#include "platform/os/Variant.h"

using namespace linktest;

namespace {

constexpr double kE = 7500000.123, kN = 5600000.456;

struct Route {
    const char* name;
    const char* profile;
    int32_t cadType;
    bool automation;
};

class ViewRoutes : public LinkTest {
protected:
    void Open(const Route& route, const QString& script = {})
    {
        ClearStores();
        Connect(route.profile, route.cadType, route.automation);
        if (route.cadType == cadUstn7 && route.automation)
            CadLinkStateForSetup().settings.useaxauto = true;
        QString why;
        ASSERT_TRUE(sim->RunScript(script, &why)) << Std(why);
        sim->journal().Clear();
    }
    void Next()
    {
        TearDown();
        SetUp();
    }
    const cadsim::View& View()
    {
        QCoreApplication::processEvents();
        return sim->drawing().Active()->view;
    }
    std::string JournalText() const { return Std(Journal().join('\n')); }
};

TEST_F(ViewRoutes, ZoomToAPointMovesTheView)
{
    const struct {
        Route route;
        const char* prompt;
        const char* script;
        double width, height; // the view's size after, 0: unchanged
    } rows[] = {
        {{"V8 keyin", "microstation-v8", cadUstn8, false}, "", "", 0, 0},
        {{"V7 macro with a prompt", "microstation-v7", cadUstn7, false}, "Pokaż \"punkt\"", "", 0, 0},
        {{"V8 queue with a prompt", "microstation-v8", cadUstn8, true}, "Pokaż", "", 0, 0},
        {{"IntelliCAD window from the screen", "intellicad", cadIcad, true}, "",
         "variable SCREENSIZE 1200,800\nvariable VIEWSIZE 100\nvariable VIEWCTR 0,0,0", 150, 100},
        {{"AutoCAD centre", "autocad", cadAcad, true}, "", "variable VIEWSIZE 40", 60, 40},
        {{"AutoCAD command", "autocad", cadAcad, false}, "", "", 0, 0},
        {{"TurboCAD", "turbocad", cadTurbo, true}, "", "", 0, 0},
        {{"DesignCAD", "designcad", cadDesign, true}, "", "", 0, 0},
        {{"DesignCAD Express", "designcad-express", cadDesign, true}, "", "", 0, 0},
        {{"CorelDRAW", "coreldraw", cadCorel, true}, "", "", 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.route.name);
        Open(row.route, QString::fromLatin1(row.script));
        const cadsim::View before = View();
        EXPECT_EQ(ZoomCadCenter(kN, kE, 12.5, QString::fromUtf8(row.prompt)), 1) << JournalText();
        EXPECT_NEAR(View().center.x, kE, 1e-6) << JournalText();
        EXPECT_NEAR(View().center.y, kN, 1e-6);
        EXPECT_NEAR(View().width, row.width ? row.width : before.width, 1e-9);
        EXPECT_NEAR(View().height, row.height ? row.height : before.height, 1e-9);
        Next();
    }
}

TEST_F(ViewRoutes, TheKeyinWritesTheEastingFirst)
{
    Open({"V8", "microstation-v8", cadUstn8, false});
    ZoomCadCenter(kN, kE, 12.5, QString());
    EXPECT_FALSE(Sent().filter(QStringLiteral("PAN VIEW 1;xy=7500000.123000,5600000.456000,12.500000")).isEmpty()) << JournalText();
}

TEST_F(ViewRoutes, ZoomToAWindow)
{
    for (const Route& route : {Route{"V8", "microstation-v8", cadUstn8, true}, Route{"AutoCAD", "autocad", cadAcad, true},
                               Route{"GstarCAD without ZoomWindow", "gstarcad", cadIcad, true}}) {
        SCOPED_TRACE(route.name);
        Open(route);
        if (route.profile == std::string("gstarcad"))
            CadLinkStateForSetup().platform.CadName = QStringLiteral("GStarCAD");
        EXPECT_EQ(ZoomCadWindow(kN - 50, kE - 75, kN + 50, kE + 75), 1) << JournalText();
        EXPECT_NEAR(View().center.x, kE, 1e-4);
        EXPECT_NEAR(View().center.y, kN, 1e-4);
        EXPECT_NEAR(View().width, 150, 1e-4);
        EXPECT_NEAR(View().height, 100, 1e-4);
        if (route.profile == std::string("gstarcad")) {
            EXPECT_TRUE(Journal().filter(QStringLiteral("ZoomWindow")).isEmpty()) << JournalText();
            EXPECT_FALSE(Journal().filter(QStringLiteral("_Zoom _w")).isEmpty()) << JournalText();
        }
        Next();
    }
    Open({"TurboCAD", "turbocad", cadTurbo, true});
    EXPECT_EQ(ZoomCadWindow(0, 0, 1, 1), -100);
}

TEST_F(ViewRoutes, SelectionAndDrawingExtents)
{
    const QString line = QStringLiteral("element LINE points=7500000.123,5600000.456;7500100.123,5600050.456 handle=1F\n");
    const QString shape = QStringLiteral("element SHAPE points=7500000.123,5600000.456;7500100.123,5600000.456;"
                                         "7500100.123,5600050.456;7500000.123,5600050.456;7500000.123,5600000.456 handle=2B\n");
    const struct {
        const char* name;
        Route route;
        QString script;
        bool selection; // GetSelectionExtent, else GetDrawingExtents
        bool found;
        bool onePoint = false; // the box of the clicked point alone
    } rows[] = {
        {"the selected element", {"V7", "microstation-v7", cadUstn7, false}, line + QStringLiteral("select 1F"), true, true},
        {"the last shape", {"V7", "microstation-v7", cadUstn7, false}, shape, true, true},
        {"DesignCAD's selection", {"DesignCAD", "designcad", cadDesign, true}, line + QStringLiteral("select 1F"), true, true},
        {"DesignCAD Express's selection", {"DesignCAD Express", "designcad-express", cadDesign, true}, line + QStringLiteral("select 1F"), true, true},
        {"the V7 file", {"V7", "microstation-v7", cadUstn7, false}, line, false, true},
        {"the V8 model", {"V8", "microstation-v8", cadUstn8, true}, line, false, true},
        {"EXTMIN and EXTMAX", {"AutoCAD", "autocad", cadAcad, true},
         QStringLiteral("variable EXTMIN 7500000.123,5600000.456,0\nvariable EXTMAX 7500100.123,5600050.456,0"), false, true},
        {"an empty model space", {"AutoCAD", "autocad", cadAcad, true}, QString(), false, false},
        {"the model-space scan without EXTMIN", {"AutoCAD", "autocad", cadAcad, true}, line + shape, false, true},
        {"the VBA project's box", {"AutoCAD over DDE", "autocad", cadAcad, false}, line, false, true},
        {"a selected element of one point", {"V7", "microstation-v7", cadUstn7, false},
         QStringLiteral("element POINT points=7500000.123,5600000.456 handle=3C\nselect 3C"), true, true, true},
        {"DesignCAD's drawing", {"DesignCAD", "designcad", cadDesign, true}, line, false, true},
        {"DesignCAD Express's drawing", {"DesignCAD Express", "designcad-express", cadDesign, true}, line, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Open(row.route, row.script);
        if (row.route.cadType == cadAcad && !row.route.automation) {
            CadLinkStateForSetup().settings.hpUseVbaMacro = true;
            CadLinkStateForSetup().facts.VbaProjectFile = Project(QStringLiteral("Hookplane_1_2.dvb"));
        }
        double minX = -1, minY = -1, maxX = -1, maxY = -1;
        const bool found = row.selection ? GetSelectionExtent(minX, minY, maxX, maxY) : GetDrawingExtents(minX, minY, maxX, maxY);
        EXPECT_EQ(found, row.found) << JournalText();
        if (row.found) {
            EXPECT_NEAR(minX, kN, 1e-6);
            EXPECT_NEAR(minY, kE, 1e-6);
            EXPECT_NEAR(maxX, row.onePoint ? kN : kN + 50, 1e-6);
            EXPECT_NEAR(maxY, row.onePoint ? kE : kE + 100, 1e-6);
        }
        Next();
    }
}

} // namespace
