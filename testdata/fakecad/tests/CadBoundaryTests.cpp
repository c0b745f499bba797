// The CAD services over a backend that raises from every member: each operation answers its failure,
// never an exception, and leaves the link as it found it.
#include "testdata/fakecad/ThrowingCad.h"
#include "testdata/fakecad/CadLinkSetup.h"

#include "cadexchange/CadRasters.h"
#include "cadexchange/PointsFile.h"
#include "cadlink/CadLink.h"
#include "calibration/RasterRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One row per service call. The name labels a failed expectation through SCOPED_TRACE, which is
// needed because the tests run the rows in a loop.
struct Operation {
    const char* name;
    std::function<void()> call; // expects the operation's failure answer itself
};

// A single static record serves the rows that need one, so its address stays valid after the call.
// Path and handle are set on each call; other fields keep what an earlier row left in them.
TRas& Record()
{
    static TRas ras;
    ras.FilePath = QStringLiteral("/maps/a.tif");
    ras.AcHandle = QStringLiteral("2A0");
    return ras;
}

std::vector<Operation> Operations()
{
    double a = 1, b = 2, c = 3, d = 4;
    return {
        {"GetCadVersion", [] { EXPECT_EQ(GetCadVersion(), 0.0f); }},
        {"ActivateCadWindow", [] { ActivateCadWindow(); }},
        {"SendCadCommand", [] { EXPECT_EQ(SendCadCommand(QStringLiteral("REGEN")), 0); }},
        {"RunVbaMacro", [] { EXPECT_EQ(RunVbaMacro(QStringLiteral("P.M")), 0); }},
        {"RunUstnMacro", [] { EXPECT_EQ(RunUstnMacro({QStringLiteral("x")}, false, {}, 0, 0, {}), 0); }},
        {"RunMacroWait", [] { EXPECT_EQ(RunMacroWait({QStringLiteral("x")}), 0); }},
        {"RunHaltpane", [] { RunHaltpane({}, {}, {}, {}, false); }},
        {"RunServerDllFunc", [] { EXPECT_FALSE(RunServerDllFunc({}, QStringLiteral("hpDumpProc"), QStringLiteral("d.txt"))); }},
        {"CadUndoMark", [] { EXPECT_EQ(CadUndoMark(), crNotDone); }},
        {"CadUndoEnd", [] { EXPECT_EQ(CadUndoEnd(), crNotDone); }},
        {"SetCadLevel", [] { EXPECT_EQ(SetCadLevel(QStringLiteral("L1")), crNotDone); }},
        {"SetCadColor", [] { EXPECT_EQ(SetCadColor(3), crNotDone); }},
        {"SetCadWeight", [] { EXPECT_EQ(SetCadWeight(2), crNotDone); }},
        {"SetCadLineStyle", [] { EXPECT_EQ(SetCadLineStyle(QStringLiteral("0")), crNotDone); }},
        {"SetActiveAngle", [] { EXPECT_EQ(SetActiveAngle(1), crNotDone); }},
        {"SetTextJustification", [] { EXPECT_EQ(SetTextJustification(1), crNotDone); }},
        {"SetTextSize", [] { EXPECT_EQ(SetTextSize(1, 1, 0), crNotDone); }},
        {"DrawCadText", [] { EXPECT_EQ(DrawCadText(0, 0, 0, QStringLiteral("t")), crNotDone); }},
        {"DrawCadLine", [] { EXPECT_EQ(DrawCadLine(0, 0, 0, 1, 1, 0), crNotDone); }},
        {"DrawCadRect", [] { EXPECT_EQ(DrawCadRect(0, 0, 1, 1), crNotDone); }},
        {"InsertCadBlock", [] { EXPECT_EQ(InsertCadBlock(0, 0, 0, 1, QStringLiteral("B")), crNotDone); }},
        {"GetCadBlockNames", [] { EXPECT_TRUE(GetCadBlockNames().isEmpty()); }},
        {"ShowCadPrompt", [] { EXPECT_EQ(ShowCadPrompt({}, {}), crNotDone); }},
        {"StartDefaultCommand", [] { EXPECT_EQ(StartDefaultCommand(true), crNotDone); }},
        {"GetCadPoint", [] {
             // The start values differ from 0 on purpose: untouched outputs would add up to 3 and
             // the backend's sevens to 21, so a sum of 0 shows that the service cleared them.
             double X = 1, Y = 1, Z = 1;
             EXPECT_EQ(GetCadPoint({}, X, Y, Z), crNotDone);
             EXPECT_EQ(X + Y + Z, 0.0) << "a failed pick leaves no half-written point";
         }},
        {"GetCadRect", [=]() mutable { EXPECT_LT(GetCadRect({}, a, b, c, d), 1); }},
        {"GetCadShape", [] {
             double X[4], Y[4];
             // Starts at -1 so that the 0 expected below must have been written by the service.
             // The coordinate arrays are never read here.
             int count = -1;
             EXPECT_LT(GetCadShape({}, X, Y, count), 1);
             EXPECT_EQ(count, 0);
         }},
        {"GetSelectionExtent", [=]() mutable { EXPECT_FALSE(GetSelectionExtent(a, b, c, d)); }},
        {"GetDrawingExtents", [=]() mutable { EXPECT_FALSE(GetDrawingExtents(a, b, c, d)); }},
        {"ZoomCadWindow", [] { EXPECT_EQ(ZoomCadWindow(0, 0, 1, 1), crNotDone); }},
        {"ZoomCadCenter", [] { EXPECT_EQ(ZoomCadCenter(0, 0, 0, {}), crNotDone); }},
        {"PickCadElement", [=]() mutable { EXPECT_TRUE(PickCadElement({}, a, b).isEmpty()); }},
        {"GetElementKind", [] { EXPECT_EQ(GetElementKind(CadObject(QStringLiteral("1"))), -1); }},
        {"ElementIdFromFilePos", [] { EXPECT_TRUE(ElementIdFromFilePos(1, 0).isEmpty()); }},
        {"ElementFromId", [] { EXPECT_TRUE(ElementFromId(QStringLiteral("1")).isEmpty()); }},
        {"DeleteElement", [] { EXPECT_EQ(DeleteElement(CadObject(QStringLiteral("1"))), crNotDone); }},
        {"CadReadRasterList", [] {
             // The list starts with one record of the caller's. The backend appends a second
             // before it raises, so a size of 1 shows that the service dropped that one and kept
             // the first.
             QList<PRas> list{new TRas};
             EXPECT_EQ(CadReadRasterList(list), crNotDone);
             ASSERT_EQ(list.size(), 1) << "the list keeps its records and gains none";
             EXPECT_FALSE(list[0]->PresentInDrawing);
             // The list holds plain pointers and frees nothing, so the row releases its own
             // record.
             FreeRas(list[0]);
         }},
        {"CadAttachRaster", [] { EXPECT_EQ(CadAttachRaster(&Record()), crNotDone); }},
        {"DetachRasterFromDrawing", [] {
             EXPECT_FALSE(DetachRasterFromDrawing(Record()));
             EXPECT_EQ(Record().AcHandle, QStringLiteral("2A0")) << "a raster not detached keeps its identity";
         }},
        {"CadGetRaster", [] { EXPECT_EQ(CadGetRaster(&Record()), crNotDone); }},
        {"CadRedrawRaster", [] { EXPECT_EQ(CadRedrawRaster(&Record(), true), crNotDone); }},
        {"CadSetRasterColor", [] { EXPECT_EQ(CadSetRasterColor(&Record()), crNotDone); }},
        {"CadSetRasterVisibility", [] { EXPECT_EQ(CadSetRasterVisibility(&Record(), true), crNotDone); }},
        {"CadSetRasterTransparency", [] { EXPECT_EQ(CadSetRasterTransparency(&Record(), true), crNotDone); }},
        {"ExportCadPointsFile", [] {
             QString path;
             EXPECT_EQ(ExportCadPointsFile(path, 0, 0), crNotDone);
         }},
    };
}

