// Loading a raster with its placement, the BMP offer, drops, the attach dialog and attaching several
// rasters, and picking a raster of the drawing.
#include "mainwindow/tests/rasters/RasterTestSupport.h"
#include "testdata/fakecad/CadLinkSetup.h"

#include "cadexchange/RasterExchangeFiles.h"
#include "cadlink/CadLink.h"
#include "calibration/CalibrationState.h"
#include "calibration/tests/ToolRun.h"
#include "core/MyUtls.h"
#include "platform/os/Clock.h"
#include "platform/os/TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QToolButton>

namespace {

class RasterLoad : public RasterWindowTest {};

TEST_F(RasterLoad, TypedPlacementBecomesTheAttachedListedSource)
{
    TZevEdu& z = Start();
    const QString path = Image(QStringLiteral("maps/a.tif"), 200, 100);
    PlaceTyped(5000, 7000, 50);
    EXPECT_EQ(z.Rasters().LoadRasterWithPlacement(path), 1);
    PRas src = z.SourceRaster();
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->FilePath, path);
    EXPECT_DOUBLE_EQ(src->x, 5000);
    EXPECT_DOUBLE_EQ(src->y, 7000);
    EXPECT_DOUBLE_EQ(src->dimx, 50);
    EXPECT_DOUBLE_EQ(src->dimy, 100);
    ASSERT_EQ(fake->Rasters.size(), 1u);
    EXPECT_EQ(fake->Rasters[0].FilePath, path);
    EXPECT_EQ(RasterListCaptions(z), QStringList{"*a.tif"});
    EXPECT_EQ(fake->Connects, fake->Disconnects);
}

TEST_F(RasterLoad, CadWithoutTheFormatIsOfferedABmpCopyInAFolderOfItsOwn)
{
    TZevEdu& z = Start();
    fake->RefusedFormats = {QStringLiteral("tif")};
    const QString first = Image(QStringLiteral("one/a.tif"));
    const QString second = Image(QStringLiteral("two/a.tif"), 20, 10);

    PlaceTyped(0, 0, 30);
    dialogs.Queue(ui::mrCancel);
    EXPECT_EQ(z.Rasters().LoadRasterWithPlacement(first), 1);
    EXPECT_TRUE(Texts().last().startsWith(u"Nie udało się podłączyć rastra do ")) << Texts().last().toStdString();
    EXPECT_EQ(z.SourceRaster()->FilePath, first) << "declined: the source only";
    EXPECT_TRUE(RasterListCaptions(z).isEmpty());

    QStringList copies;
    for (const QString& path : {first, second}) {
        PlaceTyped(0, 0, 30);
        dialogs.Queue(ui::mrOk);
        EXPECT_EQ(z.Rasters().LoadRasterWithPlacement(path), 1);
        copies << z.SourceRaster()->FilePath;
    }
    ASSERT_EQ(copies.size(), 2);
    EXPECT_NE(copies[0], copies[1]);
    for (const QString& copy : copies) {
        EXPECT_EQ(QFileInfo(copy).fileName(), u"a.bmp");
        EXPECT_TRUE(copy.startsWith(os::PrivateTempDir()));
        Bitmap b;
        TIMG_FILE_INFO info;
        EXPECT_EQ(LoadImageFile(b, copy, info), 0) << "the first copy stays whole";
    }
    EXPECT_EQ(fake->Rasters.size(), 2u);
    EXPECT_EQ(RasterListCaptions(z), (QStringList{"a.bmp", "*a.bmp"}));
    EXPECT_EQ(fake->Connects, fake->Disconnects);
}

