/*
 * Checks CalibrateRaster from the choice of method to the result, whether it shows parameters,
 * writes a report or carries the calibration out. A run reads the method and the points from the
 * current host, fits them, writes deviations back into the table and leaves its outcome in
 * CalState. CalState and the dialog policy belong to the whole test, so a test that swaps in a
 * second host still finds the earlier messages in Shown(). Methods that just shift or scale move
 * the source after a question, and a refusal is handed to the caller unshown.
 */
#include "calibration/run/CalibrationRun.h"

#include "calibration/CalMethodChoice.h"
#include "calibration/run/CalSimpleMoves.h"
#include "calibration/tests/CalibrationTestSupport.h"
#include "core/tests/DefaultLocaleGuard.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLocale>
#include <QTimer>

#include <cmath>

namespace {

using caltest::CadRecorder;
using caltest::CalibrationTest;

// Pixels of the true raster measure 0.5 units, while the source is first drawn at 5000, 2000 with
// pixel size 1. A run that moves nothing therefore leaves source.x at 5000.
class CalibrationRun : public CalibrationTest {
protected:
    // The three points are not on one line, so they determine an affine fit; they are also exactly
    // its minimum.
    void AddThreeTruePoints()
    {
        AddTruePoint(100, 100);
        AddTruePoint(900, 100);
        AddTruePoint(500, 700);
    }
    // Sixteen points in a 40-pixel patch with a twist that only a second-degree term takes up: the
    // second-degree fit throws the raster's corners far away, the general affine one fits.
    void AddTwistedCluster()
    {
        for (int i = 0; i < 16; ++i) {
            // The steps i % 4 and i / 4 (a whole-number division) run from 0 to 3, so u and v take
            // -1, -1/3, 1/3 and 1, and the pixels span 480 to 520 by 380 to 420.
            const double u = (i % 4) / 1.5 - 1, v = (i / 4) / 1.5 - 1;
            const double c = 500 + 20 * u, r = 400 + 20 * v;
            double X = 0, Y = 0;
            TruePlace(c, r, X, Y);
            // Inside the patch the twist is at most 0.5. Carried on to a raster corner, where u =
            // 25 and v = 20, the same term reaches 0.5 * 25 * 20 = 250, against a raster of 400 by
            // 500.
            host.table.AddPoint(c, r, X + 0.5 * u * v, Y);
        }
    }
    std::array<QString, 3> ZeroDeviations() const { return {"0.000", "0.000", "0.000"}; }
    // The run as a window runs it: a refusal that the run left unshown is shown then, once.
    static TCalRunResult RunShown(int32_t mode)
    {
        const TCalRunResult r = CalibrateRaster(mode, 0);
        ShowCalRunResult(r);
        return r;
    }
};

TEST_F(CalibrationRun, ParametersOfAnExactHelmertFit)
{
    host.method = cmHelmert;
    AddThreeTruePoints();
    const TCalRunResult r = CalibrateRaster(cmodeParameters, 0);
    EXPECT_TRUE(r.Succeeded()) << r.Message.toStdString();
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(dialogs.ShownDialogs()[0].type, ui::MsgDlgType::Information);
    EXPECT_EQ(Shown()[0], QString::fromUtf8("Metoda transformacji: przez podobieństwo (Helmert).\r\n"
                                            "U=0.5000000, V=0.0000000, r=0.5000000, E=0.00000\r\n"
                                            "mx=0.000, my=0.000, mt=0.000"));
    EXPECT_EQ(CalState().ParameterText,
              QString("U=0.5000000, V=0.0000000, r=0.5000000, E=0.00000\r\nmx=0.000, my=0.000, mt=0.000"));
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(host.table.Deviations(row), ZeroDeviations()) << row;
    EXPECT_TRUE(host.calls.contains("CalcDevDisplay"));
    EXPECT_TRUE(CalState().ReportPath.isEmpty()); // mode 2 writes no report
    // Three points are more than a Helmert fit needs, so the correction stays switched on; compare
    // three points with the general affine method below.
    EXPECT_TRUE(CalState().UseHausbrandt);
    EXPECT_EQ(source.x, 5000);
}

TEST_F(CalibrationRun, ReportModeWritesTheReportAndShowsNothing)
{
    host.method = cmGeneralAffine;
    host.hausbrandt = false;
    AddThreeTruePoints();
    // With this point the mean project X is (10350 + 10350 + 10050 + 10100) / 4 = 10212.5 and the
    // mean Y is 20212.5, the a0 and b0 expected below.
    AddTruePoint(200, 600);
    EXPECT_TRUE(CalibrateRaster(cmodeReport, 0).Succeeded());
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
    QFile file(CalState().ReportPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());
    // The placement fit: the raster is drawn at pixel size 1 and belongs at 0.5; a0 and b0 are the
    // project centroid.
    EXPECT_TRUE(report.contains("\r\nParametry transformacji\r\na0=10212.500, a1=0.5000000, a2=0.0000000\r\n"
                                "b0=20212.500, b1=0.0000000, b2=0.5000000\r\nmx=0.000, my=0.000, mt=0.000\r\n"))
        << report.toStdString();
    EXPECT_TRUE(report.contains(" afiniczna (general affine)\r\n"));
}

// A shift has no fit to report, so a simple method picked by hand ends the run as a success
// without a file. The automatic choice in the next test does write one.
TEST_F(CalibrationRun, ReportModeWithASimpleMethodChosenByHandDoesNothing)
{
    host.method = cmOnlyMove;
    AddTruePoint(1, 1);
    EXPECT_TRUE(CalibrateRaster(cmodeReport, 0).Succeeded());
    EXPECT_TRUE(CalState().ReportPath.isEmpty());
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
}

TEST_F(CalibrationRun, ReportModeAfterTheAutomaticChoiceOfAShiftLeavesNoStaleDeviations)
{
    AddTruePoint(1, 1);
    // Left-overs of an earlier fit: a shift computes neither deviations nor fit parameters, so the
    // run has to clear both or the report would show old values.
    host.table.SetCells(cpcDevX, 1, "7.000");
    CalState().ParameterText = "old";
    EXPECT_TRUE(CalibrateRaster(cmodeReport, 0).Succeeded());
    EXPECT_EQ(CalState().CalMethod, cmOnlyMove);
    EXPECT_TRUE(CalState().ParameterText.isEmpty());
    EXPECT_TRUE(host.table.Cells(cpcDevX, 1).isEmpty());
    EXPECT_TRUE(QFile::exists(CalState().ReportPath));
}

TEST_F(CalibrationRun, TwoPointAlignmentChoosesTheMethod)
{
    // Along the raster's axes the two points only move and scale it.
    AddTruePoint(100, 100);
    AddTruePoint(900, 700);
    EXPECT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded());
    EXPECT_EQ(CalState().CalMethod, cmOnlyMoveScale);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown()[0].startsWith("Parametry: dx=")) << Shown()[0].toStdString();

    // Turned by a degree against the raster they need a Helmert fit without Hausbrandt corrections.
    caltest::FakeHost turned;
    turned.hausbrandt = true;
    SetCalibrationHost(&turned);
    const double angle = 3.141592653589793 / 180;
    for (const auto& [c, r] : {std::pair{100.0, 100.0}, std::pair{900.0, 700.0}}) {
        // Turns the pixel about the raster's centre, 500, 400, while the project point stays that
        // of the unturned pixel. Column 100, row 100 becomes about 105.3, 93.1.
        const double cr = 500 + (c - 500) * std::cos(angle) - (r - 400) * std::sin(angle);
        const double rr = 400 + (c - 500) * std::sin(angle) + (r - 400) * std::cos(angle);
        double X = 0, Y = 0;
        TruePlace(c, r, X, Y);
        turned.table.AddPoint(cr, rr, X, Y);
    }
    EXPECT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded());
    EXPECT_EQ(CalState().CalMethod, cmHelmert);
    // The automatic choice switches the host's own setting off here, unlike the three-point case
    // further down, where the box stays checked.
    EXPECT_FALSE(turned.hausbrandt);
}