class CadBoundary : public ::testing::Test {
protected:
    // Removes the backend and then the link state, so the next test inherits neither. A reference
    // returned by Install is dead from here on.
    void TearDown() override
    {
        SetCadBackend(nullptr);
        ResetCadLinkState();
    }
};

TEST_F(CadBoundary, AFailedOperationClosesTheLinkItOpened)
{
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        // A new backend for each row, so Calls, Opens and Closes count this operation alone.
        ThrowingCad& cad = ThrowingCad::Install();
        EXPECT_NO_THROW(op.call());
        // Without this check a service that answered failure before calling the backend would pass
        // unnoticed.
        EXPECT_FALSE(cad.Calls.isEmpty()) << "the operation reached the backend";
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        // Fail opens the link inside the backend, so equal counts mean that the service closed it
        // after catching the exception.
        EXPECT_EQ(cad.Opens, cad.Closes);
    }
}

TEST_F(CadBoundary, AFailedOperationLeavesALinkOpenedOutsideItOpen)
{
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        ThrowingCad& cad = ThrowingCad::Install();
        {
            // Opened before the operation runs, so the link belongs to this scope and the
            // operation has to leave it alone, even when it fails.
            CadLinkScope outer;
            ASSERT_TRUE(outer.opened());
            EXPECT_NO_THROW(op.call());
            EXPECT_TRUE(CadLink().connection.LinkOpen) << "the outer scope closes it";
            EXPECT_EQ(cad.Closes, 0);
        }
        // The block has ended and outer has been destroyed, so the link is closed now, by exactly
        // one CloseLink.
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        EXPECT_EQ(cad.Closes, 1);
    }
}

