// The fake itself: what the CAD-side macros write, the points file by route, detection and the log.
#include "testdata/fakecad/FakeCad.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "cadexchange/PointsFile.h"
#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/CadLink.h"
#include "core/MyUtls.h"
#include "testdata/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A file that cannot be read yields the single line "<missing>", so a comparison fails with a
// telling text and is not confused with an empty file.
QStringList Lines(const QString& path)
{
    return exchange::ReadLines(path).value_or(QStringList{QStringLiteral("<missing>")});
}

class FakeCadTest : public ::testing::Test {
protected:
    // Drops the fake and then the link state, so settings changed by one test do not reach the
    // next. References to the fake must not be used after this.
    void TearDown() override
    {
        SetCadBackend(nullptr);
        ResetCadLinkState();
    }
    testsupport::TempTree tree;
};

TEST_F(FakeCadTest, ProductCheckWritesItsAnswerOnlyWhenTheProjectAnswers)
{
    FakeCad& fake = FakeCad::InstallConnected(cadUstn8);
    // With automation off, hpUseVbaMacro alone decides whether a macro runs, which the last part
    // of the test relies on.
    CadLinkSetup().settings.useaxauto = false;
    const QString out = exchange::Path(exchange::SheetsmithOut);
    EXPECT_EQ(RunVbaMacro(QStringLiteral("ReraviVaze.UstnCheck")), 1);
    EXPECT_EQ(Lines(out), QStringList{QStringLiteral("Divudaz")});
    // Read as raw bytes because Lines would hide the line end: the answer is one line closed by CR
    // LF.
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Divudaz\r\n"));
    f.close();

    // The earlier answer has to go first, or the check below would find the old file and prove
    // nothing about this run.
    QFile::remove(out);
    fake.AnswersUstnCheck = false;
    RunVbaMacro(QStringLiteral("ReraviVaze.UstnCheck"));
    EXPECT_FALSE(QFileInfo::exists(out));

    // With the VBA macros off nothing runs at all.
    fake.AnswersUstnCheck = true;
    CadLinkSetup().settings.hpUseVbaMacro = false;
    EXPECT_EQ(RunVbaMacro(QStringLiteral("ReraviVaze.UstnCheck")), 0);
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(FakeCadTest, MacrosReadTheirRequestsAndWriteTheirAnswers)
{
    FakeCad& fake = FakeCad::InstallConnected(cadUstn8);
    // Only a.tif is written to disk; b is just a path. Attaching takes both, in the order of the
    // request.
    const QString a = tree.write(QStringLiteral("maps/a.tif"), "A"), b = tree.file(QStringLiteral("maps/b.tif"));

    exchange::WriteLines(exchange::Path(exchange::SheetsmithOut), {a, b});
    RunVbaMacro(QStringLiteral("ReraviVaze.Attach_Rasters"));
    ASSERT_EQ(fake.Rasters.size(), 2u);
    EXPECT_EQ(fake.Rasters[1].FilePath, b);

    const QString target = tree.file(QStringLiteral("maps/a.png"));
    const QString q = QStringLiteral("\"");
    // The request has six lines, the first five in double quotes: source, target, format and two
    // further options. The file is written once and serves both runs below.
    exchange::WriteLines(exchange::Path(exchange::SheetsmithOut),
                         {q + a + q, q + target + q, QStringLiteral("\"PNG\""), QStringLiteral("\"RGB\""),
                          QStringLiteral("\"None\""), QStringLiteral("0")});
    // The failing run comes first, while the target does not exist yet; the same request then
    // succeeds, so the difference comes from the flag alone.
    fake.SaveRasterAsFails = true;
    RunVbaMacro(QStringLiteral("ReraviVaze.SaveRasterAs"));
    EXPECT_FALSE(QFileInfo::exists(target));
    fake.SaveRasterAsFails = false;
    RunVbaMacro(QStringLiteral("ReraviVaze.SaveRasterAs"));
    EXPECT_TRUE(QFileInfo::exists(target));

    RunVbaMacro(QStringLiteral("ReraviVaze.GenerateImportFormatsList"));
    const QStringList formats = Lines(exchange::Path(exchange::ImportFormats));
    ASSERT_FALSE(formats.isEmpty());
    EXPECT_TRUE(formats[0].contains(QStringLiteral("Wszystkie formaty")));
}

TEST_F(FakeCadTest, RasterPickAnswersTheDescriptionOrNone)
{
    FakeCad& fake = FakeCad::InstallConnected(cadAcad);
    fake.DrawingFile = tree.file(QStringLiteral("plan.dwg"));
    FakeCad::Raster r;
    r.FilePath = QStringLiteral("/maps/a.tif");
    // Distinct values in each field, so that exchanged coordinates or dimensions would show in the
    // answer.
    r.x = 5500000, r.y = -7500000.5, r.dimx = 100, r.dimy = 50, r.Rotation = 0;
    const QString handle = fake.AddRaster(r);

    // Plays the program's side of the exchange: writes the macro name, the answer file and three
    // texts, runs the macro and reads the answer. Each pick uses a new answer file, so the second
    // cannot read the first one's result.
    auto pick = [&] {
        const QString answer = UniqueTempFileName() + QStringLiteral(".tmp");
        exchange::WriteLines(exchange::Path(exchange::HookplaneIn),
                             {QStringLiteral("GetRasterUser"), answer, QStringLiteral("Wskazywanie rastra do kalibracji"),
                              QStringLiteral("Wskaż raster, który chcesz skalibrować"),
                              QStringLiteral("Nie wskazano żadnego rastra. Czy chcesz spróbować ponownie?")});
        // The end marker of an earlier pick is removed, so that its presence after the run shows
        // that this macro finished.
        QFile::remove(exchange::Path(exchange::HookplaneEnd));
        EXPECT_EQ(RunVbaMacro(QStringLiteral("ThisDrawing.GetRasterUser")), 1);
        EXPECT_TRUE(QFileInfo::exists(exchange::Path(exchange::HookplaneEnd)));
        return Lines(answer);
    };
    fake.ScriptRasterPick(handle);
    // The answer gives the path, then y before x, but dimx before dimy: -7500000.5, 5500000, 100,
    // 50. Coordinates and sizes have six decimals and the rotation eight; the drawing file comes
    // last.
    EXPECT_EQ(pick(), (QStringList{QStringLiteral("/maps/a.tif"), QStringLiteral("-7500000.500000"),
                                   QStringLiteral("5500000.000000"), QStringLiteral("100.000000"),
                                   QStringLiteral("50.000000"), QStringLiteral("0.00000000"), fake.DrawingFile}));
    // An empty handle stands for a user who picks nothing. The macro still runs to its end and
    // writes its marker, and the answer is the single line "_none".
    fake.ScriptRasterPick({});
    EXPECT_EQ(pick(), QStringList{QStringLiteral("_none")});
}

TEST_F(FakeCadTest, GridMacroTakesItsParameterLines)
{
    FakeCad& fake = FakeCad::InstallConnected(cadIcad);
    const QStringList params{QStringLiteral("1"), QStringLiteral("100.000000"), QStringLiteral("0.000000")};
    // The first line names the macro and the rest are its parameters; GridRequest must hold those
    // three lines without the name.
    exchange::WriteLines(exchange::Path(exchange::HookplaneIn), QStringList{QStringLiteral("DrawGrid")} + params);
    RunVbaMacro(QStringLiteral("ThisDrawing.DrawGrid"));
    EXPECT_EQ(fake.GridRequest, params);
}

TEST_F(FakeCadTest, PointsFileNumbersVerticesByRoute)
{
    struct Route {
        int32_t cadType;
        float version;
        const char* first;   // the first vertex line of the one line
        const char* text;    // the position line of the text
    };
    // MicroStation's macro numbers from 1 and writes level and file position; the automation routes
    // number from 0 with level 0 and the element's handle.
    const Route routes[] = {
        {cadUstn7, 7, "1 200.000000 -100.500000 0.000000 7 1", "5.000000 6.000000 0.000000 7 2"},
        {cadUstn8, 8.11f, "1 200.000000 -100.500000 0.000000 7 1", "5.000000 6.000000 0.000000 7 2"},
        {cadUstn8, 10.0f, "0 200.000000 -100.500000 0.000000 0 2A0", "5.000000 6.000000 0.000000 0 2A1"},
        {cadAcad, 20, "0 200.000000 -100.500000 0.000000 0 2A0", "5.000000 6.000000 0.000000 0 2A1"},
    };
    // Polish writes decimals with a comma, so this locale shows that the points file keeps the
    // decimal point whatever the locale.
    testsupport::LocaleGuard locale("pl_PL.UTF-8");
    for (const Route& route : routes) {
        SCOPED_TRACE(route.first);
        // A new fake for each route, so the ids start over: the line is 2A0 and the text 2A1 each
        // time.
        FakeCad& fake = FakeCad::InstallConnected(route.cadType);
        fake.Version = route.version;
        // Called for its effect, since the result is dropped: the version separates the two
        // cadUstn8 rows, with 8.11 expected to number like the macro and 10.0 like automation.
        GetCadVersion();
        fake.AddLine(QStringLiteral("7"), 200, -100.5, 0, 210, -90, 0, true);
        fake.AddText(QStringLiteral("7"), 5, 6, 0, QStringLiteral("Punkt 12"), true);
        QString lines, texts;
        // The second argument chooses lines (1) or texts (2); the third takes the selected
        // elements (1) or those of the last layer (2).
        ASSERT_EQ(ExportCadPointsFile(lines, 1, 1), 1);
        ASSERT_EQ(ExportCadPointsFile(texts, 2, 1), 1);
        const QStringList l = Lines(lines);
        ASSERT_EQ(l.size(), 2);
        EXPECT_EQ(l[0], QString::fromUtf8(route.first));
        // The second vertex must carry the next number, so the first digit of the expected line is
        // raised by one: "0 200..." calls for "1 210." and "1 200..." for "2 210.".
        EXPECT_TRUE(l[1].startsWith(QString::number(QString::fromUtf8(route.first).left(1).toInt() + 1) + " 210."));
        EXPECT_EQ(Lines(texts), (QStringList{QString::fromUtf8(route.text), QStringLiteral("Punkt 12")}));
    }
}

TEST_F(FakeCadTest, PointsFileOfTheLastLayerAndOfNothing)
{
    FakeCad& fake = FakeCad::InstallConnected(cadAcad);
    fake.AddLine(QStringLiteral("A"), 0, 0, 0, 1, 1, 0);
    fake.AddLine(QStringLiteral("B"), 2, 2, 0, 3, 3, 0);
    fake.AddLine(QStringLiteral("B"), 4, 4, 0, 5, 5, 0);
    QString path;
    ASSERT_EQ(ExportCadPointsFile(path, 1, 2), 1);
    // Layer B has two lines of two vertices each, which makes 4; with the line on layer A there
    // would be 6.
    EXPECT_EQ(Lines(path).size(), 4);

    // Nothing selected: no file, and the path keeps the caller's value.
    QString none = QStringLiteral("keep");
    // The answer is still 1, so a caller must look at the path to know whether a file was written.
    ASSERT_EQ(ExportCadPointsFile(none, 1, 1), 1);
    EXPECT_EQ(none, QStringLiteral("keep"));
}

TEST_F(FakeCadTest, DetectionAndChoiceOfThePlatform)
{
    // No CAD runs: every operation looks again and shows the no-CAD window.
    FakeCad& none = FakeCad::Install(cadNone);
    double x, y;
    EXPECT_EQ(DrawCadLine(0, 0, 0, 1, 1, 0), crNoOperation);
    EXPECT_TRUE(PickCadElement({}, x, y).isEmpty());
    // Two operations, two windows: a failed detection is not remembered.
    EXPECT_EQ(none.Calls.count(QStringLiteral("ShowNoCadDialog")), 2);
    EXPECT_EQ(CadLink().platform.CadType, cadNone);

    // Detection finds the running CAD and names it.
    FakeCad& brics = FakeCad::Install(cadAcad);
    brics.ProductName = QStringLiteral("Bricscad");
    // Install only says which CAD is running. The first operation detects it, fills CadType and
    // CadName, draws, and closes the link again.
    EXPECT_EQ(DrawCadLine(0, 0, 0, 1, 1, 0), crDone);
    EXPECT_EQ(CadLink().platform.CadType, cadAcad);
    EXPECT_EQ(CadLink().platform.CadName, QStringLiteral("Bricscad"));
    EXPECT_EQ(brics.Calls.count(QStringLiteral("InitCad")), 1);
    EXPECT_FALSE(CadLink().connection.LinkOpen);

    // Without detection the user chooses; cancelling leaves no platform.
    FakeCad& chosen = FakeCad::Install(cadTurbo);
    CadLinkSetup().settings.hpAutoDetectPlatform = false;
    // No PlatformChoice has been set yet, which counts as cancelling the window.
    EXPECT_EQ(InitCad(), 0);
    EXPECT_EQ(CadLink().platform.CadType, cadNone);
    chosen.PlatformChoice = cadTurbo;
    EXPECT_EQ(InitCad(), 1);
    EXPECT_EQ(CadLink().platform.CadType, cadTurbo);
    EXPECT_TRUE(CadLink().connection.CadConnected);
    // InitCad left the CAD connected after the choice, so the test ends that connection itself.
    DisconnectCad();
    EXPECT_EQ(chosen.Calls.count(QStringLiteral("ShowSelectPlatform")), 2);
}

TEST_F(FakeCadTest, LogsCallsAndDrawsWithTheCurrentLevel)
{
    FakeCad& fake = FakeCad::InstallConnected(cadAcad);
    // Empties the log so that the comparison below starts from the calls made here.
    fake.Calls.clear();
    SetDrawingMode(true);
    SetCadLevel(QStringLiteral("siatka"));
    SetCadLevel(QStringLiteral("siatka"));   // cached while the drawing mode is on
    DrawCadLine(10, 20, 0, 30, 40, 0);
    SetDrawingMode(false);
    // Each member logs its name before it opens the link, so OpenLink and CloseLink follow it. The
    // second SetCadLevel leaves no trace because the level was already current.
    EXPECT_EQ(fake.Calls, (QStringList{QStringLiteral("SetCadLevel: siatka"), QStringLiteral("OpenLink"),
                                       QStringLiteral("CloseLink"), QStringLiteral("DrawCadLine: 10|20|0|30|40|0"),
                                       QStringLiteral("OpenLink"), QStringLiteral("CloseLink")}));
    ASSERT_EQ(fake.Elements.size(), 1u);
    const FakeCad::Element& line = fake.Elements[0];
    EXPECT_EQ(line.Layer, QStringLiteral("siatka"));
    // The drawing holds CAD axes: x is the easting.
    EXPECT_EQ(line.x1, 20);
    EXPECT_EQ(line.y1, 10);

    // A copy, because line refers into Elements and is no longer valid once the element is
    // deleted.
    const QString id = line.Id;
    EXPECT_EQ(GetElementKind(ElementFromId(id)), 21);
    EXPECT_EQ(DeleteElement(ElementFromId(id)), 1);
    EXPECT_TRUE(fake.Elements.empty());
    // The element is already gone, so deleting it again answers 0.
    EXPECT_EQ(DeleteElement(CadObject(id)), 0);
}

} // namespace
