// Control points read by clicking in the CAD, from end to end: the window in this process on the real
// link, the cadsim program in another process with the user's clicks scripted into its input. Each
// step runs the handler that its menu item runs.
#include "CadsimWindowTest.h"
#include "ExampleSheet.h"
#include "core/VtGridModel.h"
#include "core/_Funkcje.h"
#include "core/widgets/VeltValEdit.h"
#include "mainwindow/calpage/FastGrdSet.h"
#include "mainwindow/calpage/GetCalPts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>

namespace {

struct Cad {
    const char* name;
    const char* family;
    const char* document;
    int32_t cadType;
    bool automation; // off: AutoLISP on AutoCAD
};

const Cad kCads[] = {
    {"MicroStation V8", "USTN", "C:\\dgn\\plan.dgn", cadUstn8, true},
    {"AutoCAD automation", "ACAD", "C:\\dwg\\plan.dwg", cadAcad, true},
    {"AutoCAD AutoLISP", "ACAD", "C:\\dwg\\plan.dwg", cadAcad, false},
};

class CadInputPath : public CadsimWindowTest {
protected:
    // The example scan in the drawing at (0, 0), a drawing unit a pixel, as the window's source raster.
    std::unique_ptr<TZevEdu> OpenWithScan(const Cad& c)
    {
        StartCad(c.family, c.document, c.automation);
        if (!CadRuns())
            return nullptr;
        const QString scan = tree.file(QStringLiteral("maps/") + QLatin1String(c.name) + QStringLiteral("/scan.png"));
        QDir().mkpath(QFileInfo(scan).path());
        EXPECT_TRUE(QFile::copy(QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples/scan.png"), scan));
        auto w = std::make_unique<TZevEdu>(QStringList{QLatin1String(c.family)});
        w->FormShow();
        w->show();
        QApplication::processEvents();
        EXPECT_EQ(w->CadTypeValue(), c.cadType) << DialogTexts();
        dialogs.Queue(ui::mrOk, scan);
        PlaceAtOrigin();
        w->Rasters().MenuLoadRasterFromFileClick();
        EXPECT_NE(w->SourceRaster(), nullptr) << DialogTexts();
        EXPECT_EQ(Rasters().size(), 1u);
        return w;
    }
    // One click of the user, in drawing axes (x easting, y northing).
    static void Click(double easting, double northing)
    {
        automation::Call(linktest::CadsimControl(), QStringLiteral("Input"),
                         {Variant(QStringLiteral("point %1 %2 0").arg(FloatToTextFixed(easting, 6), FloatToTextFixed(northing, 6)))});
    }
    static void Input(const char* line)
    {
        automation::Call(linktest::CadsimControl(), QStringLiteral("Input"), {Variant(QLatin1String(line))});
    }
};

TEST_F(CadInputPath, ClickedPairsFillTheControlPointTable)
{
    // Pixel column and row on the scan, the design point's northing and easting.
    const struct {
        double column, row, north, east;
    } pairs[] = {{30, 30, 5501000, 6500000}, {36.5, 249.92, 5501000, 6500200.125}, {611.25, 451.5, 5501388.5, 6500536.75}};
    for (const Cad& c : kCads) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TZevEdu> w = OpenWithScan(c);
        ASSERT_TRUE(w && w->SourceRaster());
        for (const auto& p : pairs) {
            Click(p.column, 480 - p.row);
            Click(p.east, p.north);
        }
        Input("reset");
        Input("type left");
        dialogs.Queue(ui::ScriptedPolicy::Answer{ui::mrOk, {}, [](QDialog* form) {
                                                     auto* f = qobject_cast<TGetCalPtsFrm*>(form);
                                                     ASSERT_NE(f, nullptr);
                                                     f->CheckBoxCpVectorPlace->setChecked(false);
                                                 }});
        w->CalPage().MenuAddPointsByClickingAtDrawingClick();
        EXPECT_EQ(dialogs.Pending(), 0) << DialogTexts();

        const TVtGridModel& grid = w->CalPage().CpGrid();
        int row = 1;
        for (const auto& p : pairs) {
            SCOPED_TRACE(row);
            EXPECT_NEAR(TextToFloat(grid.Cells(2, row)), p.column, 1e-6);
            EXPECT_NEAR(TextToFloat(grid.Cells(3, row)), p.row, 1e-6);
            EXPECT_NEAR(TextToFloat(grid.Cells(4, row)), p.north, 1e-6);
            EXPECT_NEAR(TextToFloat(grid.Cells(5, row)), p.east, 1e-6);
            ++row;
        }
        EXPECT_TRUE(grid.Cells(2, row).isEmpty()) << "the reset ends the clicking";
        EXPECT_EQ(automation::Call(linktest::CadsimControl(), QStringLiteral("TakeInput")).toString(), QStringLiteral("type left"))
            << "the clicks and the reset taken, nothing more";
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        w.reset();
        Next();
    }
}

// The user clicks the sheet's 6 x 5 crosses on the scan in the order the prompts name them (row by row
// from the given origin); the lines read back calibrate the scan on the sheet's transform.
TEST_F(CadInputPath, FastGridOverScriptedClicksCalibratesTheExampleScan)
{
    using namespace examplesheet;
    for (const Cad& c : kCads) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TZevEdu> w = OpenWithScan(c);
        ASSERT_TRUE(w && w->SourceRaster());
        w->Batch().SelectCalMethod(cmGeneralAffine);
        w->CalPage().SetHausbrandt(false);
        for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 6; ++k) {
                double col = 0, row = 0;
                ToPixel(N0 + 100 * r, E0 + 100 * k, col, row);
                Click(col, 480 - row);
            }
        Input("type left");

