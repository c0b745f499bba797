// The fast calibration on a grid from end to end over a CAD rig: the example scan placed 12 m off its
// sheet and 1 % off scale, a user who clicks each cross the prompt names, the lines read back and the
// raster calibrated; the fit and the new raster's world file against the scan's known transform.
#include "mainwindow/tests/ExampleSheet.h"
#include "mainwindow/tests/WindowTestSupport.h"
#include "calibration/RasterRecord.h"
#include "calibration/run/CalSetup.h"
#include "calibration/tests/ToolRun.h"
#include "core/_Funkcje.h"
#include "core/widgets/VeltValEdit.h"
#include "mainwindow/calpage/FastGrdSet.h"
#include "mainwindow/ZevEdu.h"
#include "platform/os/Clock.h"
#include "testdata/fakecad/FakeCadRig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>

// The rig's header carries the contract suite, which runs in the fake's own tests.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CadContract);

namespace {

using namespace examplesheet;

struct GridRun {
    const char* name;
    int32_t cad;
    bool detect;
    bool givenOrigin;
    double noisePixels;
};

class FastGridEndToEnd : public WindowTest, public ::testing::WithParamInterface<GridRun> {
protected:
    ui::ScriptedPolicy dialogs;
    ui::ScopedDialogPolicy policy{dialogs};
    os::VirtualClock clock;
    os::ScopedClock useClock{clock};
    std::unique_ptr<CadRig> rig = std::make_unique<FakeCadRig>();
    std::unique_ptr<TZevEdu> w;