TEST_F(CalibrationRun, FallbackFromAnisotropicPointsEndsAtOrthogonalAffine)
{
    // Project X changes half as fast per row as project Y per column: no polynomial keeps the
    // raster's shape, the orthogonal affine method stretches it.
    for (int i = 0; i < 16; ++i) {
        // The columns run from 50 to 830 and the rows from 40 to 640, both shifted from group to
        // group, so the points spread over the raster without forming a plain grid.
        const double c = 50 + 60 * (i % 4) + 200 * (i / 4);
        const double r = 40 + 170 * (i % 4) + 30 * (i / 4);
        // A row is 0.5 units in X and a column 1 unit in Y, hence the factor 2 checked below.
        host.table.AddPoint(c, r, 10000 + (800 - r) * 0.5, 20000 + c);
    }
    EXPECT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded());
    EXPECT_EQ(CalState().CalMethod, cmOrthogonalAffine);
    EXPECT_TRUE(CalState().Plausible);
    // Columns are stretched toward the true factor 2, which the pair sums approximate.
    EXPECT_GT(CalState().AnisotropyFactor, 1.5);
    EXPECT_LE(CalState().AnisotropyFactor, 2);
    EXPECT_TRUE(host.hausbrandt);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown()[0].startsWith("Metoda transformacji: przez powinowactwo (orthogonal affine).\r\nU="));
    EXPECT_FALSE(Shown()[0].contains("UWAGA"));
}