TEST_F(CadBoundary, ConnectionMembersThatRaiseEndAsFailures)
{
    // Starts with cadNone so that InitCad has to go through a first detection, which raises here.
    ThrowingCad& cad = ThrowingCad::Install(cadNone);
    cad.ConnectionThrows = true;
    EXPECT_EQ(InitCad(), 0);
    EXPECT_EQ(CadLink().platform.CadType, cadNone) << "a first connection that failed finds no CAD";
    EXPECT_NO_THROW(EnsureCadInit());
    EXPECT_NO_THROW(BindCadFromCommandLine());
    EXPECT_NO_THROW(ShowCadSettings(false));

    // The failed detection left no platform, so one is set by hand; the calls below are about a
    // known CAD whose connection fails.
    CadLinkSetup().platform.CadType = cadAcad;
    // ConnectCad answers 1 although OpenLink raised, so its result does not prove an open link;
    // LinkOpen and CadConnected do, and both must be false.
    EXPECT_EQ(ConnectCad(), 1);
    EXPECT_FALSE(CadLink().connection.LinkOpen) << "a link whose opening failed is not open";
    EXPECT_FALSE(CadLink().connection.CadConnected);
    EXPECT_NO_THROW(DisconnectCad());
    EXPECT_EQ(AcquireCadObjects(), 0);
    CadLinkSetup().platform.CadType = cadUstn8;
    // The mode is switched on directly in the state so that there is one to leave. The flag has to
    // drop even though the backend raises.
    CadLinkSetup().drawing.DrawingMode = true;
    EXPECT_NO_THROW(SetDrawingMode(false));
    EXPECT_FALSE(CadLink().drawing.DrawingMode);
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        // All rows share one backend in this test, and the type was cadUstn8 just above, so
        // cadAcad is set again before each row. Here even the link opening inside Fail raises, and
        // the operation must still give its usual failure answer.
        CadLinkSetup().platform.CadType = cadAcad;
        EXPECT_NO_THROW(op.call());
        EXPECT_FALSE(CadLink().connection.LinkOpen);
    }
    EXPECT_NO_THROW(ShutdownCadLink());
}

} // namespace