    void TearDown() override
    {
        w.reset();
        FreeCalSetupWindow();
        rig.reset();
        WindowTest::TearDown();
    }
};

TEST_P(FastGridEndToEnd, CalibratesTheExampleScanOnItsCrosses)
{
    const GridRun run = GetParam();
    const QString scan = tree.file(QStringLiteral("scan.png"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan));
    rig->Start(run.cad);
    // The scan 12 m off and 1 % too large: its lower-left corner where the sheet's map puts it.
    TRas placed;
    placed.Width = 640, placed.Height = 480;
    placed.dimy = 640 / ScaleE * 1.01, placed.dimx = 480 / ScaleN * 1.01;
    ToMap(0, 480, placed.x, placed.y);
    placed.x += 12, placed.y += 12;
    rig->AddRaster(scan, placed.x, placed.y, placed.dimx, placed.dimy, 640, 480);

    w = std::make_unique<TZevEdu>(QStringList{});
    w->FormShow();
    ASSERT_FALSE(w->RasLst().isEmpty());
    w->SetSrcRas(w->RasLst()[0]);
    ASSERT_TRUE(w->LoadRasterForEditing(w->SourceRaster()));
    w->Batch().SelectCalMethod(cmGeneralAffine);
    w->CalPage().SetHausbrandt(false);

    // The user clicks the cross that the prompt names, on the raster as placed.
    std::mt19937 random(24);
    std::uniform_real_distribution<double> noise(-run.noisePixels, run.noisePixels);
    std::set<std::pair<int, int>> offered;
    std::vector<std::pair<double, double>> clicks;
    int outside = 0, viewFar = 0;
    rig->SetPointResponder([&](const QString& prompt) -> std::optional<CadShapePoint> {
        static const QRegularExpression re(QStringLiteral("kolumna (-?\\d+), wiersz (-?\\d+)"));
        const QRegularExpressionMatch m = re.match(prompt);
        if (!m.hasMatch())
            return std::nullopt;
        const int c = m.captured(1).toInt() - 1, r = m.captured(2).toInt() - 1;
        offered.insert({c, r});
        if (c < 0 || c > 5 || r < 0 || r > 4) {
            ++outside;
            return std::nullopt;
        }
        double col = 0, row = 0, X = 0, Y = 0;
        ToPixel(N0 + 100 * r, E0 + 100 * c, col, row);
        PixelToWorld(placed, col + noise(random), row + noise(random), X, Y);
        if (clicks.size() >= 2) {
            const CadShapePoint view = rig->ViewCentre();
            viewFar += std::hypot(view.X - X, view.Y - Y) > 3;
        }
        clicks.emplace_back(X, Y);
        return CadShapePoint{X, Y};
    });

    const QString out = tree.file(QStringLiteral("out/scan_grid.tif"));
    QDir().mkpath(tree.file(QStringLiteral("out")));
    dialogs.Queue(ui::ScriptedPolicy::Answer{ui::mrNone, {}, [&](QDialog* form) {
                                                 auto& f = *static_cast<TFastGrdSet*>(form);
                                                 f.SErow->setValue(5);
                                                 f.SEcol->setValue(6);
                                                 if (run.givenOrigin) {
                                                     f.SetOriginItem(1);
                                                     f.VEx->SetValue(N0);
                                                     f.VEy->SetValue(E0);
                                                 }
                                                 if (run.detect)
                                                     f.ChbAutoDetectCross->click();
                                                 f.BitBtn1->click();
                                             }});
    dialogs.Queue(ui::mrOk);
    dialogs.Queue(ui::ScriptedPolicy::Answer{ui::mrNone, {}, {}});
    dialogs.Queue(ui::mrOk, out);
    w->CalPage().SBtnFastGridCalClick();

    // The crosses offered: the sheet's 6 x 5, and with detection nothing beyond 20 pixels off the raster.
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(offered.size(), 30u);
    EXPECT_EQ(clicks.size(), 30u);
    EXPECT_EQ(viewFar, 0) << "the view is centred on the next cross from the third click on";
    // One line a click, from the click to its design cross.
    const std::vector<std::array<double, 4>> lines = rig->Lines();
    ASSERT_EQ(lines.size(), 30u);
    for (size_t k = 0; k < lines.size(); ++k) {
        EXPECT_DOUBLE_EQ(lines[k][0], clicks[k].first);
        const double dn = lines[k][2] - N0, de = lines[k][3] - E0;
        EXPECT_EQ(std::fmod(dn, 100), 0) << k;
        EXPECT_EQ(std::fmod(de, 100), 0) << k;
    }

    // The lines read back as 30 rows whose affine fit is the scan's transform.
    const TVtGridModel& grid = w->CalPage().CpGrid();
    ASSERT_EQ(grid.Cells(4, 30).isEmpty(), false);
    EXPECT_TRUE(grid.Cells(4, 31).isEmpty());
    const Affine fit = FitTable(grid);
    const double tolerance = run.noisePixels > 0 ? 0.3 : 0.001;
    for (const auto& [c, r] : {std::pair{0.0, 0.0}, {640.0, 0.0}, {640.0, 480.0}, {0.0, 480.0}}) {
        double fn = 0, fe = 0, n = 0, e = 0;
        fit.At(c, r, fn, fe);
        ToMap(c, r, n, e);
        EXPECT_NEAR(fn, n, tolerance) << "corner " << c << " " << r;
        EXPECT_NEAR(fe, e, tolerance) << "corner " << c << " " << r;
    }
    if (run.noisePixels == 0) {
        for (int r = 1; r <= 30; ++r)
            EXPECT_LE(TextToFloat(grid.Cells(8, r)), 0.001) << "row " << r;
    }

    // The calibrated raster and its world file.
    PRas dst = w->DestinationRaster();
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->FilePath, out);
    ASSERT_TRUE(w->Batch().SaveWorldFile(true));
    ASSERT_TRUE(QFile::exists(tree.file(QStringLiteral("out/scan_grid.tfw"))));
    double minN = 1e300, maxE = -1e300, minE = 1e300, maxN = -1e300;
    for (const auto& [c, r] : {std::pair{0.0, 0.0}, {640.0, 0.0}, {640.0, 480.0}, {0.0, 480.0}}) {
        double n = 0, e = 0;
        ToMap(c, r, n, e);
        minN = std::min(minN, n), maxN = std::max(maxN, n), minE = std::min(minE, e), maxE = std::max(maxE, e);
    }
    if (testsupport::FindTool(QStringLiteral("gdalinfo")).isEmpty())
        GTEST_SKIP() << "gdalinfo is not installed";
    const QJsonObject info =
        QJsonDocument::fromJson(RunTool(QStringLiteral("gdalinfo"), {QStringLiteral("-json"), out})).object();
    const QJsonObject corners = info.value(QStringLiteral("cornerCoordinates")).toObject();
    const QJsonArray upperLeft = corners.value(QStringLiteral("upperLeft")).toArray();
    ASSERT_EQ(upperLeft.size(), 2);
    const QJsonArray lowerRight = corners.value(QStringLiteral("lowerRight")).toArray();
    ASSERT_EQ(lowerRight.size(), 2);
    // gdalinfo reads the corners of the placement the world file was written from.
    EXPECT_NEAR(upperLeft[0].toDouble(), dst->y, 0.01);
    EXPECT_NEAR(upperLeft[1].toDouble(), dst->x + dst->dimx, 0.01);
    EXPECT_NEAR(lowerRight[0].toDouble(), dst->y + dst->dimy, 0.01);
    EXPECT_NEAR(lowerRight[1].toDouble(), dst->x, 0.01);
    // The new raster lies on the box of the scan's transformed corners, to within 3 m (a few of its pixels).
    const double near = 3 + tolerance;
    EXPECT_NEAR(upperLeft[0].toDouble(), minE, near);
    EXPECT_NEAR(upperLeft[1].toDouble(), maxN, near);
    EXPECT_NEAR(lowerRight[0].toDouble(), maxE, near);
    EXPECT_NEAR(lowerRight[1].toDouble(), minN, near);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FastGridEndToEnd,
    ::testing::Values(GridRun{"AutoCAD_counted_nearest", cadAcad, false, false, 0},
                      GridRun{"AutoCAD_counted_given", cadAcad, false, true, 0},
                      GridRun{"AutoCAD_detected_nearest", cadAcad, true, false, 0},
                      GridRun{"AutoCAD_detected_given", cadAcad, true, true, 0},
                      GridRun{"IntelliCAD_counted_nearest", cadIcad, false, false, 0},
                      GridRun{"IntelliCAD_counted_given", cadIcad, false, true, 0},
                      GridRun{"IntelliCAD_detected_nearest", cadIcad, true, false, 0},
                      GridRun{"IntelliCAD_detected_given", cadIcad, true, true, 0},
                      GridRun{"AutoCAD_detected_nearest_noisy", cadAcad, true, false, 0.3},
                      GridRun{"IntelliCAD_counted_given_noisy", cadIcad, false, true, 0.3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