TEST_F(RasterLoad, DropsOfOneFileAndOfThree)
{
    TZevEdu& z = Start();
    const QString a = Image(QStringLiteral("a.tif"), 40, 30, true, 5000, 7000);
    const QString b = Image(QStringLiteral("b.tif"), 40, 30, true, 6000, 8000);
    const QString c = Image(QStringLiteral("c.tif"));

    Place([](TRasCoordDlgFrm& d) { EXPECT_TRUE(d.RBUseGeoref->isEnabled()); }, ui::mrCancel);
    Drop(z, {a});
    EXPECT_EQ(Forms(), QStringList{"RasCoordDlgFrm"});
    EXPECT_TRUE(fake->Rasters.empty());

    Drop(z, {a, b, c});
    ASSERT_EQ(fake->Rasters.size(), 2u);
    EXPECT_DOUBLE_EQ(fake->Rasters[0].x, 5000);
    EXPECT_DOUBLE_EQ(fake->Rasters[1].y, 8000);
    EXPECT_EQ(Texts().last(), u"Nie podłączono następujących rastrów: c.tif");
    EXPECT_EQ(RasterListCaptions(z), (QStringList{"a.tif", "b.tif"}));
    EXPECT_EQ(fake->Connects, fake->Disconnects);
}

TEST_F(RasterLoad, AttachesNameEveryFileTheCadDidNotTake)
{
    struct Case {
        const char* name;
        int cad;
        bool automation;
        std::function<void(FakeCad&)> fault;
        QStringList files;
        const char* message;
    };
    const Case cases[] = {
        {"cad_refuses_one", cadAcad, true, [](FakeCad& f) { f.RefusedFormats = {QStringLiteral("png")}; },
         {"a.tif", "b.png"}, "Nie podłączono następujących rastrów: b.png"},
        {"macro_list_refuses_a_line_break", cadUstn8, false, [](FakeCad&) {}, {"a.tif", "b\nc.tif"},
         "Nie podłączono następujących rastrów: b c.tif"},
        {"all_taken", cadUstn8, false, [](FakeCad&) {}, {"a.tif", "b.png"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZevEdu& z = Start(c.cad);
        CadLinkSetup().settings.useaxauto = c.automation;
        c.fault(*fake);
        QStringList paths;
        for (const QString& f : c.files)
            paths << (f.contains(u'\n') ? tree.file(f) : Image(f, 40, 30, true, 100, 100));
        const int shown = int(dialogs.ShownDialogs().size());
        z.Rasters().AddRasters(paths);
        const QStringList texts = Texts().mid(shown);
        if (c.message) {
            EXPECT_EQ(texts, QStringList{QString::fromUtf8(c.message)});
        } else {
            EXPECT_TRUE(texts.isEmpty()) << texts.join(u'|').toStdString();
        }
        EXPECT_EQ(fake->Connects, fake->Disconnects);
        EXPECT_FALSE(QFileInfo::exists(exchange::Path(exchange::SheetsmithOut)));
        w.reset();
    }
}

TEST_F(RasterLoad, AttachDialogFilterByPlatformBuiltOnce)
{
    struct Case {
        const char* name;
        int cad;
        bool automation, vba;
        std::function<void(const QString&)> check;
        const char* asked; // the call that reads the formats from the CAD
    };
    const Case cases[] = {
        {"other_platforms_take_the_converters", cadAcad, true, true,
         [](const QString& f) { EXPECT_EQ(f, ImageOpenFilter()); }, nullptr},
        {"automation_handlers", cadUstn8, true, true,
         [](const QString& f) { EXPECT_EQ(f, u"Obsługiwane formaty|*.tif;*.tiff;*.jpg|TIFF|*.tif;*.tiff|JPEG|*.jpg|"); },
         "ReadableRasterFormats"},
        {"macro_list_with_the_label", cadUstn8, false, true,
         [](const QString& f) {
             EXPECT_EQ(f, u"Obsługiwane formaty|*.tif;*.tiff;*.bmp;*.jpg;*.png|TIFF|*.tif;*.tiff|BMP|*.bmp|JPEG|*.jpg|PNG|*.png|");
         },
         "RunVbaMacro: ReraviVaze.GenerateImportFormatsList"},
        {"fixed_list", cadUstn8, false, false,
         [](const QString& f) {
             EXPECT_TRUE(f.startsWith(u"bmp|*.bmp|dib|*.dib|tif|*.tif|tiff|*.tiff|rgb|*.rgb|")) << f.toStdString();
             EXPECT_TRUE(f.endsWith(u"|bil|*.bil|Obsługiwane formaty|*.bmp;*.dib;*.tif;*.tiff;*.rgb;*.tga;*.pcx;*.rs;*.ras;"
                                    u"*.p;*.a;*.rle;*.cot;*.jpg;*.jpeg;*.jpe;*.jfif;*.cit;*.tg4;*.cal;*.cals;*.ct1;*.rlc;"
                                    u"*.png;*.hmr;*.iTIFF;*.c29;*.sid;*.xml;*.c30;*.c31;*.bil|"))
                 << f.toStdString();
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZevEdu& z = Start(c.cad);
        CadLinkSetup().settings.useaxauto = c.automation;
        CadLinkSetup().settings.hpUseVbaMacro = c.vba;
        for (int use = 0; use < 2; ++use) {
            z.Find<QToolButton>(QStringLiteral("ToolButton3"))->click();
            EXPECT_EQ(dialogs.ShownDialogs().last().caption, u"Dołącz raster lub wiele rastrów georeferencyjnych...");
        }
        c.check(z.Rasters().OpenDialog2Filter);
        if (c.asked) {
            EXPECT_EQ(fake->Calls.filter(QString::fromLatin1(c.asked)).size(), 1) << "built at the first use only";
        }
        EXPECT_FALSE(QFileInfo::exists(exchange::Path(exchange::ImportFormats)));
        EXPECT_EQ(fake->Connects, fake->Disconnects);
        w.reset();
    }
}

TEST_F(RasterLoad, AttachDialogLoadsOneFileAndAttachesSeveral)
{
    TZevEdu& z = Start();
    const QString a = Image(QStringLiteral("a.tif"), 40, 30, true, 10, 20);
    const QString b = Image(QStringLiteral("b.tif"), 40, 30, true, 30, 40);
    dialogs.Queue(ui::mrOk, a);
    Place([](TRasCoordDlgFrm&) {}, ui::mrCancel);
    z.Find<QToolButton>(QStringLiteral("ToolButton3"))->click();
    EXPECT_EQ(Forms(), QStringList{"RasCoordDlgFrm"});
    dialogs.Queue(ui::mrOk, a + u'\n' + b);
    z.Find<QToolButton>(QStringLiteral("ToolButton3"))->click();
    EXPECT_EQ(fake->Rasters.size(), 2u);
    EXPECT_EQ(Forms().size(), 1);
}

// GeoTIFF tags and a world file written by gdal_translate place the raster at gdalinfo's corners,
// loaded with its georeference and attached with others.
TEST_F(RasterLoad, GdalGeoreferencesPlaceTheRasterAtGdalinfosCorners)
{
    SKIP_WITHOUT_TOOL("gdal_translate");
    SKIP_WITHOUT_TOOL("gdalinfo");
    SKIP_WITHOUT_TOOL("listgeo");
    TZevEdu& z = Start();
    const QString plain = Image(QStringLiteral("plain.tif"), 40, 30);
    const QString geotiff = tree.file(QStringLiteral("geo.tif"));
    const QString withWorld = tree.file(QStringLiteral("world.tif"));
    const QStringList ullr = {"-a_srs", "EPSG:2180", "-a_ullr", "7400000", "5500060", "7400080", "5500000"};
    RunTool(QStringLiteral("gdal_translate"), QStringList{"-q"} + ullr + QStringList{plain, geotiff});
    RunTool(QStringLiteral("gdal_translate"), QStringList{"-q", "-co", "TFW=YES"} + ullr + QStringList{plain, withWorld});
    ASSERT_TRUE(QFileInfo(tree.file(QStringLiteral("world.tfw"))).isFile());
    struct Corners {
        double west, north, east, south;
    };
    const auto gdalinfo = [](const QString& path) {
        const QJsonObject c = QJsonDocument::fromJson(RunTool(QStringLiteral("gdalinfo"), {"-json", path}))
                                  .object()["cornerCoordinates"].toObject();
        return Corners{c["upperLeft"].toArray()[0].toDouble(), c["upperLeft"].toArray()[1].toDouble(),
                       c["lowerRight"].toArray()[0].toDouble(), c["lowerRight"].toArray()[1].toDouble()};
    };
    const auto expectAt = [](const Corners& c, double x, double y, double dimx, double dimy) {
        EXPECT_NEAR(x, c.south, 1e-6);
        EXPECT_NEAR(y, c.west, 1e-6);
        EXPECT_NEAR(x + dimx, c.north, 1e-6);
        EXPECT_NEAR(y + dimy, c.east, 1e-6);
    };
    for (const QString& path : {geotiff, withWorld}) {
        SCOPED_TRACE(path.toStdString());
        Place([](TRasCoordDlgFrm& d) {
            ASSERT_TRUE(d.RBUseGeoref->isEnabled());
            d.RBUseGeoref->setChecked(true);
        });
        ASSERT_EQ(z.Rasters().LoadRasterWithPlacement(path), 1);
        const TRas& r = *z.SourceRaster();
        expectAt(gdalinfo(path), r.x, r.y, r.dimx, r.dimy);
    }
    fake->Rasters.clear();
    z.Rasters().AddRasters({geotiff, withWorld});
    ASSERT_EQ(fake->Rasters.size(), 2u);
    for (const FakeCad::Raster& r : fake->Rasters) {
        SCOPED_TRACE(r.FilePath.toStdString());
        expectAt(gdalinfo(r.FilePath), r.x, r.y, r.dimx, r.dimy);
    }
}

// --- picking a raster of the drawing ---

TEST_F(RasterLoad, PickByAutomationHandsItsHandleOnlyToItsRecord)
{
    TZevEdu& z = Start();
    const QString picked = Image(QStringLiteral("p.tif"));
    const QString handle = Draw(picked, 5000, 7000);
    fake->ScriptElementPick(handle, 5010, 7010);
    z.Rasters().MenuLoadExistingRasterClick();
    ASSERT_NE(z.SourceRaster(), nullptr);
    EXPECT_EQ(z.SourceRaster()->AcHandle, handle);
    EXPECT_DOUBLE_EQ(z.SourceRaster()->x, 5000);
    EXPECT_DOUBLE_EQ(z.SourceRaster()->y, 7000);
    EXPECT_DOUBLE_EQ(z.SourceRaster()->dimx, 30);
    EXPECT_DOUBLE_EQ(z.SourceRaster()->dimy, 40);

    // A later record is another raster's: it takes no handle of the pick (here the CAD refuses it, so
    // no attach gives it a handle of its own either).
    fake->AttachAddsNoRaster = true;
    PlaceTyped(0, 0, 30);
    dialogs.Queue(ui::mrCancel);
    ASSERT_EQ(z.Rasters().LoadRasterWithPlacement(Image(QStringLiteral("later.tif"))), 1);
    EXPECT_EQ(z.SourceRaster()->AcHandle, QString());
    EXPECT_EQ(fake->Connects, fake->Disconnects);
}

TEST_F(RasterLoad, PickOfAnotherElementSaysSo)
{
    TZevEdu& z = Start();
    const QString line = fake->AddLine(QStringLiteral("0"), 0, 0, 0, 10, 10, 0);
    fake->ScriptElementPick(line, 1, 1);
    z.Rasters().MenuLoadExistingRasterClick();
    EXPECT_EQ(z.SourceRaster(), nullptr);
    ASSERT_FALSE(Texts().isEmpty());
    EXPECT_TRUE(Texts().last().startsWith(u"Nie wskazano żadnego rastra. Jeśli ramka"));
}

TEST_F(RasterLoad, PickByMacroReadsItsAnswerFile)
{
    const QString drawingFolder = QStringLiteral("drw");
    struct Case {
        const char* name;
        const char* rasterPath; // as the drawing names it; "" for no pick
        const char* drawingFile;
        const char* result;     // the source's file below the tree, or a message's start
    };
    const Case cases[] = {
        {"raster_picked", "p.tif", "", "p.tif"},
        {"nothing_picked", "", "", nullptr},
        {"moved_raster_found_beside_the_drawing", "C:\\old\\maps\\m.tif", "drw/plan.dwg", "drw/m.tif"},
        {"drawing_on_a_windows_path", "C:\\old\\maps\\m.tif", "D:\\drawings\\plan.dwg", "Nie mogę zlokalizować pliku"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZevEdu& z = Start();
        CadLinkSetup().settings.useaxauto = false;
        Image(QStringLiteral("p.tif"));
        Image(QStringLiteral("drw/m.tif"));
        const QString raster = QString::fromUtf8(c.rasterPath);
        const QString drawingFile = QString::fromUtf8(c.drawingFile);
        fake->DrawingFile = drawingFile.startsWith(u"drw") ? tree.file(drawingFile) : drawingFile;
        if (raster.isEmpty()) {
            fake->ScriptRasterPick(QString());
        } else {
            const QString handle = Draw(raster.contains(u'\\') ? raster : tree.file(raster), 100, 200);
            fake->ScriptRasterPick(handle);
        }
        const int shown = int(dialogs.ShownDialogs().size());
        z.Rasters().MenuLoadExistingRasterClick();
        ASSERT_EQ(fake->RasterPickRequest.size(), 5);
        EXPECT_EQ(fake->RasterPickRequest[0], u"GetRasterUser");
        EXPECT_TRUE(fake->RasterPickRequest[1].startsWith(os::PrivateTempDir()) && fake->RasterPickRequest[1].endsWith(u".tmp"));
        EXPECT_EQ(fake->RasterPickRequest.mid(2),
                  (QStringList{"Wskazywanie rastra do kalibracji", "Wskaż raster, który chcesz skalibrować",
                               "Nie wskazano żadnego rastra. Czy chcesz spróbować ponownie?"}));
        EXPECT_FALSE(QFileInfo::exists(fake->RasterPickRequest[1])) << "the answer file is deleted";
        EXPECT_FALSE(QFileInfo::exists(exchange::Path(exchange::HookplaneIn)));
        EXPECT_FALSE(QFileInfo::exists(exchange::Path(exchange::HookplaneEnd)));
        const QString result = QString::fromUtf8(c.result ? c.result : "");
        if (!c.result) {
            EXPECT_EQ(z.SourceRaster(), nullptr);
            EXPECT_EQ(dialogs.ShownDialogs().size(), shown);
        } else if (result.endsWith(u".tif")) {
            ASSERT_NE(z.SourceRaster(), nullptr);
            EXPECT_EQ(z.SourceRaster()->FilePath, tree.file(result));
            EXPECT_DOUBLE_EQ(z.SourceRaster()->x, 100);
            EXPECT_DOUBLE_EQ(z.SourceRaster()->y, 200);
        } else {
            EXPECT_EQ(z.SourceRaster(), nullptr);
            ASSERT_GT(dialogs.ShownDialogs().size(), shown);
            EXPECT_TRUE(Texts().last().startsWith(result)) << Texts().last().toStdString();
        }
        EXPECT_EQ(fake->Connects, fake->Disconnects);
        w.reset();
    }
}

TEST_F(RasterLoad, PickByMacroWaitsThirtySecondsThenLetsTheUserAbort)
{
    os::VirtualClock clock;
    os::ScopedClock useClock(clock);
    TZevEdu& z = Start();
    CadLinkSetup().settings.useaxauto = false;
    fake->RasterPickSilent = true;
    dialogs.Queue(ui::mrAbort);
    z.Rasters().MenuLoadExistingRasterClick();
    EXPECT_GE(clock.Elapsed(), 29000);
    EXPECT_LT(clock.Elapsed(), 31000);
    EXPECT_EQ(Forms(), QStringList{"WaitFrm"});
    EXPECT_EQ(z.SourceRaster(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(exchange::Path(exchange::HookplaneIn)));
    EXPECT_EQ(fake->Connects, fake->Disconnects);
}

} // namespace
