// A calibration in mode 1 from the fit to the new raster: the settings window, the choice between a
// new raster and moving the source, batch runs, and the hand-over to the main window and the drawing.
#include "calibration/run/CalibratedRaster.h"

#include "calibration/run/CalSetup.h"
#include "calibration/run/CalibrationRun.h"
#include "calibration/tests/CalibrationTestSupport.h"
#include "calibration/tests/ResampleTestImages.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

using caltest::CadRecorder;
using caltest::CalibrationTest;

// Fixture for runs that go on from the fit to a raster. CalibrateRaster works on the shared
// CalState and on the fake host, so a test sets these up, queues its dialog answers in the order
// the windows come up, runs, and then reads both back.
class CalibratedRaster : public CalibrationTest {
protected:
    void SetUp() override
    {
        CalibrationTest::SetUp();
        // Pixel sizes stay as fitted (0.5 would snap to 2.54 / 5).
        tree.write("bin/Sheetsmith.ini", "[Options]\r\nManageResolution=0\r\n");
        // The pixels carry their own column and row, which lets a test ask a pixel of the new
        // raster where it was taken from.
        source.Image0 = std::make_unique<Bitmap>(resampletest::PositionCoded(1000, 800));
        // The file holds plain text, since the pixels come from Image0. The text later shows
        // whether a run has written over the file.
        source.FilePath = tree.write("scan.tif", "the scan");
        cad.Install(host);
        host.method = cmGeneralAffine;
        host.hausbrandt = false;
    }
    void TearDown() override
    {
        // The settings window outlives a run, and with it the boxes a test has ticked; freeing it
        // keeps them from the next test.
        FreeCalSetupWindow();
        PRas dst = CalState().DestinationRaster;
        // A destination the host has listed is left to the loop below; freeing it here too would
        // free it twice. The source is a member of the fixture and must not be freed.
        if (dst && !host.rasters.contains(dst) && dst != &source)
            FreeRas(dst);
        for (PRas& r : host.rasters)
            if (r != &source)
                FreeRas(r);
        CalibrationTest::TearDown();
    }
    // Points of the true raster turned on the map by the angle (degrees, counter-clockwise) about its
    // lower-left corner.
    void AddTurnedPoints(double degrees)
    {
        const double t = degrees * M_PI / 180;
        for (double c : {100.0, 500.0, 900.0})
            for (double r : {100.0, 400.0, 700.0}) {
                // X grows up the raster and Y to the right. Column 100, row 100 has dx = (800 -
                // 100) * 0.5 = 350 and dy = 50, so without a turn it lies at 10350, 20050.
                const double dx = (800 - r) * 0.5, dy = c * 0.5;
                host.table.AddPoint(c, r, 10000 + dx * std::cos(t) + dy * std::sin(t),
                                    20000 - dx * std::sin(t) + dy * std::cos(t));
            }
    }
    void AddNorthUpPoints() { AddTurnedPoints(0); }
    // The settings window answered, the progress window left to end by itself, the save dialog answered.
    void ConfirmAndSaveAs(const QString& path)
    {
        dialogs.Queue(ui::mrOk);
        dialogs.Queue(ui::ScriptedPolicy::Answer{ui::mrNone, {}, {}});
        dialogs.Queue(ui::mrOk, path);
    }

    CadRecorder cad;
};

TEST_F(CalibratedRaster, ConfirmedRunSavesAttachesListsAndReportsTheNewRaster)
{
    AddNorthUpPoints();
    const QString out = tree.file("calibrated.tif");
    ConfirmAndSaveAs(out);

    ASSERT_TRUE(CalibrateRaster(cmodeCalibrate, 0).Succeeded());

    const auto shown = dialogs.ShownDialogs();
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown[0].formName, "CalSetupFrm");
    EXPECT_TRUE(CalSetupWindow().Memo1->toPlainText().startsWith("Metoda transformacji"));
    EXPECT_FALSE(CalSetupWindow().RadioButtonRotOptimal->isChecked());

    PRas dst = CalState().DestinationRaster;
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->FilePath, out);
    EXPECT_EQ(CalState().LastOutputPath, out);
    EXPECT_TRUE(QFileInfo(out).size() > 0);
    // The true raster's placement: 1000 by 800 pixels of 0.5 at (10000, 20000), not rotated.
    EXPECT_NEAR(dst->x, 10000, 1e-6);
    EXPECT_NEAR(dst->y, 20000, 1e-6);
    // dimx runs along X and so belongs to the rows: 800 * 0.5 = 400. dimy belongs to the columns:
    // 1000 * 0.5 = 500.
    EXPECT_NEAR(dst->dimx, 400, 1e-6);
    EXPECT_NEAR(dst->dimy, 500, 1e-6);
    EXPECT_EQ(dst->Width, 1000);
    EXPECT_EQ(dst->Height, 800);
    EXPECT_EQ(dst->Rotation, 0);
    // Each new pixel took the source pixel at its place.
    for (auto [c, r] : {std::pair{0, 0}, {999, 799}, {321, 456}}) {
        int sc = -1, sr = -1;
        resampletest::DecodePosition(*dst->Image0, 1000, c, r, sc, sr);
        EXPECT_EQ(sc, c);
        EXPECT_EQ(sr, r);
    }

    EXPECT_TRUE(host.rasters.contains(dst));
    EXPECT_TRUE(host.calls.contains("SetDstRas"));
    EXPECT_TRUE(host.calls.contains("UpdateRasterList"));
    // One attach and no detach: the source keeps its place in the drawing and the new raster joins
    // it.
    EXPECT_EQ(cad.calls, QStringList{"attach 10000 20000"});
    EXPECT_TRUE(QFileInfo::exists(CalState().ReportPath));
    EXPECT_FALSE(host.calls.contains("CloseMainWindow"));
    EXPECT_EQ(CalState().SourceRaster, &source);
}

