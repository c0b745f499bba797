// The drawing-mode cache, and what the link does when the CAD refuses or raises: DesignCAD's silent
// mode, IntelliCAD's property test, the explosion on version 218.
#include "cadlink/drawing/Elements.h"
#include "cadlink/CadLinkStateSetup.h"
#include "cadlink/drawing/Parameters.h"
#include "cadlink/drawing/Symbology.h"
#include "cadlink/tests/LinkTestSupport.h"

#include "platform/automation/Dispatch.h"

using namespace linktest;

namespace {

// Tests here read the simulated CAD from two sides: the journal, which shows what was sent, and
// the active document, which shows what came of it. The return value alone often cannot tell a
// cached or failed setting from one that went out.
class DrawingFaults : public LinkTest {
protected:
    // Counts the journal lines that hold the member between a dot and a blank, so a longer name
    // that merely starts or ends with the same word does not count. A line counts once even if the
    // member occurs in it twice.
    int Calls(const QString& member) const
    {
        int n = 0;
        for (const QString& l : Journal())
            n += l.contains(QLatin1Char('.') + member + QLatin1Char(' ')) ? 1 : 0;
        return n;
    }
    // Dereferences the active drawing unchecked, so one must be open. Ask again after TearDown and
    // SetUp instead of keeping the reference.
    cadsim::Document& Doc() { return *sim->drawing().Active(); }
};

TEST_F(DrawingFaults, TheCacheSendsRepeatsOnceAndRefusedValuesAgain)
{
    Connect("autocad", cadAcad);
    const CadLinkScope link;
    SetDrawingMode(true);
    ASSERT_EQ(SetCadColor(3), 1);
    // The layer answers 2 when first set and 1 when repeated, while the colour answers 1 both
    // times. Only the emptied journal below proves that the repeats stayed off the CAD.
    ASSERT_EQ(SetCadLevel(QStringLiteral("siatka")), 2);
    sim->journal().Clear();
    EXPECT_EQ(SetCadColor(3), 1);
    EXPECT_EQ(SetCadLevel(QStringLiteral("siatka")), 1);
    EXPECT_TRUE(Journal().isEmpty()) << Std(Journal().join(u'\n'));

    // Nothing reaches the CAD: the value is "not set" again and the next call sends it.
    sim->faults().Raise(QStringLiteral("SetVariable"), int32_t(0x80004005));
    // Both routes have to raise. With one of them working, the value would still reach the CAD and
    // rightly stay cached.
    sim->faults().Raise(QStringLiteral("SendCommand"), int32_t(0x80004005));
    // A new value is needed: 3 is cached and would be answered without touching the raising
    // members. After the failure the cache holds -3, neither the old 3 nor the refused 4.
    SetCadColor(4);
    EXPECT_EQ(CadLink().drawing.CurrentColor, -3);
    SetCadWeight(2);
    EXPECT_EQ(CadLink().drawing.CurrentWeight, -3);
    sim->journal().Clear();
    SetCadColor(4);
    // Had the refused 4 been cached, this count would be 0.
    EXPECT_EQ(Calls(QStringLiteral("SetVariable")), 1);
    SetDrawingMode(false);
}

// An AutoCAD document that refuses the layer or linetype made current: the command line sets it, and the
// answer is the command route's (the layer's 0 "sent as a command", the linetype's send result), never
// the automation route's.
TEST_F(DrawingFaults, ARefusedActiveLayerOrLinetypeGoesByTheCommandLine)
{
    struct Row {
        const char* what;
        const char* member;
        std::function<int()> set;
        int result;
        const char* command;
    };
    for (const Row& row : std::vector<Row>{
             {"a new layer", "ActiveLayer", [] { return SetCadLevel(QStringLiteral("nowa")); }, 0, "_-layer"},
             {"a missing linetype", "ActiveLinetype", [] { return SetCadLineStyle(QStringLiteral("KRESKA")); }, 1, "CELTYPE"},
         }) {
        SCOPED_TRACE(row.what);
        Connect("autocad", cadAcad);
        // Only making the layer or linetype current is refused here. The Layers and Linetypes
        // collections are not made to raise, unlike in the next test.
        sim->faults().Raise(QString::fromLatin1(row.member), int32_t(0x80004005));
        EXPECT_EQ(row.set(), row.result);
        EXPECT_TRUE(Sent().join(u'\n').contains(QLatin1String(row.command))) << Std(Journal().join(u'\n'));
    }
}

// Each family's level, colour, weight and line style in the drawing mode: a value that reached the CAD
// is not sent again; one that reached no CAD, by automation nor by the command line, is "not set"
// again, and asked again it goes to the CAD.
TEST_F(DrawingFaults, EveryFamilysSymbologyIsCachedOnlyWhenItReachedTheCad)
{
    struct Row {
        const char* what;
        const char* profile;
        int32_t type;
        // The automation member comes first, because the last check of each row counts the calls
        // of the front entry. The others close the remaining routes.
        std::vector<const char*> raising;
        std::function<void(int)> set; // the first or the second value
        std::function<bool()> forgotten;
    };
    // The rows' lambdas use this one reference through the whole loop, so CadLink().drawing must
    // remain the same object across Connect, TearDown and SetUp.
    const CadDrawingCache& cache = CadLink().drawing;
    // Gives two distinct names, siatka1 and siatka2, so that the second call is not taken for a
    // repeat of the first.
    const auto level = [](int n) { SetCadLevel(QStringLiteral("siatka%1").arg(n)); };
    const auto style = [](int n) { SetCadLineStyle(n == 1 ? QStringLiteral("DASHED") : QStringLiteral("DOT")); };
    // A row must raise on every route its setting can take, or the value arrives and is not
    // forgotten. The MicroStation line style therefore names three members, and its typed route is
    // SendKeyin where the other rows have SendCommand.
    const std::vector<Row> rows{
        {"MicroStation level", "microstation-v8", cadUstn8, {"Levels", "SendCommand"}, level, [&] { return cache.CurrentLevel.isEmpty(); }},
        {"MicroStation colour", "microstation-v8", cadUstn8, {"Color", "SendCommand"}, [](int n) { SetCadColor(n); },
         [&] { return cache.CurrentColor == -3; }},
        {"MicroStation weight", "microstation-v8", cadUstn8, {"LineWeight", "SendCommand"}, [](int n) { SetCadWeight(n); },
         [&] { return cache.CurrentWeight == -3; }},
        {"MicroStation line style", "microstation-v8", cadUstn8, {"LineStyles", "GetLineStyle", "SendKeyin"}, style,
         [&] { return cache.CurrentLineStyle.isEmpty(); }},
        {"AutoCAD layer", "autocad", cadAcad, {"Layers", "SendCommand"}, level, [&] { return cache.CurrentLevel.isEmpty(); }},
        {"AutoCAD line type", "autocad", cadAcad, {"Linetypes", "SendCommand"}, style, [&] { return cache.CurrentLineStyle.isEmpty(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Connect(row.profile, row.type);
        {
            // The inner braces end this scope before TearDown runs, so its destructor still finds
            // the simulation it was opened on.
            const CadLinkScope link;
            SetDrawingMode(true);
            row.set(1);
            // Shows that the first value was cached; without this, the later check for a forgotten
            // value could pass on a cache that never held anything.
            EXPECT_FALSE(row.forgotten());
            sim->journal().Clear();
            row.set(1);
            EXPECT_TRUE(Journal().isEmpty()) << Std(Journal().join(u'\n'));

            for (const char* member : row.raising)
                sim->faults().Raise(QLatin1String(member), int32_t(0x80004005));
            row.set(2);
            EXPECT_TRUE(row.forgotten());
            sim->journal().Clear();
            row.set(2);
            EXPECT_GE(Calls(QLatin1String(row.raising.front())), 1) << Std(Journal().join(u'\n'));
            SetDrawingMode(false);
        }
        // Clears the raised members and the cache before the next row. SetUp follows so that the
        // test framework's own final TearDown has a fixture to end.
        TearDown();
        SetUp();
    }
}

TEST_F(DrawingFaults, ARaisingDesignCadDrawLeavesSilentModeOffAndTheLinkClosed)
{
    Connect("designcad", cadDesign);
    sim->faults().Raise(QStringLiteral("Draw"), int32_t(0x80004005));
    // No CadLinkScope is held, so each call opens and closes the link itself, and the LinkOpen
    // check below covers the way out after a raise.
    EXPECT_EQ(DrawCadLine(0, 0, 0, 1, 1, 0), 0);
    EXPECT_EQ(DrawCadText(0, 0, 0, QStringLiteral("A")), 0);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    // Silent mode is read back from the CAD's own document, not from what the link remembers of
    // it.
    const Variant document = automation::Get(Variant(sim->application()), QStringLiteral("ActiveDocument"));
    EXPECT_FALSE(automation::Get(document, QStringLiteral("SilentMode")).toBool());
    EXPECT_TRUE(Doc().elements.empty());
}

TEST_F(DrawingFaults, APropertyTestFailingMidwayRestoresCelweightAndRemovesItsText)
{
    Connect("progecad", cadIcad);
    CadLinkStateForSetup().facts.IcadUseSendCommand = false;
    sim->faults().Raise(QStringLiteral("Lineweight"), int32_t(0x80004005));
    EXPECT_EQ(DrawCadLine(0, 0, 0, 1, 1, 0), 1);
    // A test that fails midway ends with the same 0 as one that finds nothing to copy, and the
    // line is still drawn with answer 1.
    EXPECT_EQ(CadLink().drawing.IcadEntityPropsFix, 0);
    // The line alone may remain: a text left behind by the property test would make this 2.
    ASSERT_EQ(Doc().elements.size(), 1u);
    EXPECT_EQ(Std(Doc().elements[0].type), "LINE");
    EXPECT_EQ(Doc().variables.value(QStringLiteral("CELWEIGHT")).toInt32(), -1);
}

TEST_F(DrawingFaults, TheTestFindsEntitiesMissingTheCurrentLayer)
{
    Connect("progecad", cadIcad);
    CadLinkStateForSetup().facts.IcadUseSendCommand = false;
    // A layer of its own is made current first, so that an entity that missed it could be told
    // apart by its layer.
    ASSERT_EQ(SetCadLevel(QStringLiteral("siatka")), 2);
    // This CAD gives new entities the current layer: nothing is copied.
    EXPECT_EQ(DrawCadLine(0, 0, 0, 1, 1, 0), 1);
    EXPECT_EQ(CadLink().drawing.IcadEntityPropsFix, 0);
    EXPECT_EQ(Std(Doc().elements.back().layer), "siatka");
}

TEST_F(DrawingFaults, ExplodingOn218KeepsTheBlockWhenTheCommandIsRefused)
{
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused);
        Connect("progecad", cadIcad);
        CadLinkStateForSetup().platform.CadVersion = 218;
        CadLinkStateForSetup().facts.IcadUseSendCommand = false;
        cadsim::Element block;
        block.type = QStringLiteral("INSERT");
        block.block = QStringLiteral("RASTER");
        block.points = {{0, 0, 0}};
        sim->drawing().Add(block);
        if (refused)
            sim->faults().Raise(QStringLiteral("command EXPLODE"), int32_t(0x80004005));
        {
            const CadLinkScope link;
            // ExplodeLastEntity is called directly, not through an insert, so the test itself
            // opens the link and acquires the CAD objects beforehand.
            AcquireCadObjects();
            hookplane::ExplodeLastEntity();
        }
        // Refused, the reference stays and the count is 1. Carried out, the reference goes and
        // this block brings in no parts, so the count is 0.
        EXPECT_EQ(Doc().elements.size(), refused ? 1u : 0u);
        TearDown();
        SetUp();
    }
    // Other versions explode by automation and delete the reference.
    Connect("progecad", cadIcad);
    CadLinkStateForSetup().facts.IcadUseSendCommand = false;
    cadsim::Element block;
    block.type = QStringLiteral("INSERT");
    block.points = {{0, 0, 0}};
    sim->drawing().Add(block);
    {
        const CadLinkScope link;
        AcquireCadObjects();
        hookplane::ExplodeLastEntity();
    }
    EXPECT_TRUE(Doc().elements.empty());
    // The empty drawing would also fit an explosion by command. The count settles it, since the
    // match is case-sensitive and a typed EXPLODE is not counted.
    EXPECT_GE(Calls(QStringLiteral("Explode")), 1);
}

TEST_F(DrawingFaults, TextSizeOfAnAutoCadCadSkipsAHeightNotSet)
{
    Connect("autocad", cadAcad, false);
    // Both calls answer 0, so what was sent is the only sign of whether the height was skipped or
    // set.
    EXPECT_EQ(SetTextSize(-1, 2, -1), 0);
    EXPECT_TRUE(Sent().isEmpty()) << Std(Sent().join(u'\n'));
    EXPECT_EQ(SetTextSize(2.5, -1, -1), 0);
    EXPECT_EQ(Std(MissingInOrder(Sent(), {QStringLiteral("_TEXTSIZE 2.500000\\r")}, false)), "");
}

} // namespace

// A setting whose automation member raises goes to the command line, and the log tells which and why.
TEST_F(DrawingFaults, ARaisingSettingMemberFallsBackToTheKeyinAndIsLogged)
{
    struct Row {
        const char* member;
        std::function<void()> set;
        const char* keyin;
        // Stops just before the reason, so the match does not depend on the wording of the error.
        const char* logged;
    };
    const std::vector<Row> rows{
        {"Color", [] { SetCadColor(3); }, "co=3", "SetCadColor: Color by automation failed: "},
        {"LineWeight", [] { SetCadWeight(2); }, "wt=2", "SetCadWeight: LineWeight by automation failed: "},
        {"Angle", [] { SetActiveAngle(30); }, "active angle", "SetActiveAngle: Angle by automation failed: "},
    };
    for (const Row& row : rows) {
        Connect("microstation-v8", cadUstn8);
        // The log is emptied for each row because exactly one matching line is expected below.
        ClearLog();
        sim->faults().Raise(QLatin1String(row.member), int32_t(0x80004005));
        row.set();
        EXPECT_FALSE(Journal().filter(QLatin1String(row.keyin)).isEmpty()) << row.member << ":\n" << Std(Journal().join(u'\n'));
        EXPECT_EQ(LogLines().filter(QLatin1String(row.logged)).size(), 1) << row.member << ":\n" << Std(LogLines().join(u'\n'));
    }
}
