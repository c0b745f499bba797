// The contract of the CAD services, written once over a rig that sets up a backend: the fake runs it
// here, the real link over the simulated CAD runs it with a rig of its own. A test executable
// includes this header once and instantiates the suite with INSTANTIATE_TEST_SUITE_P(Name,
// CadContract, ::testing::Values(CadRigFactory{...})).
#pragma once

#include "cadexchange/CadRasters.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/PointsFile.h"
#include "cadlink/CadBackend.h"
#include "cadlink/CadLink.h"
#include "testdata/support/TestSupport.h"

#include "platform/automation/Dispatch.h"
#include "platform/os/TextCodec.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>


// What the suite needs of a backend under test. Coordinates are the system's (X northing, Y easting).
class CadRig {
public:
    virtual ~CadRig() = default;
    // Resets the link state, installs the backend with a running CAD of that platform and connects it
    // as the main window does at start (the link closed again afterwards).
    virtual void Start(int32_t cadType) = 0;
    // Installs the backend for a batch run: CadType 0, batch mode, no CAD running.
    virtual void StartBatch() = 0;
    virtual void ScriptPoint(double X, double Y, double Z) = 0;
    // The user cancels the next point (result 0) or the CAD gives no answer (result -1).
    virtual void ScriptPointFailure(int result) = 0;
    virtual void ScriptRect(double X1, double Y1, double X2, double Y2) = 0;
    virtual void ScriptShape(const std::vector<CadShapePoint>& points) = 0;
    // The user picks the drawing's last element, clicking at (X, Y); answers the element's identity.
    virtual QString ScriptPick(double X, double Y) = 0;
    // A line of the drawing on a layer, selected or not.
    virtual void AddLine(const QString& layer, double X1, double Y1, double X2, double Y2, bool selected) = 0;
    // A raster attached in the drawing at that placement; answers the handle of its record.
    virtual QString AddRaster(const QString& path, double x, double y, double dimx, double dimy, int width,
                              int height) = 0;
    // --- Control points and the fast calibration ---
    // The user answers each point input from its prompt (nullopt: cancels), before any scripted point.
    virtual void SetPointResponder(std::function<std::optional<CadShapePoint>(const QString& prompt)> responder) = 0;
    virtual void AddText(const QString& layer, double X, double Y, const QString& text, bool selected) = 0;
    // The drawing's lines, in system axes: X1, Y1, X2, Y2.
    virtual std::vector<std::array<double, 4>> Lines() const = 0;
    // The view's centre after the last ZoomCadCenter (system axes).
    virtual CadShapePoint ViewCentre() const = 0;
    virtual int LinkOpenings() const = 0;
    virtual int LinkClosings() const = 0;
    // Windows that the link opened: detection, platform choice, no-CAD and settings windows.
    virtual int WindowsShown() const = 0;
    // --- The grid generator (a backend without them answers nothing) ---
    struct DrawnText {
        double X = 0, Y = 0;
        QString Text;
        double Height = 0;
        int Justification = 0;
        double Angle = 0;
    };
    struct DrawnBlock {
        double X = 0, Y = 0;
        QString Name;
        double Scale = 1;
        QString File; // the file it came from; empty when the drawing held it
    };
    virtual std::vector<DrawnText> Texts() const { return {}; }
    virtual std::vector<DrawnBlock> Blocks() const { return {}; }
    // The user undoes the last undo group.
    virtual void Undo() {}
    // The text of the CAD's prompt area.
    virtual QString PromptArea() const { return {}; }
};

struct CadRigFactory {
    const char* name;
    std::function<std::unique_ptr<CadRig>()> make;
    // Tests of the suite that this backend cannot pass yet, by name: they are skipped.
    std::vector<std::string> skipped = {};
};

inline std::ostream& operator<<(std::ostream& os, const CadRigFactory& f)
{
    return os << f.name;
}

class CadContract : public ::testing::TestWithParam<CadRigFactory> {
protected:
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const std::string& name : GetParam().skipped)
            if (test == name || test.rfind(name + "/", 0) == 0)
                GTEST_SKIP() << "not built on this backend yet";
        rig = GetParam().make();
    }
    void TearDown() override
    {
        rig.reset();
        SetCadBackend(nullptr);
        ResetCadLinkState();
    }

    testsupport::TempTree tree;
    std::unique_ptr<CadRig> rig;
};