TEST_F(CalibrationRun, FallbackFromClusteredPointsStopsAtGeneralAffine)
{
    AddTwistedCluster();
    // The method is not set, which leaves the choice to the run. It rejects the second-degree fit
    // for its far-off corners and settles on general affine, which is plausible, so it does not
    // step down to orthogonal affine.
    EXPECT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded());
    EXPECT_EQ(CalState().CalMethod, cmGeneralAffine);
    EXPECT_TRUE(CalState().Plausible);
    EXPECT_TRUE(CalState().UseHausbrandt);
}

// A method chosen by hand is kept even when its fit is implausible: the run succeeds and adds a
// warning. The deviations give no hint, since the second-degree terms take up the twist exactly
// and mt is 0.000.
TEST_F(CalibrationRun, ImplausibleFitChosenByHandIsShownWithTheWarning)
{
    host.method = cmBisquared;
    AddTwistedCluster();
    EXPECT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded());
    EXPECT_EQ(CalState().CalMethod, cmBisquared);
    EXPECT_FALSE(CalState().Plausible);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown()[0].endsWith("mt=0.000\r\nUWAGA! Dane punktów dostosowania wydają się być niejednoznaczne. "
                                    "Sprawdź czy są spełnione wymagania geometryczne transformacji afinicznej."))
        << Shown()[0].toStdString();
    // The warning goes into the dialog; ParameterText, which the report prints, stays without it.
    EXPECT_FALSE(CalState().ParameterText.contains("UWAGA"));
}

TEST_F(CalibrationRun, TooFewPointsForTheMethodOrForHausbrandt)
{
    host.method = cmBisquared;
    for (int i = 0; i < 5; ++i)
        AddTruePoint(100 + 150 * i, 100 + 100 * (i % 3));
    const TCalRunResult r = RunShown(cmodeCalibrate);
    EXPECT_EQ(r.Status, TCalRunStatus::Refused);
    EXPECT_EQ(Shown(), QStringList{"Za mało punktów wpasowania dla tej metody (minimum 6)"});
    EXPECT_EQ(dialogs.ShownDialogs()[0].type, ui::MsgDlgType::Warning);

    // Three points are not more than the general affine minimum: the correction is switched off
    // for this run, the box stays checked, the run goes on.
    caltest::FakeHost three;
    three.method = cmGeneralAffine;
    SetCalibrationHost(&three);
    // Added through the table of this host, as AddTruePoint fills the fixture's. The values are
    // the true places: column 100, row 100 gives 10000 + 700 * 0.5 = 10350 and 20000 + 50 = 20050.
    three.table.AddPoint(100, 100, 10350, 20050);
    three.table.AddPoint(900, 100, 10350, 20450);
    three.table.AddPoint(500, 700, 10050, 20250);
    EXPECT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded());
    ASSERT_EQ(Shown().size(), 3);
    EXPECT_EQ(Shown()[1], QString("Za mało punktów wpasowania aby zastosować poprawki Hausbrandta"));
    EXPECT_TRUE(Shown()[2].startsWith("Metoda transformacji: afiniczna (general affine).\r\na0="));
    EXPECT_FALSE(CalState().UseHausbrandt);
    EXPECT_TRUE(three.hausbrandt);
}

