// The program without a CAD, walked as a person would: a batch file that leaves the window open, a
// raster loaded through "Wczytaj..." and placed, the source menu's georeference and exports, a drop.
#include "mainwindow/tests/rasters/RasterTestSupport.h"


#include <QAction>
#include <QPushButton>

namespace {

class RasterWalk : public RasterWindowTest {};

TEST_F(RasterWalk, WithoutCadARasterIsLoadedPlacedAndExported)
{
    const QString batch = tree.write(QStringLiteral("batch.txt"), "kasujpunktydost\r\n");
    w = std::make_unique<TZevEdu>(QStringList{batch});
    TZevEdu& z = *w;
    z.FormShow();
    z.FormActivate();
    ASSERT_EQ(z.CadTypeValue(), cadNone);
    ASSERT_FALSE(z.QuitOnActivate());
    z.show();
    QApplication::processEvents();
    ASSERT_TRUE(z.isVisible()) << "the batch file leaves the window open";

    // The open dialog's answer, then the placement's.
    const auto load = [&](const QString& path, double x, double y, double height) {
        dialogs.Queue(ui::mrOk, path);
        PlaceTyped(x, y, height);
        z.Find<QPushButton>(QStringLiteral("ButtonOpen"))->click();
        z.Find<QAction>(QStringLiteral("MenuLoadRasterFromFile"))->trigger();
    };
    const QString raster = Image(QStringLiteral("maps/a.tif"), 40, 30);
    load(raster, 5500000, 7400000, 60);
    ASSERT_NE(z.SourceRaster(), nullptr);
    PRas source = z.SourceRaster();
    EXPECT_EQ(source->FilePath, raster);
    EXPECT_DOUBLE_EQ(source->dimx, 60);
    EXPECT_DOUBLE_EQ(source->dimy, 80);
    EXPECT_EQ(Forms(), QStringList{"RasCoordDlgFrm"});
    EXPECT_TRUE(z.Find<QPushButton>(QStringLiteral("BitBtnSrc"))->isEnabled());

    z.Find<QAction>(QStringLiteral("MenuItemSaveGeorefSrc"))->trigger();
    TRas back;
    back.FilePath = raster;
    ASSERT_EQ(ReadWorldFile(back), 1);
    EXPECT_NEAR(back.x, 5500000, 1e-6);
    EXPECT_NEAR(back.dimy, 80, 1e-6);

    const QString exported = tree.file(QStringLiteral("export.jpg"));
    dialogs.Queue(ui::mrOk, exported);
    z.Find<QAction>(QStringLiteral("MenuItemExportRasterSrc"))->trigger();
    EXPECT_TRUE(QFileInfo(exported).isFile());
    EXPECT_TRUE(QFileInfo(tree.file(QStringLiteral("export.jgw"))).isFile());

    const QString dxf = tree.file(QStringLiteral("placed.dxf"));
    dialogs.Queue(ui::mrOk, dxf);
    z.Find<QAction>(QStringLiteral("MenuItemExportDXFSrc"))->trigger();
    EXPECT_TRUE(tree.read(QStringLiteral("placed.dxf")).contains("AC1012"));

    Place([](TRasCoordDlgFrm&) {}, ui::mrCancel);
    Drop(z, {Image(QStringLiteral("dropped.tif"))});
    EXPECT_EQ(Forms().count(QStringLiteral("RasCoordDlgFrm")), 2);

    // A text file named like a raster is said so and changes nothing.
    const QString text = tree.write(QStringLiteral("text.tif"), "not a raster\n");
    load(text, 0, 0, 10);
    EXPECT_EQ(Texts().last(), u"Zły format lub za mało pamięci. Wczytanie rastra nie powiodło się.");
    EXPECT_EQ(z.SourceRaster(), source);
    EXPECT_EQ(source->FilePath, raster);
}

} // namespace
