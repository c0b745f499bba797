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

class DrawingFaults : public LinkTest {
protected:
    int Calls(const QString& member) const
    {
        int n = 0;
        for (const QString& l : Journal())
            n += l.contains(QLatin1Char('.') + member + QLatin1Char(' ')) ? 1 : 0;
        return n;
    }
    cadsim::Document& Doc() { return *sim->drawing().Active(); }
};

TEST_F(DrawingFaults, TheCacheSendsRepeatsOnceAndRefusedValuesAgain)
{
    Connect("autocad", cadAcad);
    const CadLinkScope link;
    SetDrawingMode(true);
    ASSERT_EQ(SetCadColor(3), 1);
    ASSERT_EQ(SetCadLevel(QStringLiteral("siatka")), 2);
    sim->journal().Clear();
    EXPECT_EQ(SetCadColor(3), 1);
    EXPECT_EQ(SetCadLevel(QStringLiteral("siatka")), 1);
    EXPECT_TRUE(Journal().isEmpty()) << Std(Journal().join(u'\n'));

    // Nothing reaches the CAD: the value is "not set" again and the next call sends it.
    sim->faults().Raise(QStringLiteral("SetVariable"), int32_t(0x80004005));
    sim->faults().Raise(QStringLiteral("SendCommand"), int32_t(0x80004005));
    SetCadColor(4);
    EXPECT_EQ(CadLink().drawing.CurrentColor, -3);
    SetCadWeight(2);
    EXPECT_EQ(CadLink().drawing.CurrentWeight, -3);
    sim->journal().Clear();
    SetCadColor(4);
    EXPECT_EQ(Calls(QStringLiteral("SetVariable")), 1);
    SetDrawingMode(false);
}

TEST_F(DrawingFaults, ARaisingDesignCadDrawLeavesSilentModeOffAndTheLinkClosed)
{
    Connect("designcad", cadDesign);
    sim->faults().Raise(QStringLiteral("Draw"), int32_t(0x80004005));
    EXPECT_EQ(DrawCadLine(0, 0, 0, 1, 1, 0), 0);
    EXPECT_EQ(DrawCadText(0, 0, 0, QStringLiteral("A")), 0);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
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
    EXPECT_EQ(CadLink().drawing.IcadEntityPropsFix, 0);
    ASSERT_EQ(Doc().elements.size(), 1u);
    EXPECT_EQ(Std(Doc().elements[0].type), "LINE");
    EXPECT_EQ(Doc().variables.value(QStringLiteral("CELWEIGHT")).toInt32(), -1);
}

TEST_F(DrawingFaults, TheTestFindsEntitiesMissingTheCurrentLayer)
{
    Connect("progecad", cadIcad);
    CadLinkStateForSetup().facts.IcadUseSendCommand = false;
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
            AcquireCadObjects();
            hookplane::ExplodeLastEntity();
        }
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
    EXPECT_GE(Calls(QStringLiteral("Explode")), 1);
}

TEST_F(DrawingFaults, TextSizeOfAnAutoCadCadSkipsAHeightNotSet)
{
    Connect("autocad", cadAcad, false);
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
        const char* logged;
    };
    const std::vector<Row> rows{
        {"Color", [] { SetCadColor(3); }, "co=3", "SetCadColor: Color by automation failed: "},
        {"LineWeight", [] { SetCadWeight(2); }, "wt=2", "SetCadWeight: LineWeight by automation failed: "},
        {"Angle", [] { SetActiveAngle(30); }, "active angle", "SetActiveAngle: Angle by automation failed: "},
    };
    for (const Row& row : rows) {
        Connect("microstation-v8", cadUstn8);
        ClearLog();
        sim->faults().Raise(QLatin1String(row.member), int32_t(0x80004005));
        row.set();
        EXPECT_FALSE(Journal().filter(QLatin1String(row.keyin)).isEmpty()) << row.member << ":\n" << Std(Journal().join(u'\n'));
        EXPECT_EQ(LogLines().filter(QLatin1String(row.logged)).size(), 1) << row.member << ":\n" << Std(LogLines().join(u'\n'));
    }
}