TEST_F(CalibrationRun, RowsNotCountedTakeNoPartAndLoseTheirDeviations)
{
    host.method = cmHelmert;
    AddTruePoint(100, 100);
    // The cells are complete and readable, so the flag alone keeps the row out. Its project point
    // 1, 1 would spoil the exact fit if it were counted.
    const int unused = host.table.AddRow("u", "300", "300", "1", "1");
    host.table.SetUsed(unused, false);
    const int noRasterX = host.table.AddRow("r", "", "300", "1", "1");
    const int noProjectX = host.table.AddRow("p", "300", "300", "", "1");
    AddTruePoint(900, 100);
    AddTruePoint(500, 700);
    // Stale values in the six rows: the run must overwrite those of counted rows and blank the
    // others.
    for (int row = 1; row <= 6; ++row)
        for (int col = cpcDevX; col <= cpcDevXY; ++col)
            host.table.SetCells(col, row, "9.999");
    EXPECT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded());
    EXPECT_EQ(CalState().FitPointCount, 3);
    for (int row : {unused, noRasterX, noProjectX})
        EXPECT_EQ(host.table.Deviations(row), (std::array<QString, 3>{})) << row;
    for (int row : {1, 5, 6})
        EXPECT_EQ(host.table.Deviations(row), ZeroDeviations()) << row;
}

TEST_F(CalibrationRun, DeviationsOfAnInexactFit)
{
    host.method = cmHelmert;
    // The first point is 0.1 off in X and the other three are exact. The fit follows it halfway,
    // by 0.025 of shift, 0.0098 of scale and 0.0152 of turn, which leaves 0.05.
    host.table.AddPoint(0, 800, 10000.1, 20000);
    host.table.AddPoint(1000, 800, 10000, 20500);
    host.table.AddPoint(0, 0, 10400, 20000);
    host.table.AddPoint(1000, 0, 10400, 20500);
    EXPECT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded());
    // Least-squares residuals of the similarity (cross-checked with numpy): (0.05, 0), (-0.0195, 0.0244).
    EXPECT_EQ(host.table.Deviations(1), (std::array<QString, 3>{"0.050", "0.000", "0.050"}));
    // The third cell is the length of the first two: the root of 0.0195 squared plus 0.0244
    // squared is 0.031.
    EXPECT_EQ(host.table.Deviations(2), (std::array<QString, 3>{"-0.020", "-0.024", "0.031"}));
    // At the corner opposite the wrong point, shift, scale and turn cancel out: 0.025 - 0.0098 -
    // 0.0152 = 0.
    EXPECT_EQ(host.table.Deviations(4), (std::array<QString, 3>{"0.000", "0.000", "0.000"}));
}

TEST_F(CalibrationRun, FailedFitsAreReportedAndStopTheRun)
{
    struct Case {
        const char* name;
        uint8_t method;
        std::vector<std::array<double, 4>> points;
    };
    const Case cases[] = {
        {"coincident project points, automatic", cmOptimal,
         {{100, 100, 10000, 20000}, {900, 100, 10000, 20000}, {500, 700, 10000, 20000}}},
        {"coincident project points, Helmert", cmHelmert, {{100, 100, 10000, 20000}, {900, 100, 10000, 20000}}},
        {"collinear points, general affine", cmGeneralAffine,
         {{100, 100, 10350, 20050}, {500, 100, 10350, 20250}, {900, 100, 10350, 20450}}},
        {"collinear points, orthogonal affine", cmOrthogonalAffine,
         {{100, 100, 10350, 20050}, {500, 100, 10350, 20250}, {900, 100, 10350, 20450}}},
    };
    for (const Case& c : cases) {
        // A policy and host of its own per case, so the count of one dialog and the blank
        // deviations belong to this case alone.
        ui::ScriptedPolicy scripted;
        ui::ScopedDialogPolicy guard(scripted);
        caltest::FakeHost h;
        h.method = c.method;
        // Three points do not exceed the general affine minimum; with the correction on, a second
        // message would come up and break the count.
        h.hausbrandt = false;
        for (const auto& p : c.points)
            h.table.AddPoint(p[0], p[1], p[2], p[3]);
        SetCalibrationHost(&h);
        const TCalRunResult r = RunShown(cmodeCalibrate);
        EXPECT_EQ(r.Status, TCalRunStatus::Refused) << c.name;
        ASSERT_EQ(scripted.ShownDialogs().size(), 1) << c.name;
        EXPECT_EQ(scripted.ShownDialogs()[0].type, ui::MsgDlgType::Error) << c.name;
        EXPECT_TRUE(scripted.ShownDialogs()[0].text.startsWith("Nie można wyznaczyć parametrów transformacji"))
            << c.name;
        EXPECT_TRUE(h.table.Cells(cpcDevX, 1).isEmpty()) << c.name;
    }
}