TEST_P(CadContract, OuterConnectOpensAndClosesTheLinkOnce)
{
    rig->Start(cadAcad);
    ASSERT_TRUE(CadLink().connection.CadConnected);
    ASSERT_FALSE(CadLink().connection.LinkOpen);
    const int opened = rig->LinkOpenings(), closed = rig->LinkClosings();

    // A lone operation opens and closes the link itself.
    EXPECT_EQ(DrawCadLine(0, 0, 0, 10, 10, 0), crDone);
    EXPECT_EQ(rig->LinkOpenings(), opened + 1);
    EXPECT_EQ(rig->LinkClosings(), closed + 1);
    EXPECT_FALSE(CadLink().connection.LinkOpen);

    // Inside an outer connection the inner operations neither open nor close it. The keep-open switch
    // does not change the answers: the permanent link is an outer connection left open.
    CadLinkSetup().settings.hplock = true;
    ASSERT_EQ(ConnectCad(), 1);
    EXPECT_EQ(ConnectCad(), 0);
    rig->ScriptPoint(1, 2, 3);
    double x = 0, y = 0, z = 0;
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt"), x, y, z), crDone);
    EXPECT_EQ(DrawCadLine(0, 0, 0, 5, 5, 0), crDone);
    EXPECT_GT(SetCadLevel(QStringLiteral("siatka")), 0) << "1 done, 2 a new layer made";
    EXPECT_TRUE(CadLink().connection.LinkOpen);
    EXPECT_EQ(rig->LinkOpenings(), opened + 2);
    EXPECT_EQ(rig->LinkClosings(), closed + 1);
    DisconnectCad();
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_EQ(rig->LinkClosings(), closed + 2);
}

struct MissingOperation {
    int32_t cadType;
    const char* what;
    std::function<int()> call;
};

TEST_P(CadContract, PlatformsWithoutAnOperationAnswerMinus100)
{
    std::vector<double> xs(8), ys(8);
    int count = 0;
    QString path;
    const MissingOperation rows[] = {
        {cadDesign, "polygon input", [&] { return GetCadShape({}, xs, ys, count); }},
        {cadCorel, "polygon input", [&] { return GetCadShape({}, xs, ys, count); }},
        {cadTurbo, "zoom window", [&] { return ZoomCadWindow(0, 0, 1, 1); }},
        {cadDesign, "rectangle", [&] { return DrawCadRect(0, 0, 1, 1); }},
        {cadCorel, "rectangle", [&] { return DrawCadRect(0, 0, 1, 1); }},
        {cadUstn8, "undo end", [&] { return CadUndoEnd(); }},
        {cadTurbo, "undo mark", [&] { return CadUndoMark(); }},
        {cadTurbo, "delete element", [&] { return DeleteElement(CadObject(QStringLiteral("1"))); }},
        {cadTurbo, "VBA macro", [&] { return RunVbaMacro(QStringLiteral("ThisDrawing.DrawGrid")); }},
        {cadCorel, "level", [&] { return SetCadLevel(QStringLiteral("A")); }},
        {cadCorel, "default command", [&] { return StartDefaultCommand(false); }},
        {cadTurbo, "points export of origins", [&] { return ExportCadPointsFile(path, 5, 1); }},
        {cadCorel, "points export of points", [&] { return ExportCadPointsFile(path, 0, 1); }},
    };
    for (const MissingOperation& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " on " + std::to_string(row.cadType));
        rig->Start(row.cadType);
        ASSERT_EQ(CadLink().platform.CadType, row.cadType);
        EXPECT_EQ(row.call(), crNoOperation);
        EXPECT_FALSE(CadLink().connection.LinkOpen);
    }
    EXPECT_TRUE(path.isEmpty());
}

TEST_P(CadContract, RectangleCornersComeOrdered)
{
    const double corners[][4] = {{10, 20, 30, 40}, {30, 40, 10, 20}, {10, 40, 30, 20}, {30, 20, 10, 40}};
    for (const auto& k : corners) {
        rig->Start(cadAcad);
        rig->ScriptRect(k[0], k[1], k[2], k[3]);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        ASSERT_GT(GetCadRect(QStringLiteral("Prostokąt"), x1, y1, x2, y2), 0);
        EXPECT_EQ(x1, 10);
        EXPECT_EQ(y1, 20);
        EXPECT_EQ(x2, 30);
        EXPECT_EQ(y2, 40);
    }
}