        const QString out = tree.file(QStringLiteral("out/") + QLatin1String(c.name) + QStringLiteral("/scan_grid.tif"));
        QDir().mkpath(QFileInfo(out).path());
        dialogs.Queue(ui::ScriptedPolicy::Answer{ui::mrNone, {}, [](QDialog* form) {
                                                     auto& f = *static_cast<TFastGrdSet*>(form);
                                                     f.SErow->setValue(5);
                                                     f.SEcol->setValue(6);
                                                     f.SetOriginItem(1);
                                                     f.VEx->SetValue(N0);
                                                     f.VEy->SetValue(E0);
                                                     f.BitBtn1->click();
                                                 }});
        dialogs.Queue(ui::mrOk);                     // the calibration's settings
        dialogs.Queue(ui::ScriptedPolicy::Answer{}); // the progress window ends by itself
        dialogs.Queue(ui::mrOk, out);
        w->CalPage().SBtnFastGridCalClick();
        EXPECT_EQ(dialogs.Pending(), 0) << DialogTexts();
        EXPECT_EQ(automation::Call(linktest::CadsimControl(), QStringLiteral("TakeInput")).toString(), QStringLiteral("type left"))
            << "one click a cross";

        // 30 rows read back from the lines drawn, whose fit is the sheet's transform.
        const TVtGridModel& grid = w->CalPage().CpGrid();
        EXPECT_FALSE(grid.Cells(4, 30).isEmpty());
        EXPECT_TRUE(grid.Cells(4, 31).isEmpty());
        const Affine fit = FitTable(grid);
        for (const auto& [col, row] : {std::pair{0.0, 0.0}, {640.0, 0.0}, {640.0, 480.0}, {0.0, 480.0}}) {
            double fn = 0, fe = 0, n = 0, e = 0;
            fit.At(col, row, fn, fe);
            ToMap(col, row, n, e);
            EXPECT_NEAR(fn, n, 0.001) << "corner " << col << " " << row;
            EXPECT_NEAR(fe, e, 0.001) << "corner " << col << " " << row;
        }
        for (int r = 1; r <= 30; ++r)
            EXPECT_LE(TextToFloat(grid.Cells(8, r)), 0.001) << "row " << r;
        PRas dst = w->DestinationRaster();
        ASSERT_NE(dst, nullptr);
        EXPECT_EQ(dst->FilePath, out);
        EXPECT_TRUE(QFile::exists(out));
        EXPECT_FALSE(CadLink().connection.LinkOpen);
        w.reset();
        Next();
    }
}

} // namespace