TEST_F(CalibrationRun, MoreThanAThousandRowsAreRefused)
{
    host.method = cmHelmert;
    // The column wraps round after 1000 and the row varies from 1 to 7, which keeps the points off
    // a single line.
    for (int i = 0; i < 1001; ++i)
        AddTruePoint(i % 1000, 1 + i % 7);
    const TCalRunResult r = RunShown(cmodeParameters);
    EXPECT_EQ(r.Status, TCalRunStatus::Refused);
    EXPECT_EQ(Shown(),
              QStringList{QString::fromUtf8(
                  "Za dużo punktów dostosowania (1001). Kalibracja może użyć najwyżej 1000 punktów.")});

    // A thousand are fine.
    caltest::FakeHost thousand;
    thousand.method = cmHelmert;
    SetCalibrationHost(&thousand);
    for (int i = 0; i < 1000; ++i) {
        double X = 0, Y = 0;
        TruePlace(i, 1 + i % 7, X, Y);
        thousand.table.AddPoint(i, 1 + i % 7, X, Y);
    }
    EXPECT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded());
    EXPECT_EQ(CalState().FitPointCount, 1000);
}

TEST_F(CalibrationRun, NoPointsShowsTheCalibrationPage)
{
    const TCalRunResult r = CalibrateRaster(cmodeParameters, 0);
    EXPECT_EQ(r.Status, TCalRunStatus::Refused);
    EXPECT_TRUE(host.calls.contains("ShowCalibrationPage"));
    EXPECT_FALSE(host.calls.contains("ReadCpFromDesign")); // only mode 1 reads the drawing
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty()) << "the run leaves its refusal to its caller";
    EXPECT_TRUE(r.Unshown);
    ShowCalRunResult(r);
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1);
    EXPECT_EQ(dialogs.ShownDialogs()[0].text, QString::fromUtf8("Brak punktów dostosowania!"));
    EXPECT_EQ(dialogs.ShownDialogs()[0].buttons, ui::mbOK | ui::mbHelp);
}

TEST_F(CalibrationRun, ControlPointsReadFromTheDrawingByOption)
{
    // Stands in for reading the drawing: adds one point and returns the number read, which the
    // message repeats.
    host.readCp = [this](caltest::FakeCpTable& t) {
        double X = 0, Y = 0;
        TruePlace(10, 10, X, Y);
        t.AddPoint(10, 10, X, Y);
        return 1;
    };
    // The first answer closes the message about the read points, the second declines the shift
    // that a single point leads to.
    dialogs.Queue(ui::mrOk);
    dialogs.Queue(ui::mrNo);
    EXPECT_EQ(CalibrateRaster(cmodeCalibrate, 0).Status, TCalRunStatus::Declined);
    EXPECT_EQ(host.calls.count("ReadCpFromDesign"), 1);
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown()[0], QString::fromUtf8("Pobrano z rysunku punkty dostosowania. Liczba pobranych punktów: 1"));
    EXPECT_TRUE(Shown()[1].contains("przesunięcie rastra źródłowego"));

    // Option 2 reads nothing when the table has a point; option 3 always reads first.
    host.calls.clear();
    dialogs.Queue(ui::mrNo);
    CalibrateRaster(cmodeCalibrate, 0);
    EXPECT_EQ(host.calls.count("ReadCpFromDesign"), 0);
    CalState().AutoReadCP = 3;
    dialogs.Queue(ui::mrOk);
    dialogs.Queue(ui::mrNo);
    CalibrateRaster(cmodeCalibrate, 0);
    EXPECT_EQ(host.calls.count("ReadCpFromDesign"), 1);
    CalState().AutoReadCP = 1;
    host.table.Clear();
    CalibrateRaster(cmodeCalibrate, 0);
    // Still 1 from the run before, as the calls were not cleared: option 1 reads nothing even when
    // the table is empty.
    EXPECT_EQ(host.calls.count("ReadCpFromDesign"), 1);
}