TEST_F(CalibratedRaster, CancelInTheSettingsWindowChangesNothing)
{
    AddNorthUpPoints();
    dialogs.Queue(ui::mrCancel);
    const TCalRunResult result = CalibrateRaster(cmodeCalibrate, 0);
    EXPECT_EQ(result.Status, TCalRunStatus::Declined);
    EXPECT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(CalState().DestinationRaster, nullptr);
    EXPECT_TRUE(cad.calls.isEmpty());
    EXPECT_TRUE(CalState().ReportPath.isEmpty());
}

// A similarity changes just position, size and angle, which the source's own placement can hold.
// So no new raster is made and no file is saved; the run asks, then moves the source.
TEST_F(CalibratedRaster, HelmertWithTheOptimalRotationMovesTheSource)
{
    host.method = cmHelmert;
    AddTurnedPoints(20);
    dialogs.Queue(ui::mrOk);
    dialogs.Queue(ui::mrYes); // "msg14a"
    ASSERT_TRUE(CalibrateRaster(cmodeCalibrate, 0).Succeeded());

    EXPECT_TRUE(CalSetupWindow().RadioButtonRotOptimal->isChecked());
    EXPECT_TRUE(dialogs.ShownDialogs().last().text.contains(QString::fromUtf8("obrót rastra źródłowego")));
    EXPECT_EQ(CalState().DestinationRaster, nullptr);
    EXPECT_NEAR(source.Rotation, 20 * M_PI / 180, 1e-9);
    EXPECT_NEAR(source.x, 10000, 1e-6);
    EXPECT_NEAR(source.y, 20000, 1e-6);
    ASSERT_EQ(cad.calls.size(), 2);
    EXPECT_TRUE(cad.calls[0].startsWith("detach"));
    EXPECT_TRUE(cad.calls[1].startsWith("attach"));
    EXPECT_TRUE(QFileInfo::exists(CalState().ReportPath));
}

// The same fit as in the test above, but with rotated rasters switched off in the host. The turn
// then has to go into the pixels, and the new raster becomes the upright box around the turned
// one.
TEST_F(CalibratedRaster, WithoutRotatedRastersTheTurnedFitMakesANorthUpRaster)
{
    host.method = cmHelmert;
    host.rotatedRasters = false;
    AddTurnedPoints(20);
    ConfirmAndSaveAs(tree.file("north-up.tif"));
    ASSERT_TRUE(CalibrateRaster(cmodeCalibrate, 0).Succeeded());

    EXPECT_FALSE(CalSetupWindow().RadioButtonRotOptimal->isEnabled());
    PRas dst = CalState().DestinationRaster;
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->Rotation, 0);
    EXPECT_EQ(source.Rotation, 0);
    // The box of the turned raster's corners; the 24-bit rows of 1213 pixels widened by 3.
    const double t = 20 * M_PI / 180;
    EXPECT_NEAR(dst->dimx, 400 * std::cos(t) + 500 * std::sin(t), 1e-6);
    // The box is 500 * cos 20 + 400 * sin 20 = 606.65 wide, which is 1213 pixels of 0.5. The three
    // added columns lengthen dimy below by 1.5.
    EXPECT_EQ(dst->Width, 1216);
    EXPECT_NEAR(dst->dimy, 500 * std::cos(t) + 400 * std::sin(t) + 3 * 0.5, 1e-6);
}

