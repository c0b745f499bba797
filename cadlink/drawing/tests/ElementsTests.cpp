// Element access and configuration variables against the simulated CAD.
#include "cadlink/drawing/Elements.h"
#include "cadlink/tests/LinkTestSupport.h"
#include "cadsim/CommandLine.h"

#include "platform/automation/Dispatch.h"

using namespace linktest;

namespace {

// Drives element lookup, deletion, configuration variables and point conversion through the link,
// then compares the outcome with the simulator's active document or its journal. A test connects
// one profile at a time, and one that needs several closes the fixture with TearDown and opens it
// again with SetUp before the next connection. Doc() asks the simulator for the active document at
// each call, so a reference obtained from it must not be kept across such a pair.
class Elements : public LinkTest {
protected:
    cadsim::Document& Doc() { return *sim->drawing().Active(); }
};

TEST_F(Elements, LastElementOnEmptyAndOneBasedModelSpaces)
{
    Connect("progecad", cadIcad);
    EXPECT_TRUE(hookplane::GetLastElement().isEmpty());
    EXPECT_TRUE(hookplane::LastElementId().isEmpty());
    DrawCadLine(0, 0, 0, 1, 1, 0);
    DrawCadLine(0, 0, 0, 2, 2, 0);
    EXPECT_EQ(hookplane::LastElementId(), Doc().elements.back().handle);
    // The framework calls TearDown once more after the body, so a pair run by hand has to end with
    // SetUp.
    TearDown();
    SetUp();
    // The same drawing with a collection that starts at 1: after two lines the last index is 2,
    // and a lookup fixed to count minus one would return the first line.
    Connect("progecad", cadIcad, true, [](cadsim::Profile& p) { p.modelSpaceBase = 1; });
    DrawCadLine(0, 0, 0, 1, 1, 0);
    DrawCadLine(0, 0, 0, 2, 2, 0);
    EXPECT_EQ(hookplane::LastElementId(), Doc().elements.back().handle);
    EXPECT_EQ(CadLink().facts.ModelSpaceIndexBase, 1);
}

TEST_F(Elements, IdentitiesBoundsColourAndDeletion)
{
    for (const auto& [profile, type] : {std::pair{"autocad", cadAcad}, std::pair{"microstation-v8", cadUstn8}}) {
        SCOPED_TRACE(profile);
        Connect(profile, type);
        SetDrawingMode(true);
        DrawCadLine(100, 200, 0, 110, 205, 0);
        SetDrawingMode(false);
        const CadLinkScope link;
        const QString id = hookplane::LastElementId();
        ASSERT_FALSE(id.isEmpty());
        const CadObject element = hookplane::ElementFromId(id);
        ASSERT_FALSE(element.isEmpty());
        EXPECT_EQ(hookplane::ElementId(element), id);
        // The same line has a different kind number in each CAD, so callers cannot compare kinds
        // across CAD types.
        EXPECT_EQ(::GetElementKind(element), type == cadUstn8 ? 2 : 21);
        if (type == cadAcad) {
            double x0, y0, z0, x1, y1, z1;
            ASSERT_EQ(hookplane::GetElementBounds(element, x0, y0, z0, x1, y1, z1), 1);
            // The link swaps the axes. The line from (100,200) to (110,205) is stored from
            // (200,100) to (205,110), so the low x is 200 and the high y is 110.
            EXPECT_DOUBLE_EQ(x0, 200);
            EXPECT_DOUBLE_EQ(y1, 110);
            // Negative colours are translated for AutoCAD: -1 is stored as 256 and -2 as 0.
            hookplane::SetElementColor(element, -1);
            EXPECT_EQ(Doc().elements.back().color, 256);
            hookplane::SetElementColor(element, -2);
            EXPECT_EQ(Doc().elements.back().color, 0);
        }
        // An id the drawing lacks gives an empty object, which callers have to test before use.
        EXPECT_TRUE(hookplane::ElementFromId(QStringLiteral("777777")).isEmpty());
        EXPECT_EQ(::DeleteElement(element), 1);
        EXPECT_TRUE(Doc().elements.empty());
        // The variable still holds its object, but the element behind it is gone, so the second
        // deletion reports 0.
        EXPECT_EQ(::DeleteElement(element), 0);
        TearDown();
        SetUp();
    }
}

TEST_F(Elements, FilePositionsOfMicroStationV7)
{
    Connect("microstation-v7", cadUstn7);
    // Both directions are conversions between a number and its decimal text, and text that is no
    // number gives 0. The empty journal at the end shows that the CAD took no part.
    EXPECT_EQ(hookplane::ElementIdFromFilePos(1536, 0), QStringLiteral("1536"));
    EXPECT_EQ(hookplane::FilePosFromElementId(QStringLiteral("abc")), 0);
    EXPECT_EQ(hookplane::FilePosFromElementId(QStringLiteral("1536")), 1536);
    EXPECT_TRUE(Journal().isEmpty());
}

// The link passes a model reference above 32 bits whole to the CAD.
TEST_F(Elements, AModelReferenceOfSixtyFourBitsReachesTheCad)
{
    Connect("microstation-v8", cadUstn8);
    const CadLinkScope link;
    SetDrawingMode(true);
    ASSERT_EQ(DrawCadLine(0, 0, 0, 1, 1, 0), 1);
    const cadsim::Element& line = Doc().elements.back();
    // Cleared after the drawing, so that the search below sees only the calls made by the id
    // query.
    sim->journal().Clear();
    // 0x100000005 is 4294967301, or 2^32 + 5. Cut to 32 bits it would reach the CAD as 5 and the
    // journal text would not match.
    EXPECT_EQ(::ElementIdFromFilePos(int32_t(line.filePos), 0x100000005), QString::number(line.id));
    EXPECT_EQ(Std(MissingInOrder(Journal(), {"MdlGetModelReferenceFromModelRefP call(4294967301)"}, false)), "")
        << Std(Journal().join(u'\n'));
}

TEST_F(Elements, ConfigurationVariablesByEachRoute)
{
    {
        Connect("autocad", cadAcad);
        sim->drawing().SetVariable(QStringLiteral("DWGPREFIX"), Variant(QStringLiteral("C:\\dwg\\")));
        sim->drawing().SetVariable(QStringLiteral("ONE"), Variant(int32_t(1)));
        // value_or turns a missing value into an empty Variant, so the comparison fails without an
        // access to an empty result.
        EXPECT_EQ(hookplane::GetCadConfigVar(QStringLiteral("DWGPREFIX")).value_or(Variant()).toString(), QStringLiteral("C:\\dwg\\"));
        // A value of 1 is a value.
        EXPECT_EQ(hookplane::GetCadConfigVar(QStringLiteral("ONE")).value_or(Variant()).toInt32(), 1);
        // Not a system variable: the AutoLISP variable of that name.
        sim->commandLine()->Evaluate(QStringLiteral("(setq VTMODE 7)"));
        EXPECT_EQ(hookplane::GetCadConfigVar(QStringLiteral("VTMODE")).value_or(Variant()).toString(), QStringLiteral("7"));
        // A CAD refusing everything gives no value.
        sim->faults().Raise(QStringLiteral("GetVariable"), int32_t(0x80004005));
        // Refusing GetVariable alone would not do: as VTMODE shows, the lookup goes on to AutoLISP
        // when there is no such system variable.
        sim->faults().Raise(QStringLiteral("SendCommand"), int32_t(0x80004005));
        EXPECT_FALSE(hookplane::GetCadConfigVar(QStringLiteral("DWGPREFIX")));
        // No scope holds the link here, so a failed lookup must itself leave it closed.
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        TearDown();
        SetUp();
    }
    {
        Connect("microstation-v8", cadUstn8);
        sim->drawing().SetVariable(QStringLiteral("MS_DEF"), Variant(QStringLiteral("/dgn/")));
        EXPECT_EQ(hookplane::GetCadConfigVar(QStringLiteral("MS_DEF")).value_or(Variant()).toString(), QStringLiteral("/dgn/"));
        // An undefined name gives no value at all, which callers can tell from a variable that is
        // defined.
        EXPECT_FALSE(hookplane::GetCadConfigVar(QStringLiteral("MS_NONE")));
        TearDown();
        SetUp();
    }
    Connect("microstation-v7", cadUstn7);
    sim->drawing().SetVariable(QStringLiteral("MS_DEF"), Variant(QStringLiteral("/dgn/")));
    EXPECT_EQ(hookplane::GetCadConfigVar(QStringLiteral("MS_DEF")).value_or(Variant()).toString(), QStringLiteral("/dgn/"));
}

TEST_F(Elements, CadPoints)
{
    Connect("progecad", cadIcad);
    const CadLinkScope link;
    AcquireCadObjects();
    const CadObject p = hookplane::MakeCadPoint(1, 2, 3);
    EXPECT_TRUE(p.isObject());
    double x, y, z;
    hookplane::ReadCadPoint(p, x, y, z);
    EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({1, 2, 3}));
    // A point may also come as an array, and a missing z is read as 0: (4, 5) becomes (4, 5, 0).
    hookplane::ReadCadPoint(Variant(VariantArray::FromList({Variant(4.0), Variant(5.0)})), x, y, z);
    EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({4, 5, 0}));
    // A value that is no point sets all three outputs to 0; otherwise 4 and 5 from the call before
    // would remain.
    hookplane::ReadCadPoint(Variant(QStringLiteral("x")), x, y, z);
    EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({0, 0, 0}));
}

} // namespace
