// Loading one raster with its placement on the window's stand-in: the placement dialog's controls and
// checks, cancels and failures that change nothing, a picked rectangle, the georeference offered by the
// side files and the platform, and a scan placed with its own bitmap.
#include "cadlink/CadLink.h"
#include "calibration/CalibrationState.h"
#include "mainwindow/rasters/tests/RasterInOutTest.h"
#include "testdata/fakecad/CadLinkSetup.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>

namespace {

// Checks how one raster gets its place, first on the placement dialog alone and then through the
// whole load with a fake CAD. The load tests queue a callback that acts on the dialog when it
// opens, script the CAD's answer if one is needed, run the load, and compare the host's source
// with what the fake CAD holds. A load returns 1 when the raster is placed and 0 when it is not.
// In these tests x goes with bottom, top and height, and y with left, right and width.
class Placement : public RasterInOutTest {};

TEST_F(Placement, DialogLinksItsEditsAndEnablesByMethodAndPlatform)
{
    int scale = 2500;
    struct Case {
        int cad;
        bool basePoint;
    };
    // Picking a base point needs a platform that can ask for one, so the button is off without a
    // CAD and with cadOwn.
    for (const Case c : {Case{cadNone, false}, Case{cadOwn, false}, Case{cadAcad, true}, Case{cadUstn8, true}}) {
        SCOPED_TRACE(c.cad);
        TRasCoordDlgFrm d(scale, c.cad);
        EXPECT_EQ(d.CBSc->currentText(), u"2500");
        EXPECT_TRUE(d.RBGetCoord->isChecked());
        EXPECT_EQ(d.SpeedButtonGetBasePoint->isEnabled(), c.basePoint);
        // With a picked rectangle the corner and the size come from the CAD, so the fields for
        // typing them are locked.
        d.RBPickRect->setChecked(true);
        for (QWidget* off : std::initializer_list<QWidget*>{d.VEXBottom, d.VEYLeft, d.RGDim, d.VEHeight, d.SpeedButtonGetBasePoint})
            EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
        d.RBGetCoord->setChecked(true);
        // The position in this table is the dimension index: 0 height, 1 width, 2 top, 3 right, 4
        // resolution with scale.
        const std::vector<QWidget*> byItem[] = {{d.VEHeight}, {d.VEWidith}, {d.VEXTop}, {d.VEYRight}, {d.CBDPI, d.CBSc}};
        for (int item = 0; item < 5; ++item) {
            d.SetDimIndex(item);
            // Checks every field against every choice, so a field left enabled by the previous
            // choice is caught too.
            for (int other = 0; other < 5; ++other)
                for (QWidget* control : byItem[other])
                    EXPECT_EQ(control->isEnabled(), other == item) << item << " " << control->objectName().toStdString();
        }
    }
    TRasCoordDlgFrm d(scale, cadAcad);
    // Each pair is linked both ways around a fixed corner. Bottom 100 with height 50 gives top
    // 150, and top 300 then gives height 300 - 100 = 200. Left 10 with width 5 gives right 15, and
    // right 20 gives width 10.
    d.VEXBottom->SetValue(100);
    d.VEHeight->SetValue(50);
    EXPECT_DOUBLE_EQ(d.VEXTop->Value(), 150);
    d.VEXTop->SetValue(300);
    EXPECT_DOUBLE_EQ(d.VEHeight->Value(), 200);
    d.VEYLeft->SetValue(10);
    d.VEWidith->SetValue(5);
    EXPECT_DOUBLE_EQ(d.VEYRight->Value(), 15);
    d.VEYRight->SetValue(20);
    EXPECT_DOUBLE_EQ(d.VEWidith->Value(), 10);
    EXPECT_EQ(d.CBDPI->currentText(), u"300");
    EXPECT_EQ(d.CBDPI->itemText(0), u"default");
}

// The base point is taken only from a pick that answered a point: a cancel, a refusal or a platform
// without input leaves the corner the user typed.
TEST_F(Placement, TheBasePointIsTakenOnlyFromAPickedPoint)
{
    Start(cadAcad);
    int scale = 2500;
    TRasCoordDlgFrm d(scale, cadAcad);
    for (const int answer : {0, -1, -100}) {
        SCOPED_TRACE(answer);
        // The corner is typed again for each answer, so a change made by one refusal cannot hide
        // in the next round.
        d.VEXBottom->SetValue(5000);
        d.VEYLeft->SetValue(7000);
        fake->ScriptCancel(FakeCad::Input::Point, answer);
        d.SpeedButtonGetBasePointClick();
        EXPECT_DOUBLE_EQ(d.VEXBottom->Value(), 5000);
        EXPECT_DOUBLE_EQ(d.VEYLeft->Value(), 7000);
    }
    // The point's first coordinate goes to the bottom edge and the second to the left edge; the
    // height 9 has no field here.
    fake->ScriptPoint(120.5, 340.25, 9);
    d.SpeedButtonGetBasePointClick();
    EXPECT_DOUBLE_EQ(d.VEXBottom->Value(), 120.5);
    EXPECT_DOUBLE_EQ(d.VEYLeft->Value(), 340.25);
}

TEST_F(Placement, OkWarnsAndStaysOpenUntilTheValuesPlaceARaster)
{
    struct Case {
        const char* name;
        int item;
        const char* height;
        const char* dpi;
        const char* scale;
        bool accepted;
        int scaleAfter;
    };
    // Only the fields of the chosen method are checked: default_resolution passes with a height of
    // 0 because index 4 sizes the raster by resolution and scale. A scale that is no number is not
    // refused but leaves the old 2500, while a number of zero or below is refused.
    const Case cases[] = {
        {"zero_scale", 0, "10", "300", "0", false, 2500},
        {"negative_scale", 0, "10", "300", "-500", false, 2500},
        {"zero_height", 0, "0", "300", "1000", false, 2500},
        {"negative_height", 0, "-3", "300", "1000", false, 2500},
        {"zero_resolution", 4, "0", "0", "1000", false, 2500},
        {"default_resolution", 4, "0", "default", "1000", true, 1000},
        {"scale_no_number_kept", 0, "10", "300", "abc", true, 2500},
        {"scale_taken", 0, "10", "300", "5000", true, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog writes an accepted scale back into this variable, so each case starts from
        // its own 2500.
        int scale = 2500;
        TRasCoordDlgFrm d(scale, cadAcad);
        bool stayedOpen = false;
        ui::ScriptedPolicy::Answer a;
        // A refused OK leaves the dialog open, and the scripted Cancel then ends it; without that
        // the modal loop would have no answer.
        a.result = c.accepted ? ui::mrOk : ui::mrCancel;
        a.act = [&](QDialog*) {
            d.SetDimIndex(c.item);
            d.VEHeight->setText(QString::fromLatin1(c.height));
            d.CBDPI->setEditText(QString::fromLatin1(c.dpi));
            d.CBSc->setEditText(QString::fromLatin1(c.scale));
            d.BitBtn1->click();
            // Read straight after the click, before the scripted result closes the form, so it
            // tells whether OK itself closed it.
            stayedOpen = d.isVisible();
        };
        const int shownBefore = int(dialogs.ShownDialogs().size());
        dialogs.Queue(a);
        EXPECT_EQ(ui::ShowModal(d), c.accepted ? ui::mrOk : ui::mrCancel);
        EXPECT_EQ(stayedOpen, !c.accepted);
        // The placement dialog counts as one; a refusal adds its warning as the second.
        EXPECT_EQ(dialogs.ShownDialogs().size() - shownBefore, c.accepted ? 1 : 2) << "a warning when refused";
        EXPECT_EQ(scale, c.scaleAfter);
    }
}

TEST_F(Placement, ANewRasterForgetsTheLastOutputFile)
{
    TRasterInOut& z = Start();
    const QString path = Image(QStringLiteral("maps/a.tif"), 200, 100);
    // A path left from earlier work must not survive the load, or it would still stand as the
    // output of a different raster.
    CalState().LastOutputPath = tree.file(QStringLiteral("out/earlier.tif"));
    PlaceTyped(5000, 7000, 50);
    EXPECT_EQ(z.LoadRasterWithPlacement(path), 1);
    EXPECT_EQ(CalState().LastOutputPath, QString());
}

TEST_F(Placement, CancelsAndFailuresChangeNothing)
{
    TRasterInOut& z = Start();
    const QString path = Image(QStringLiteral("a.tif"));
    const QString text = tree.write(QStringLiteral("text.tif"), "not a raster\n");
    const QString world = Image(QStringLiteral("w.tif"));
    // The world file exists, which is enough to enable the georeference choice, but its content is
    // no number, so the failure comes only after the dialog is confirmed.
    tree.write(QStringLiteral("w.tfw"), "abc\r\n");
    struct Case {
        const char* name;
        QString path;
        std::function<void()> script;
        const char* warning; // start of the message shown, or nothing
    };
    // The first two cases end without a message because the user gave up: one cancels the form,
    // the other confirms it with no rectangle scripted in the CAD. The other two are real failures
    // and must say why.
    const Case cases[] = {
        {"dialog_cancelled", path, [&] { Place([](TRasCoordDlgFrm&) {}, ui::mrCancel); }, nullptr},
        {"rectangle_not_picked", path, [&] { Place([](TRasCoordDlgFrm&) {}); }, nullptr},
        {"not_a_raster", text, [&] { PlaceTyped(0, 0, 10); }, "Zły format"},
        {"georeference_reads_nothing", world,
         [&] {
             Place([](TRasCoordDlgFrm& d) {
                 EXPECT_TRUE(d.RBUseGeoref->isEnabled());
                 d.RBUseGeoref->setChecked(true);
             });
         },
         "Nie udało się ustalić"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int shown = int(dialogs.ShownDialogs().size());
        c.script();
        EXPECT_EQ(z.LoadRasterWithPlacement(c.path), 0);
        EXPECT_EQ(host.source, nullptr);
        EXPECT_TRUE(fake->Rasters.empty());
        EXPECT_EQ(CallCount(QStringLiteral("AttachRaster")), 0);
        // Skips the texts of earlier cases and one more for the placement dialog, which leaves
        // just the messages that followed it.
        const QStringList texts = Texts().mid(shown + 1);
        if (c.warning) {
            ASSERT_EQ(texts.size(), 1);
            EXPECT_TRUE(texts[0].startsWith(QString::fromUtf8(c.warning))) << texts[0].toStdString();
        } else {
            EXPECT_TRUE(texts.isEmpty());
        }
        EXPECT_EQ(fake->Connects, fake->Disconnects);
    }
}

TEST_F(Placement, PickedRectangleGivesSquarePixelsAtItsCorner)
{
    TRasterInOut& z = Start();
    const QString path = Image(QStringLiteral("a.tif"), 1000, 1000);
    Place([](TRasCoordDlgFrm& d) { EXPECT_TRUE(d.RBPickRect->isChecked()) << "preselected"; });
    // The x span is 50 and the y span 100. The 1000 x 1000 image keeps square pixels, so the
    // shorter span decides: 50 / 1000 = 0.05 a pixel, and both sides become 50.
    fake->ScriptRect(5000, 7000, 5050, 7100); // 100 wide (easting), 50 high
    EXPECT_EQ(z.LoadRasterWithPlacement(path), 1);
    ASSERT_NE(host.source, nullptr);
    EXPECT_DOUBLE_EQ(host.source->x, 5000);
    EXPECT_DOUBLE_EQ(host.source->y, 7000);
    EXPECT_DOUBLE_EQ(host.source->dimx, 50);
    EXPECT_DOUBLE_EQ(host.source->dimy, 50);
}

TEST_F(Placement, GeoreferenceChoiceFollowsTheSideFilesAndThePlatform)
{
    struct Case {
        const char* name;
        int cad;
        bool onlyTfw;
        const char* sideFile;
        bool enabled;
    };
    // The same a.jgw enables the choice on AutoCAD but not on IntelliCAD with icadOnlyTFW set,
    // where a .tfw beside the JPEG is needed.
    const Case cases[] = {
        {"jpeg_world_file", cadAcad, false, "a.jgw", true},
        {"no_side_file", cadAcad, false, nullptr, false},
        {"intellicad_only_tfw_ignores_jgw", cadIcad, true, "a.jgw", false},
        {"intellicad_only_tfw_takes_tfw", cadIcad, true, "a.tfw", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRasterInOut& z = Start(c.cad);
        CadLinkSetup().settings.icadOnlyTFW = c.onlyTfw;
        // Each case has a folder of its own, so a side file written for one is not found by
        // another.
        const QString folder = QString::fromLatin1(c.name) + u'/';
        const QString path = Image(folder + QStringLiteral("a.jpg"));
        // The six lines are those of a world file: pixel size 1, no rotation, rows running down by
        // 1, and the upper left pixel at 100, 200.
        if (c.sideFile)
            tree.write(folder + QString::fromLatin1(c.sideFile), "1\r\n0\r\n0\r\n-1\r\n100\r\n200\r\n");
        // Starts as the opposite of what is expected, so the case fails if the dialog never opens
        // and the callback does not run.
        bool enabled = !c.enabled;
        Place([&](TRasCoordDlgFrm& d) {
            enabled = d.RBUseGeoref->isEnabled();
            EXPECT_TRUE(d.RBUseElm->isHidden());
        }, ui::mrCancel);
        z.LoadRasterWithPlacement(path);
        EXPECT_EQ(enabled, c.enabled);
        rasters.reset();
        host.Clear();
    }
}

TEST_F(Placement, MicroStationOffersTheSelectedElementsExtent)
{
    TRasterInOut& z = Start(cadUstn8);
    const QString path = Image(QStringLiteral("a.tif"));
    // With nothing selected the choice is visible on MicroStation but cannot be used.
    Place([](TRasCoordDlgFrm& d) {
        EXPECT_FALSE(d.RBUseElm->isHidden());
        EXPECT_FALSE(d.RBUseElm->isEnabled());
    }, ui::mrCancel);
    z.LoadRasterWithPlacement(path);
    // The last argument marks the line as selected, which gives the second load an extent to
    // offer.
    fake->AddLine(QStringLiteral("0"), 100, 200, 0, 130, 260, 0, true);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The expected values come from the same query, so the test checks how the dialog is filled
    // and not how the extent is computed.
    ASSERT_TRUE(GetSelectionExtent(x0, y0, x1, y1));
    Place([=](TRasCoordDlgFrm& d) {
        EXPECT_TRUE(d.RBUseElm->isEnabled());
        EXPECT_TRUE(d.RBPickRect->isChecked());
        EXPECT_DOUBLE_EQ(d.VEXBottom->Value(), x0);
        EXPECT_DOUBLE_EQ(d.VEYLeft->Value(), y0);
        EXPECT_DOUBLE_EQ(d.VEHeight->Value(), x1 - x0);
        EXPECT_DOUBLE_EQ(d.VEWidith->Value(), y1 - y0);
        EXPECT_EQ(d.RBUseElm->text(), QStringLiteral("Użyj prostokąta lub wybranego elementu"));
    }, ui::mrCancel);
    z.LoadRasterWithPlacement(path);
}

// A saved scan becomes the attached source with the scanned bitmap and its file options, not the file
// read back; the bitmap is let go whether or not the placement is confirmed.
TEST_F(Placement, AScanIsPlacedWithItsOwnBitmap)
{
    TRasterInOut& z = Start();
    // The file is 40 x 30 and the scan 60 x 20, so the width alone tells which of them became the
    // source.
    const QString path = Image(QStringLiteral("scan.tif"), 40, 30);
    const auto scan = [] {
        auto b = std::make_unique<Bitmap>(60, 20, 24);
        b->FillRect(QRect(0, 0, 60, 20), b->ValueForColor(qRgb(200, 0, 0)));
        return b;
    };
    TIMG_FILE_INFO info;
    info.Xdpi = info.Ydpi = 150;

    // After a cancel the pending bitmap must be gone, or the next ordinary load could take it for
    // its own.
    Place([](TRasCoordDlgFrm&) {}, ui::mrCancel);
    EXPECT_EQ(z.PlaceScan(path, scan(), info), 0);
    EXPECT_EQ(z.PendingScan, nullptr);
    EXPECT_EQ(host.source, nullptr);

    PlaceTyped(1000, 2000, 20);
    EXPECT_EQ(z.PlaceScan(path, scan(), info), 1);
    EXPECT_EQ(z.PendingScan, nullptr);
    ASSERT_NE(host.source, nullptr);
    EXPECT_EQ(host.source->FilePath, path);
    EXPECT_EQ(host.source->Width, 60);
    EXPECT_EQ(host.source->Height, 20);
    // The red fill and the 150 dpi exist only in the scan and its info, not in what the test asked
    // of the file.
    EXPECT_EQ(host.source->Image0->PixelColor(0, 0), qRgb(200, 0, 0));
    EXPECT_DOUBLE_EQ(host.source->fileinfo.Xdpi, 150);
    // The CAD is given the saved file's path, while the window works on the bitmap in memory.
    ASSERT_EQ(fake->Rasters.size(), 1u);
    EXPECT_EQ(fake->Rasters[0].FilePath, path);
    EXPECT_EQ(host.rasters, QList<PRas>{host.source});

    // A raster loaded after it is read from its file again.
    PlaceTyped(1000, 2000, 30);
    EXPECT_EQ(z.LoadRasterWithPlacement(path), 1);
    EXPECT_EQ(host.source->Width, 40);
}

} // namespace