TEST_F(CalibratedRaster, BatchRunTakesItsRotationAndPathAndAsksNothing)
{
    AddNorthUpPoints();
    // A replacing choice left in the window by an earlier run does not reach a batch run.
    {
        const QSignalBlocker block(CalSetupWindow().CheckBoxOverwriteSrcRaster);
        CalSetupWindow().CheckBoxOverwriteSrcRaster->setChecked(true);
    }
    const QString out = tree.file("batch.tif");
    // A set BatchPath makes this a batch run, OutputPath stands in for the save dialog, and
    // CloseAfter asks for the main window to be closed at the end.
    CalState().BatchPath = tree.file("batch.txt");
    CalState().OutputPath = out;
    CalState().CloseAfter = true;

    ASSERT_TRUE(CalibrateRaster(cmodeCalibrate, 0.25).Succeeded());

    for (const auto& s : dialogs.ShownDialogs())
        EXPECT_NE(s.kind, ui::DialogKind::SaveFile);
    PRas dst = CalState().DestinationRaster;
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->FilePath, out);
    EXPECT_DOUBLE_EQ(dst->Rotation, 0.25);
    // The path is used up by the run, so a later batch run without its own path is refused instead
    // of writing here again.
    EXPECT_TRUE(CalState().OutputPath.isEmpty());
    EXPECT_TRUE(CalState().ReportPath.isEmpty()) << "batch runs write no report";
    EXPECT_TRUE(host.calls.contains("CloseMainWindow"));
    QFile scan(source.FilePath);
    ASSERT_TRUE(scan.open(QIODevice::ReadOnly));
    EXPECT_EQ(scan.readAll(), "the scan");
}

TEST_F(CalibratedRaster, BatchRunWithoutAnOutputPathFails)
{
    AddNorthUpPoints();
    CalState().BatchPath = tree.file("batch.txt");
    const TCalRunResult result = CalibrateRaster(cmodeCalibrate, 0);
    EXPECT_EQ(result.Status, TCalRunStatus::Refused);
    // Why, once: the run shows nothing and hands its reason to the batch command.
    EXPECT_EQ(result.Message, QString::fromUtf8("Nie mogę nadpisać rastra, spróbuj podać inną nazwę pliku."));
    EXPECT_TRUE(result.Unshown);
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
    EXPECT_EQ(CalState().DestinationRaster, nullptr);
    EXPECT_TRUE(cad.calls.isEmpty());
}

TEST_F(CalibratedRaster, ReplacingTheSourceClosesItBeforeItsFileIsWritten)
{
    AddNorthUpPoints();
    // A listed source on the heap: closing it frees the record.
    PRas listed = new TRas;
    // The pixels move over to the heap record; the fixture's source is left without an image and
    // takes no part in the run.
    listed->Image0 = std::move(source.Image0);
    for (double TRas::*field : {&TRas::x, &TRas::y, &TRas::dimx, &TRas::dimy})
        listed->*field = source.*field;
    listed->Width = source.Width;
    listed->Height = source.Height;
    listed->FilePath = source.FilePath;
    host.rasters = {listed};
    CalState().SourceRaster = listed;
    {
        const QSignalBlocker block(CalSetupWindow().CheckBoxOverwriteSrcRaster);
        CalSetupWindow().CheckBoxOverwriteSrcRaster->setChecked(true);
    }
    dialogs.Queue(ui::mrOk);
    // No answer for a save dialog is queued: the output path is that of the source.
    dialogs.Queue(ui::ScriptedPolicy::Answer{ui::mrNone, {}, {}});
    // Copied before the run, because closing the source frees the record that holds it.
    const QString path = listed->FilePath;

    ASSERT_TRUE(CalibrateRaster(cmodeCalibrate, 0).Succeeded());

    EXPECT_EQ(CalState().SourceRaster, nullptr);
    EXPECT_TRUE(host.calls.contains("ShowNoSourceRaster"));
    EXPECT_TRUE(host.calls.contains("ReleaseRaster 0"));
    PRas dst = CalState().DestinationRaster;
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->FilePath, path);
    EXPECT_EQ(host.rasters, QList<PRas>{dst});
    QFile scan(path);
    ASSERT_TRUE(scan.open(QIODevice::ReadOnly));
    // A little-endian TIFF starts with these bytes; the file held plain text before.
    EXPECT_TRUE(scan.readAll().startsWith("II*")) << "the calibrated raster replaced the file";
}

TEST_F(CalibratedRaster, EveryMethodGivesTheAngleOfTheRasterOnTheMap)
{
    // The angle "E" (and so the optimal rotation) of a raster turned 12 degrees counter-clockwise.
    for (uint8_t method : {cmHelmert, cmOrthogonalAffine, cmGeneralAffine, cmBisquared}) {
        host.table.Clear();
        host.method = method;
        AddTurnedPoints(12);
        ASSERT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded()) << int(method);
        // The sign is opposite to that of Rotation: a counter-clockwise turn gives a negative
        // angle here, and this one is in degrees.
        EXPECT_NEAR(CalState().HelmertAngle, -12, 1e-6) << int(method);
        // E is printed by the methods below cmGeneralAffine; from there on the check passes on the
        // method alone. This relies on the order of the method codes.
        EXPECT_TRUE(CalState().ParameterText.contains(", E=-12.00000") || method >= cmGeneralAffine)
            << CalState().ParameterText.toStdString();
    }
}

} // namespace