TEST_F(CalibrationRun, ShiftMovesTheSourceAfterTheQuestion)
{
    CadRecorder cad;
    cad.Install(host);
    host.method = cmOnlyMove;
    host.table.AddPoint(100, 200, 5601.5, 2098); // now drawn at X 5600, Y 2100
    dialogs.Queue(ui::mrNo);
    EXPECT_EQ(CalibrateRaster(cmodeCalibrate, 0).Status, TCalRunStatus::Declined);
    EXPECT_EQ(source.x, 5000);
    EXPECT_TRUE(cad.calls.isEmpty());

    dialogs.Queue(ui::mrYes);
    EXPECT_TRUE(CalibrateRaster(cmodeCalibrate, 0).Succeeded());
    // Moved by the difference at the point: 5601.5 - 5600 = 1.5 in X and 2098 - 2100 = -2 in Y.
    EXPECT_DOUBLE_EQ(source.x, 5001.5);
    EXPECT_DOUBLE_EQ(source.y, 1998);
    EXPECT_EQ(source.dimx, 800);
    // Both calls carry the new position, so the source is placed before it is detached and
    // attached again.
    EXPECT_EQ(cad.calls, (QStringList{"detach 5001.5 1998", "attach 5001.5 1998"}));
    EXPECT_EQ(Shown()[1], QString::fromUtf8("Operacja ta nie spowoduje utworzenia nowego rastra, lecz przesunięcie "
                                            "rastra źródłowego.\rKontynuować przesunięcie rastra?"));
    EXPECT_EQ(dialogs.ShownDialogs()[1].buttons, ui::mbYes | ui::mbNo);
}

TEST_F(CalibrationRun, ShiftParametersInTheLocaleOfTheUser)
{
    DefaultLocaleGuard polish(QLocale(QLocale::Polish, QLocale::Poland));
    host.method = cmOnlyMove;
    host.table.AddPoint(100, 200, 5601.5, 2098);
    host.table.AddPoint(300, 600, 1, 1);
    EXPECT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded());
    EXPECT_EQ(Shown(), (QStringList{"Do tej operacji będzie użyty tylko pierwszy punkt wpasowania",
                                    "Parametry: dx=1,500 , dy=-2,000"}));
    EXPECT_EQ(source.x, 5000);
}