TEST_P(CadContract, ShapeNeedsThreeVertices)
{
    std::vector<double> xs(10, -1), ys(10, -1);
    int count = -1;
    rig->Start(cadAcad);
    rig->ScriptShape({{1, 2}, {3, 4}});
    EXPECT_EQ(GetCadShape(QStringLiteral("Wielobok"), xs, ys, count), crNotDone);

    rig->ScriptShape({{1, 2}, {3, 4}, {5, 7}});
    ASSERT_EQ(GetCadShape(QStringLiteral("Wielobok"), xs, ys, count), crDone);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(xs[2], 5);
    EXPECT_EQ(ys[2], 7);

    // More vertices than the arrays hold: the rest is dropped, nothing is written past them.
    std::vector<double> small(3, 0);
    rig->ScriptShape({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    EXPECT_EQ(GetCadShape(QStringLiteral("Wielobok"), small, small, count), crDone);
    EXPECT_EQ(count, 3);
}

TEST_P(CadContract, PickedElementGivesItsIdentityAndTheClickedPoint)
{
    rig->Start(cadAcad);
    rig->AddLine(QStringLiteral("0"), 5501000.25, 6500000.5, 5501010, 6500020, false);
    const QString id = rig->ScriptPick(5501000.25, 6500000.5);
    ASSERT_FALSE(id.isEmpty());
    double x = 0, y = 0;
    EXPECT_EQ(PickCadElement(QStringLiteral("Wskaż element"), x, y), id);
    EXPECT_EQ(x, 5501000.25);
    EXPECT_EQ(y, 6500000.5);
    EXPECT_EQ(CadLink().pick.LastPickElementId, id);
    EXPECT_FALSE(CadLink().connection.LinkOpen);

    // A platform without element picks answers no identity.
    rig->Start(cadTurbo);
    EXPECT_TRUE(PickCadElement(QStringLiteral("Wskaż element"), x, y).isEmpty());
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

TEST_P(CadContract, FailedPointLeavesZeroOutputs)
{
    rig->Start(cadAcad);
    for (int failure : {0, -1}) {
        rig->ScriptPointFailure(failure);
        double x = 7, y = 8, z = 9;
        EXPECT_LT(GetCadPoint(QStringLiteral("Wskaż punkt"), x, y, z), 1);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(z, 0);
    }
    rig->ScriptPoint(5500000.25, 7500000.5, 0);
    double x = 0, y = 0, z = 0;
    EXPECT_EQ(GetCadPoint(QStringLiteral("Wskaż punkt"), x, y, z), crDone);
    EXPECT_EQ(x, 5500000.25);
    EXPECT_EQ(y, 7500000.5);
}

TEST_P(CadContract, BatchModeOpensNoWindowAndReachesNoCad)
{
    rig->StartBatch();
    double x = 1, y = 1, z = 1, x2 = 1, y2 = 1;
    std::vector<double> xs(4), ys(4);
    int count = 0;
    QString path;
    EXPECT_EQ(InitCad(), 0);
    EnsureCadInit();
    EXPECT_EQ(ConnectCad(), 0);
    EXPECT_EQ(GetCadPoint({}, x, y, z), crNoOperation);
    EXPECT_EQ(GetCadRect({}, x, y, x2, y2), crNoOperation);
    EXPECT_EQ(GetCadShape({}, xs, ys, count), crNoOperation);
    EXPECT_TRUE(PickCadElement({}, x, y).isEmpty());
    EXPECT_EQ(DrawCadLine(0, 0, 0, 1, 1, 0), crNoOperation);
    EXPECT_EQ(DrawCadText(0, 0, 0, QStringLiteral("t")), crNoOperation);
    EXPECT_EQ(SendCadCommand(QStringLiteral("null")), crNoOperation);
    EXPECT_EQ(RunVbaMacro(QStringLiteral("ReraviVaze.UstnCheck")), crNoOperation);
    EXPECT_EQ(ZoomCadCenter(0, 0, 0, {}), crNoOperation);
    EXPECT_FALSE(GetDrawingExtents(x, y, x2, y2));
    EXPECT_EQ(GetCadVersion(), -100);
    EXPECT_EQ(ExportCadPointsFile(path, 1, 1), crDone);
    EXPECT_TRUE(path.isEmpty());
    ShowCadSettings(true);
    RunHaltpane(QStringLiteral("m"), QStringLiteral("b"), QStringLiteral("busy"), QStringLiteral("break"), false);
    QList<PRas> list;
    EXPECT_EQ(CadReadRasterList(list), crNoOperation);
    TRas ras;
    ras.FilePath = tree.file(QStringLiteral("a.tif"));
    EXPECT_EQ(CadAttachRaster(&ras), crNoOperation);
    EXPECT_EQ(CadLink().platform.CadType, cadNone);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
    EXPECT_EQ(rig->WindowsShown(), 0);
    EXPECT_EQ(rig->LinkOpenings(), 0);
}

TEST_P(CadContract, PointsFileOfSelectedLines)
{
    rig->Start(cadAcad);
    rig->AddLine(QStringLiteral("A"), 100, 200, 110, 210, true);
    rig->AddLine(QStringLiteral("A"), -5.5, 1, 2, 3, false);
    QString path;
    ASSERT_EQ(ExportCadPointsFile(path, 1, 1), crDone);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Two vertex lines of the one selected line: number, x (easting), y (northing), z, level [, id].
    ASSERT_GE(lines.size(), 2);
    const QList<QByteArray> first = lines[0].trimmed().split(' ');
    const QList<QByteArray> second = lines[1].trimmed().split(' ');
    ASSERT_GE(first.size(), 5);
    ASSERT_GE(second.size(), 5);
    EXPECT_EQ(second[0].toInt(), first[0].toInt() + 1);
    EXPECT_DOUBLE_EQ(first[1].toDouble(), 200);
    EXPECT_DOUBLE_EQ(first[2].toDouble(), 100);
    EXPECT_DOUBLE_EQ(second[1].toDouble(), 210);
    EXPECT_DOUBLE_EQ(second[2].toDouble(), 110);
    QFile::remove(path);

    // Nothing of that kind selected: no file, or an empty one.
    QString none;
    ASSERT_EQ(ExportCadPointsFile(none, 2, 1), crDone);
    EXPECT_TRUE(none.isEmpty() || QFileInfo(none).size() == 0);
}

TEST_P(CadContract, RasterListKeepsMatchedRecordsAndAppendsTheDrawingsOrder)
{
    rig->Start(cadAcad);
    const QString a = tree.file(QStringLiteral("a.tif")), b = tree.file(QStringLiteral("b.tif"));
    const QString handleA = rig->AddRaster(a, 1000, 2000, 500, 1000, 1000, 500);
    rig->AddRaster(b, 3000, 4000, 100, 100, 100, 100);

    // The caller's list: a.tif at the same placement under a stale handle, and one that is gone.
    auto* oldA = new TRas;
    oldA->FilePath = a;
    oldA->AcHandle = QStringLiteral("stale");
    oldA->x = 1000, oldA->y = 2000, oldA->dimx = 500, oldA->dimy = 1000, oldA->Width = 1000, oldA->Height = 500;
    auto* gone = new TRas;
    gone->FilePath = tree.file(QStringLiteral("gone.tif"));
    gone->PresentInDrawing = true;
    QList<PRas> list{oldA, gone};

    ASSERT_EQ(CadReadRasterList(list), crDone);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], gone);
    EXPECT_FALSE(gone->PresentInDrawing);
    EXPECT_EQ(list[1], oldA);
    EXPECT_TRUE(oldA->PresentInDrawing);
    EXPECT_EQ(oldA->AcHandle, handleA);
    EXPECT_EQ(list[2]->FilePath, b);
    EXPECT_TRUE(list[2]->PresentInDrawing);
    for (PRas& r : list)
        FreeRas(r);
}

TEST_P(CadContract, NestedCommandAndPromptKeepTheOuterLink)
{
    rig->Start(cadAcad);
    ASSERT_TRUE(CadLink().connection.CadConnected);
    const int opened = rig->LinkOpenings(), closed = rig->LinkClosings();
    ASSERT_EQ(ConnectCad(), 1);
    EXPECT_EQ(SendCadCommand(QStringLiteral("REGEN\r")), crDone);
    EXPECT_EQ(ShowCadPrompt(QStringLiteral("Kalibracja"), QStringLiteral("Wskaż punkt")), crDone);
    EXPECT_TRUE(CadLink().connection.LinkOpen);
    EXPECT_EQ(rig->LinkOpenings(), opened + 1);
    EXPECT_EQ(rig->LinkClosings(), closed);
    DisconnectCad();
    EXPECT_EQ(rig->LinkClosings(), closed + 1);

    // Alone, each opens and closes the link once.
    EXPECT_EQ(SendCadCommand(QStringLiteral("REGEN\r")), crDone);
    EXPECT_EQ(ShowCadPrompt(QStringLiteral("Kalibracja"), QString()), crDone);
    EXPECT_EQ(rig->LinkOpenings(), opened + 3);
    EXPECT_EQ(rig->LinkClosings(), closed + 3);
    EXPECT_FALSE(CadLink().connection.LinkOpen);
}

namespace cadcontract {

// The records of a points file, split into values.
inline std::vector<QStringList> PointsFileRecords(const QString& path)
{
    QString text;
    EXPECT_TRUE(os::ReadTextFile(path, text)) << path.toStdString();
    std::vector<QStringList> records;
    for (const QString& line : os::SplitLines(text))
        if (!line.isEmpty())
            records.push_back(line.split(u' ', Qt::SkipEmptyParts));
    return records;
}

} // namespace cadcontract

TEST_P(CadContract, TextRecordsCarryPositionLayerAndTheTextLine)
{
    rig->Start(cadAcad);
    rig->AddText(QStringLiteral("opis"), 5501000.5, 6500000.25, QStringLiteral("5a"), true);
    rig->AddText(QStringLiteral("opis"), 5501100, 6500100, QString::fromUtf8("pkt \"ł\""), true);
    QString path;
    ASSERT_EQ(ExportCadPointsFile(path, 2, 1), crDone);
    ASSERT_FALSE(path.isEmpty());
    QString text;
    ASSERT_TRUE(os::ReadTextFile(path, text));
    const QStringList lines = os::SplitLines(text);
    ASSERT_GE(lines.size(), 4);
    // x (easting), y (northing), z, layer [, id]; the next line is the text as it stands.
    const QStringList first = lines[0].split(u' ', Qt::SkipEmptyParts);
    ASSERT_GE(first.size(), 4);
    EXPECT_DOUBLE_EQ(first[0].toDouble(), 6500000.25);
    EXPECT_DOUBLE_EQ(first[1].toDouble(), 5501000.5);
    EXPECT_EQ(lines[1], QStringLiteral("5a"));
    EXPECT_EQ(lines[3], QString::fromUtf8("pkt \"ł\""));
    QFile::remove(path);
}

TEST_P(CadContract, DrawnLinesComeBackWithIdsThatDeleteTakes)
{
    for (int32_t cad : {cadAcad, cadIcad, cadUstn8}) {
        SCOPED_TRACE(cad);
        rig->Start(cad);
        const size_t before = rig->Lines().size();
        // 1: the level was there; 2: it was made.
        ASSERT_GE(SetCadLevel(QStringLiteral("punkty")), crDone);
        ASSERT_EQ(DrawCadLine(5501010, 6500020, 0, 5501000, 6500000, 0), crDone);
        ASSERT_EQ(DrawCadLine(5501110, 6500120, 0, 5501100, 6500100, 0), crDone);
        QString path;
        ASSERT_EQ(ExportCadPointsFile(path, 1, 2), crDone);
        ASSERT_FALSE(path.isEmpty());
        const std::vector<QStringList> records = cadcontract::PointsFileRecords(path);
        QFile::remove(path);
        ASSERT_EQ(records.size(), 4u);
        const int base = records[0][0].toInt();
        EXPECT_EQ(records[1][0].toInt(), base + 1);
        EXPECT_DOUBLE_EQ(records[0][1].toDouble(), 6500020);
        EXPECT_DOUBLE_EQ(records[1][2].toDouble(), 5501000);
        ASSERT_GE(records[3].size(), 6);
        // Element access runs inside the caller's opening of the link.
        const CadLinkScope link;
        ASSERT_EQ(AcquireCadObjects(), 1);
        // The id of the first line: a file position on MicroStation V7 and V8's own macro, else a handle.
        QString id = records[1][5];
        if (cad == cadUstn8 && base == 1)
            id = ElementIdFromFilePos(id.toInt(), 0);
        const CadObject element = ElementFromId(id);
        ASSERT_FALSE(element.isEmpty());
        EXPECT_EQ(DeleteElement(element), crDone);
        EXPECT_EQ(rig->Lines().size(), before + 1);
        // The second line's id still names it after the first was deleted.
        QString second = records[3][5];
        if (cad == cadUstn8 && base == 1)
            second = ElementIdFromFilePos(second.toInt(), 0);
        EXPECT_EQ(DeleteElement(ElementFromId(second)), crDone);
        EXPECT_EQ(rig->Lines().size(), before);
    }
}

TEST_P(CadContract, IntelliCadPointObjectsDrawALineFromAPickedPoint)
{
    rig->Start(cadIcad);
    ASSERT_TRUE(CadLink().facts.IcadPointObjects);
    // The user clicks once, then cancels.
    rig->ScriptPoint(5501000, 6500000, 0);
    rig->ScriptPointFailure(0);
    const CadLinkScope link;
    ASSERT_EQ(AcquireCadObjects(), 1);
    const size_t before = rig->Lines().size();
    const Variant library = automation::Get(CadLink().connection.CadApplication, QStringLiteral("Library"));
    const Variant base = automation::Call(library, QStringLiteral("CreatePoint"), {Variant(6500100.0), Variant(5501100.0), Variant(0.0)});
    EXPECT_DOUBLE_EQ(automation::Get(base, QStringLiteral("y")).toDouble(), 5501100);
    const Variant utility = automation::Get(CadLink().connection.CadDocument, QStringLiteral("Utility"));
    const Variant picked = automation::Call(utility, QStringLiteral("GetPoint"), {base, Variant(QString::fromUtf8("Wskaż\r"))});
    EXPECT_DOUBLE_EQ(automation::Get(picked, QStringLiteral("x")).toDouble(), 6500000);
    EXPECT_THROW(automation::Call(utility, QStringLiteral("GetPoint"), {base, Variant(QStringLiteral("other\r"))}),
                 automation::Error);
    const Variant line = automation::Call(CadLink().connection.CadModelSpace, QStringLiteral("AddLine"), {picked, base});
    automation::Call(line, QStringLiteral("Update"));
    ASSERT_EQ(rig->Lines().size(), before + 1);
    const std::array<double, 4> l = rig->Lines().back();
    EXPECT_DOUBLE_EQ(l[0], 5501000);
    EXPECT_DOUBLE_EQ(l[3], 6500100);
}

// --- The grid generator's services ---

TEST_P(CadContract, TextsKeepHeightJustificationAndAngle)
{
    rig->Start(cadUstn8);
    ASSERT_EQ(SetTextJustification(30), crDone);
    ASSERT_EQ(SetTextSize(50, 50, -1), crDone);
    // The first angle goes by keyin while the angle mode is unknown (0); then by the active settings.
    ASSERT_EQ(SetActiveAngle(0), 0);
    ASSERT_EQ(SetActiveAngle(0), crDone);
    ASSERT_EQ(DrawCadText(5501250, 6500400, 0, QStringLiteral("6.125.10.25.3.1")), crDone);
    const std::vector<CadRig::DrawnText> texts = rig->Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_DOUBLE_EQ(texts[0].X, 5501250);
    EXPECT_DOUBLE_EQ(texts[0].Y, 6500400);
    EXPECT_EQ(texts[0].Text, QStringLiteral("6.125.10.25.3.1"));
    EXPECT_DOUBLE_EQ(texts[0].Height, 50);
    EXPECT_EQ(texts[0].Justification, 30);
    EXPECT_DOUBLE_EQ(texts[0].Angle, 0);
}

TEST_P(CadContract, BlocksComeFromTheDrawingOrTheBlockFolder)
{
    rig->Start(cadAcad);
    const QString file = tree.write(QStringLiteral("bloki/Krzyz.DWG"), "AC1015");
    CadLinkSetup().drawing.BlockFolder = tree.file(QStringLiteral("bloki")) + u'/';
    EXPECT_EQ(InsertCadBlock(5501000, 6500000, 0, 2.5, QStringLiteral("krzyz")), crDone);
    // No file of that name: nothing is drawn.
    EXPECT_EQ(InsertCadBlock(5501000, 6500000, 0, 1, QStringLiteral("brak")), crNotDone);
    // Once inserted, the block belongs to the drawing.
    CadLinkSetup().drawing.BlockFolder.clear();
    EXPECT_EQ(InsertCadBlock(5501100, 6500000, 0, 1, QStringLiteral("krzyz")), crDone);
    const std::vector<CadRig::DrawnBlock> blocks = rig->Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_DOUBLE_EQ(blocks[0].X, 5501000);
    EXPECT_DOUBLE_EQ(blocks[0].Y, 6500000);
    EXPECT_DOUBLE_EQ(blocks[0].Scale, 2.5);
    EXPECT_EQ(QFileInfo(blocks[0].File).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
    EXPECT_TRUE(blocks[1].File.isEmpty());
    EXPECT_TRUE(GetCadBlockNames().split(u'\n').contains(QStringLiteral("krzyz")));
}

TEST_P(CadContract, UndoRemovesTheLastUndoGroup)
{
    rig->Start(cadAcad);
    ASSERT_EQ(DrawCadLine(0, 0, 0, 1, 1, 0), crDone);
    {
        const CadLinkScope link;
        ASSERT_EQ(CadUndoMark(), crDone);
        ASSERT_EQ(DrawCadLine(0, 0, 0, 2, 2, 0), crDone);
        ASSERT_EQ(DrawCadLine(0, 0, 0, 3, 3, 0), crDone);
        ASSERT_EQ(CadUndoEnd(), crDone);
    }
    ASSERT_EQ(rig->Lines().size(), 3u);
    rig->Undo();
    ASSERT_EQ(rig->Lines().size(), 1u);
    EXPECT_DOUBLE_EQ(rig->Lines()[0][2], 1);
}

TEST_P(CadContract, DrawingAndSelectionExtents)
{
    rig->Start(cadAcad);
    rig->AddLine(QStringLiteral("0"), 100, 200, 150, 260, false);
    rig->AddLine(QStringLiteral("0"), -50, 210, 120, 220, true);
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    ASSERT_TRUE(GetDrawingExtents(xmin, ymin, xmax, ymax));
    EXPECT_DOUBLE_EQ(xmin, -50);
    EXPECT_DOUBLE_EQ(ymin, 200);
    EXPECT_DOUBLE_EQ(xmax, 150);
    EXPECT_DOUBLE_EQ(ymax, 260);

    // The selection's box comes from the platforms that report one, DesignCAD among them.
    rig->Start(cadDesign);
    rig->AddLine(QStringLiteral("0"), 100, 200, 150, 260, false);
    rig->AddLine(QStringLiteral("0"), -50, 210, 120, 220, true);
    ASSERT_TRUE(GetSelectionExtent(xmin, ymin, xmax, ymax));
    EXPECT_DOUBLE_EQ(xmin, -50);
    EXPECT_DOUBLE_EQ(ymin, 210);
    EXPECT_DOUBLE_EQ(xmax, 120);
    EXPECT_DOUBLE_EQ(ymax, 220);
}

TEST_P(CadContract, AnEmptyPromptClearsThePromptArea)
{
    rig->Start(cadAcad);
    ASSERT_EQ(ShowCadPrompt(QStringLiteral("Sheetsmith"), QStringLiteral("Wskaż raster")), crDone);
    EXPECT_TRUE(rig->PromptArea().endsWith(QStringLiteral("Wskaż raster"))) << rig->PromptArea().toStdString();
    // Neither a command's name nor a prompt: the area is cleared.
    ASSERT_EQ(ShowCadPrompt({}, {}), crDone);
    EXPECT_TRUE(rig->PromptArea().isEmpty()) << rig->PromptArea().toStdString();
}
