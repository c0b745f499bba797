// Attaching several rasters by their georeferences on the window's stand-in: the files the CAD did not
// take named, and GDAL's georeferences placing the rasters at gdalinfo's corners.
#include "cadexchange/RasterExchangeFiles.h"
#include "calibration/tests/ToolRun.h"
#include "mainwindow/rasters/tests/RasterInOutTest.h"
#include "testdata/fakecad/CadLinkSetup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Adds nothing to the base fixture; it gives these tests their own suite name.
class AttachGeoreferenced : public RasterInOutTest {};

// Each row starts a CAD of its kind, sets a fault in the fake and attaches two files. The dialogs
// must then name just the refused file, and a null message means that no dialog may appear.
TEST_F(AttachGeoreferenced, AttachesNameEveryFileTheCadDidNotTake)
{
    struct Case {
        const char* name;
        int cad;
        bool automation;
        std::function<void(FakeCad&)> fault;
        QStringList files;
        const char* message;
    };
    // The first row fails in the CAD itself, which refuses the format. The second fails because of
    // the name: a line break cannot stand in the macro's list, and the message shows it as a
    // space, "b c.tif".
    const Case cases[] = {
        {"cad_refuses_one", cadAcad, true, [](FakeCad& f) { f.RefusedFormats = {QStringLiteral("png")}; },
         {"a.tif", "b.png"}, "Nie podłączono następujących rastrów: b.png"},
        {"macro_list_refuses_a_line_break", cadUstn8, false, [](FakeCad&) {}, {"a.tif", "b\nc.tif"},
         "Nie podłączono następujących rastrów: b c.tif"},
        {"all_taken", cadUstn8, false, [](FakeCad&) {}, {"a.tif", "b.png"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRasterInOut& z = Start(c.cad);
        CadLinkSetup().settings.useaxauto = c.automation;
        c.fault(*fake);
        QStringList paths;
        // The name with a line break is passed as a bare path without an image being made for it;
        // the others are real 40 x 30 images with a world file.
        for (const QString& f : c.files)
            paths << (f.contains(u'\n') ? tree.file(f) : Image(f, 40, 30, true, 100, 100));
        // The dialogs of earlier rows stay in the list, so only those shown after this point
        // belong to the row.
        const int shown = int(dialogs.ShownDialogs().size());
        z.AddRasters(paths);
        const QStringList texts = Texts().mid(shown);
        if (c.message) {
            EXPECT_EQ(texts, QStringList{QString::fromUtf8(c.message)});
        } else {
            EXPECT_TRUE(texts.isEmpty()) << texts.join(u'|').toStdString();
        }
        // Refused files must not leave a link open: every connect needs its disconnect, and the
        // exchange file has to be gone as well.
        EXPECT_EQ(fake->Connects, fake->Disconnects);
        EXPECT_FALSE(QFileInfo::exists(exchange::Path(exchange::SheetsmithOut)));
        // Ends this row's controller and host contents before the next Start().
        rasters.reset();
        host.Clear();
    }
}

// GeoTIFF tags and a world file written by gdal_translate place the raster at gdalinfo's corners,
// loaded with its georeference and attached with others.
TEST_F(AttachGeoreferenced, GdalGeoreferencesPlaceTheRasterAtGdalinfosCorners)
{
    SKIP_WITHOUT_TOOL("gdal_translate");
    SKIP_WITHOUT_TOOL("gdalinfo");
    SKIP_WITHOUT_TOOL("listgeo");
    TRasterInOut& z = Start();
    const QString plain = Image(QStringLiteral("plain.tif"), 40, 30);
    const QString geotiff = tree.file(QStringLiteral("geo.tif"));
    const QString withWorld = tree.file(QStringLiteral("world.tif"));
    // The order is west, north, east, south. The area is 80 wide and 60 high for 40 x 30 pixels,
    // so a pixel measures 2 and the record should hold x 5500000, y 7400000, dimx 60 and dimy 80.
    const QStringList ullr = {"-a_srs", "EPSG:2180", "-a_ullr", "7400000", "5500060", "7400080", "5500000"};
    RunTool(QStringLiteral("gdal_translate"), QStringList{"-q"} + ullr + QStringList{plain, geotiff});
    // TFW=YES writes world.tfw beside the image, so this file has both a world file and tags,
    // while geo.tif has tags alone.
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
    // The record's x is the northing and y the easting, with the origin in the south-west corner.
    // South and west are therefore compared with x and y, and north and east with the sums.
    const auto expectAt = [](const Corners& c, double x, double y, double dimx, double dimy) {
        EXPECT_NEAR(x, c.south, 1e-6);
        EXPECT_NEAR(y, c.west, 1e-6);
        EXPECT_NEAR(x + dimx, c.north, 1e-6);
        EXPECT_NEAR(y + dimy, c.east, 1e-6);
    };
    for (const QString& path : {geotiff, withWorld}) {
        SCOPED_TRACE(path.toStdString());
        // The georeference choice must already be enabled for the file before it is ticked. A
        // failed ASSERT here leaves only the lambda, not the test.
        Place([](TRasCoordDlgFrm& d) {
            ASSERT_TRUE(d.RBUseGeoref->isEnabled());
            d.RBUseGeoref->setChecked(true);
        });
        ASSERT_EQ(z.LoadRasterWithPlacement(path), 1);
        const TRas& r = *host.source;
        expectAt(gdalinfo(path), r.x, r.y, r.dimx, r.dimy);
    }
    // Drops the rasters of the single loads, so the count of 2 below comes from AddRasters alone.
    fake->Rasters.clear();
    z.AddRasters({geotiff, withWorld});
    ASSERT_EQ(fake->Rasters.size(), 2u);
    for (const FakeCad::Raster& r : fake->Rasters) {
        SCOPED_TRACE(r.FilePath.toStdString());
        // Each raster is compared with gdalinfo's answer for its own path, so the order of
        // attaching does not matter.
        expectAt(gdalinfo(r.FilePath), r.x, r.y, r.dimx, r.dimy);
    }
}

} // namespace