TEST_F(CalibrationRun, ShiftAndScaleArithmetic)
{
    CadRecorder cad;
    cad.Install(host);
    host.method = cmOnlyMoveScale;
    host.table.AddPoint(100, 200, 5601.5, 2098); // drawn at 5600, 2100
    host.table.AddPoint(300, 600, 4801.5, 2500); // drawn at 5200, 2300: twice as far in X
    host.table.AddPoint(1, 1, 1, 1);
    dialogs.Queue(ui::mrOk);
    dialogs.Queue(ui::mrYes);
    EXPECT_TRUE(CalibrateRaster(cmodeCalibrate, 0).Succeeded());
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown()[0], QString::fromUtf8("Do tej operacji będą użyte tylko dwa pierwsze punkty wpasowania"));
    EXPECT_TRUE(Shown()[1].startsWith(QString::fromUtf8("Operacja ta nie spowoduje utworzenia nowego rastra, lecz "
                                                        "przesunięcie i przeskalowanie")));
    // The first point is held. It lies 600 rows above the lower edge and 100 columns from the
    // left, so with k = 2 the corner goes to 5601.5 - 1200 = 4401.5 and 2098 - 200 = 1898.
    EXPECT_DOUBLE_EQ(source.x, 4401.5);
    EXPECT_DOUBLE_EQ(source.y, 1898);
    EXPECT_DOUBLE_EQ(source.dimx, 1600);
    EXPECT_DOUBLE_EQ(source.dimy, 2000);
    double X = 0, Y = 0;
    PixelToWorld(source, 100, 200, X, Y);
    EXPECT_NEAR(X, 5601.5, 1e-9);
    EXPECT_NEAR(Y, 2098, 1e-9);
    EXPECT_EQ(cad.calls.size(), 2);

    // Mode 2 shows the parameters only, with the user's decimal separator.
    caltest::FakeHost shown;
    shown.method = cmOnlyMoveScale;
    shown.table.AddPoint(100, 200, 5601.5, 2098);
    shown.table.AddPoint(300, 600, 4801.5, 2500);
    SetCalibrationHost(&shown);
    // The calibration above has moved and enlarged the source; put back, it gives the same dx, dy
    // and k again.
    source.x = 5000, source.y = 2000, source.dimx = 800, source.dimy = 1000;
    const std::pair<QLocale, const char*> locales[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Parametry: dx=1.500 , dy=-2.000 , k=2.0000000"},
        {QLocale(QLocale::Polish, QLocale::Poland), "Parametry: dx=1,500 , dy=-2,000 , k=2,0000000"},
    };
    for (const auto& [locale, text] : locales) {
        DefaultLocaleGuard guard(locale);
        dialogs.Queue(ui::mrOk);
        EXPECT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded());
        EXPECT_EQ(Shown().last(), QString(text));
    }
    EXPECT_EQ(source.x, 5000);
}

TEST_F(CalibrationRun, ShiftAndScaleWithoutADistanceIsRefused)
{
    DefaultLocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
    host.method = cmOnlyMoveScale;
    host.table.AddPoint(100, 200, 5601.5, 2098);
    // The same pixel as the first point, so the two have no drawn distance to scale from, and k is
    // 0.
    host.table.AddPoint(100, 200, 5000, 3000);
    for (int mode : {cmodeCalibrate, cmodeParameters}) {
        EXPECT_EQ(RunShown(mode).Status, TCalRunStatus::Refused);
        EXPECT_EQ(Shown().last(), QString::fromUtf8("Parametry: dx=1.500 , dy=-2.000 , k=0.0000000\rDla k=0 nie "
                                                    "jest możliwe przeskalowanie rastra. Spróbuj inaczej dobrać "
                                                    "punkty."));
        EXPECT_EQ(dialogs.ShownDialogs().last().type, ui::MsgDlgType::Information);
    }
    EXPECT_EQ(source.x, 5000);
}

// The factor is the project difference divided by the drawn one, taken along the axis where the
// drawn points are further apart. The other axis is ignored: in the first case 30 / 10 = 3 counts
// and 100 / 2 = 50 does not. With no drawn distance the result is 0, on which the run refuses to
// scale.
TEST(ShiftScaleFactor, AlongTheLongerDifference)
{
    EXPECT_DOUBLE_EQ(ShiftScaleFactor(0, 0, 10, 2, 0, 0, 30, 100), 3);  // along X
    EXPECT_DOUBLE_EQ(ShiftScaleFactor(0, 0, 2, 10, 0, 0, 100, 5), 0.5); // along Y
    EXPECT_DOUBLE_EQ(ShiftScaleFactor(0, 0, 5, 5, 0, 0, 1, 10), 2);     // a tie goes to Y
    EXPECT_DOUBLE_EQ(ShiftScaleFactor(1, 1, 1, 1, 0, 0, 9, 9), 0);
}

