// The jobs made, and the commands that bring rasters in and out wired: the raster-source menu, attach
// and save-as, the georeference submenu of the list and the export submenus of the source and
// destination menus.
#include "mainwindow/rasters/RasterInOut.h"

#include "mainwindow/rasters/FindAndAttachFrm.h"
#include "mainwindow/rasters/ImgFrmtDlg.h"

#include <QAction>
#include <QMenu>

// Only references are kept, so the host, the window and the scale must outlive this object.
TRasterInOut::TRasterInOut(TRasterInOutHost& host, QWidget& window, int& mapScale)
    : host_(host), window_(window), mapScale_(mapScale)
{
}

// Defined here because the header only forward-declares the two dialog classes, and their
// unique_ptr members need the complete types to delete them.
TRasterInOut::~TRasterInOut() = default;

// Meant to run once, when the window's components exist: the tooltips and submenus use the
// looked-up component without a null check, and a second run would add the submenu items again.
void TRasterInOut::WireLoadCommands()
{
    // Ties a command to a named component and sets its starting state. The commands capture
    // `this`, so they must not run after this object is gone.
    const auto on = [this](const char* name, std::function<void()> command, bool enabled = true) {
        host_.GuardCommand(host_.Component(QLatin1String(name)), std::move(command));
        host_.SetCommandsEnabled({name}, enabled);
    };
    // `button` points to a string literal, so the captured pointer stays valid after the loop, and
    // the menu opens below the button that was pressed.
    for (const char* button : {"Button1", "ButtonLoadRaster", "ButtonOpen"})
        on(button, [this, button] { host_.PopupBelow("GetRaster1", button); });
    on("MenuLoadRasterFromFile", [this] { MenuLoadRasterFromFileClick(); });
    // Enabled by the platform at start.
    on("MenuLoadExistingRaster", [this] { MenuLoadExistingRasterClick(); }, false);
    on("ToolButton3", [this] { ToolButton3Click(); });
    Find<QWidget>("ToolButton3")->setToolTip(QStringLiteral("Dołącz raster lub wiele rastrów georeferencyjnych..."));
    Find<QWidget>("ToolButton4")->setToolTip(QStringLiteral("Zapisz raster jako..."));
    // Enabled by the selection.
    on("ToolButton4", [this] { ToolButton4Click(); }, false);
    // The item only opens its submenu, so its own command is empty.
    on("MenuItemSaveGeoreference", [] {}, false);

    const auto submenu = [this](const char* item) {
        // The window is the parent because QAction::setMenu does not take ownership of the menu.
        auto* menu = new QMenu(&window_);
        Find<QAction>(item)->setMenu(menu);
        return menu;
    };
    QMenu* georefs = submenu("MenuItemSaveGeoreference");
    const std::pair<const char*, const char*> kinds[] = {{"MenuItemSaveGeorefWorldFile", "WordFile (tfw,bpw,jgw...)"},
                                                         {"MenuItemSaveGeorefGeoTIFF", "GeoTIFF"},
                                                         {"MenuItemSaveGeorefDXF", "DXF"},
                                                         {"MenuItemSaveGeorefTAF", "TAF"}};
    // Runs parallel to `kinds`, whose order differs from the mode numbers: GeoTIFF is the second
    // entry but mode 3, DXF the third but mode 2.
    const uint8_t modes[] = {1, 3, 2, 4};
    for (int i = 0; i < 4; ++i) {
        // The item must be made before `on`, which looks it up by name.
        host_.MenuItem(georefs, kinds[i].first, kinds[i].second);
        on(kinds[i].first, [this, mode = modes[i]] { SaveGeorefs(mode); });
    }

    for (const bool src : {true, false}) {
        const QByteArray s = src ? "Src" : "Dest";
        // Asks the host when the command runs, not while wiring, so the commands act on whatever
        // raster is source or destination at that moment.
        const auto raster = [this, src] { return src ? host_.SourceRaster() : host_.DestinationRaster(); };
        on(("MenuItemSaveGeoref" + s).constData(), [this, raster] { SaveGeorefOf(raster()); });
        on(("MenuItemExport" + s).constData(), [] {});
        QMenu* exports = submenu(("MenuItemExport" + s).constData());
        const QByteArray rasterItem = "MenuItemExportRaster" + s, dxfItem = "MenuItemExportDXF" + s;
        host_.MenuItem(exports, rasterItem.constData(), "Raster...");
        host_.MenuItem(exports, dxfItem.constData(), "DXF...");
        on(rasterItem.constData(), [this, raster] { ExportRasterFile(raster()); });
        on(dxfItem.constData(), [this, raster] { ExportDXF(raster(), true); });
    }
}