TEST_F(CalibrationRun, BatchModeAnswersEveryMessageWithoutAPerson)
{
    QStringList log;
    ui::BatchPolicy batch([&](const QString& line) { log << line; });
    ui::ScopedDialogPolicy guard(batch);
    CalState().BatchPath = "/data/run.txt";
    CadRecorder cad;
    cad.Install(host);

    host.method = cmOnlyMove;
    host.table.AddPoint(100, 200, 5601.5, 2098);
    const TCalRunResult moved = CalibrateRaster(cmodeCalibrate, 0);
    EXPECT_EQ(moved.Status, TCalRunStatus::Declined);
    EXPECT_TRUE(cad.calls.isEmpty());
    EXPECT_EQ(source.x, 5000);

    host.method = cmBisquared;
    const TCalRunResult refused = CalibrateRaster(cmodeCalibrate, 0);
    EXPECT_EQ(refused.Status, TCalRunStatus::Refused);
    EXPECT_EQ(refused.Message, QString("Za mało punktów wpasowania dla tej metody (minimum 6)"));
    ASSERT_EQ(log.size(), 1) << "the refusal is the batch command's answer, shown by the batch runner";
    EXPECT_TRUE(log[0].contains("Kontynuować przesunięcie rastra?"));
}

TEST_F(CalibrationRun, BatchModeNeverWaitsEvenWithInteractiveDialogs)
{
    ui::InteractivePolicy interactive;
    ui::ScopedDialogPolicy guard(interactive);
    CalState().BatchPath = "/data/run.txt";
    host.method = cmOnlyMove;
    host.table.AddPoint(100, 200, 5601.5, 2098);
    bool waited = false;
    // Should a message box come up after all, it is closed so that the test ends.
    QObject timerScope;
    // Tied to timerScope, which is destroyed before waited: a timer still pending at the end of
    // the test is dropped and never writes to a dead variable.
    QTimer::singleShot(3000, &timerScope, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                waited = true;
                d->reject();
            }
    });
    EXPECT_EQ(CalibrateRaster(cmodeCalibrate, 0).Status, TCalRunStatus::Declined);
    EXPECT_FALSE(waited);
    EXPECT_EQ(source.x, 5000);
}

TEST_F(CalibrationRun, SourceRasterMustExistAndLoad)
{
    AddThreeTruePoints();
    CalState().SourceRaster = nullptr;
    EXPECT_EQ(CalibrateRaster(cmodeParameters, 0).Status, TCalRunStatus::Refused);
    EXPECT_TRUE(host.calls.isEmpty());

    CalState().SourceRaster = &source;
    // A width of 0 sends the run to the host to load the raster; when that fails, nothing further
    // is called.
    source.Width = 0;
    host.loadSucceeds = false;
    EXPECT_EQ(CalibrateRaster(cmodeParameters, 0).Status, TCalRunStatus::Refused);
    EXPECT_EQ(host.calls, QStringList{"LoadRasterForEditing"});
    EXPECT_TRUE(dialogs.ShownDialogs().isEmpty());
}

TEST_F(CalibrationRun, UnknownMethodCodeIsHelmert)
{
    host.method = 12;
    AddThreeTruePoints();
    EXPECT_TRUE(CalibrateRaster(cmodeParameters, 0).Succeeded());
    EXPECT_EQ(CalState().CalMethod, cmHelmert);
}

TEST_F(CalibrationRun, CalibrationHandsTheFitOver)
{
    host.method = cmGeneralAffine;
    AddThreeTruePoints();
    AddTruePoint(200, 600);
    // No dialog answers are queued and the result is not checked; the test looks at what the fit
    // has left in CalState and the table.
    CalibrateRaster(cmodeCalibrate, 0);
    EXPECT_TRUE(CalState().Plausible);
    EXPECT_TRUE(CalState().ParameterText.startsWith("a0="));
    EXPECT_EQ(host.table.Deviations(4), ZeroDeviations());
    EXPECT_TRUE(CalState().ReportPath.isEmpty());
    // The angle turned from the column axis: the raster-to-project Helmert of a north-up raster.
    EXPECT_NEAR(CalState().HelmertAngle, 0, 1e-9);
}

TEST_F(CalibrationRun, ManagedResolutionFollowsTheSetting)
{
    // With the setting untouched, 0.5 snaps to 2.54 / 5 = 0.508. The file is written between the
    // two calls, so the second call must read the setting afresh.
    EXPECT_DOUBLE_EQ(ManagedPixelSize(0.5), 0.508);
    tree.write("bin/Sheetsmith.ini", "[Options]\r\nManageResolution=0\r\n");
    EXPECT_DOUBLE_EQ(ManagedPixelSize(0.5), 0.5);
}

} // namespace
