// The control-point table's context menu: inserting and deleting rows, the used mark, a new table,
// the view centred on the current row's point, the row of a point clicked in the CAD, the largest
// deviation, and renumbering.
#include "mainwindow/calpage/CalibrationPage.h"

#include "cadlink/CadLink.h"
#include "cadlink/CadLinkState.h"
#include "calibration/RasterRecord.h"
#include "core/_Funkcje.h"
#include "core/widgets/VtLang.h"
#include "core/widgets/vtgrid.h"

#include <QAction>
#include <QMenu>

#include <cmath>

namespace {

double CellNumber(const TVtGridModel& grid, int col, int row)
{
    return TextToFloat(grid.Cells(col, row));
}

} // namespace

void TCalibrationPage::WireCpTableMenu()
{
    auto* menu = qobject_cast<QMenu*>(host_.Component(QStringLiteral("CalGrdMnu")));
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid_, &QWidget::customContextMenuRequested, &window_,
                     [this, menu](const QPoint& at) { menu->popup(grid_->viewport()->mapToGlobal(at)); });
    // Once the menu was seen, the hint that points to it is no longer shown.
    QObject::connect(menu, &QMenu::aboutToShow, &window_, [this] { grid_->setToolTip(QString()); });

    // Ties a command to the component of that name. With enable false the command is connected but
    // its enabled state is left as it is.
    const auto on = [this](const char* name, std::function<void()> command, bool enable = true) {
        QObject* target = host_.Component(QLatin1String(name));
        if (!target)
            return; // removed in batch mode
        host_.GuardCommand(target, std::move(command));
        if (enable)
            host_.SetCommandsEnabled({name}, true);
    };
    // The action is added to the grid as well because a WidgetWithChildrenShortcut works only
    // while a widget that holds the action, or a child of it, has the focus. Without addAction the
    // keys would not reach the table.
    for (const auto& [name, key] : {std::pair{"Wstawwiersz1", "Ctrl+W"}, {"Kasujwiersz1", "Ctrl+K"}, {"Zaznacz1", "F5"}})
        if (auto* item = qobject_cast<QAction*>(host_.Component(QLatin1String(name)))) {
            item->setShortcut(QKeySequence(QLatin1String(key)));
            item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            grid_->addAction(item);
        }
    on("Wstawwiersz1", [this] { CpGrid().InsRow(); });
    on("Kasujwiersz1", [this] { CpGrid().DelRow(); });
    // The mark belongs to the current row; the repaint is requested after the change so that the
    // table draws the new state.
    on("Zaznacz1", [this] {
        InvertRowUsed(CurrentCpRow());
        grid_->viewport()->update();
    });
    on("Nowedane1", [this] { ClearCpTable(); });
    // The four zoom commands are switched by the source raster's rules.
    on("MenuItemZoomCPraster", [this] { MenuItemZoomCpClick(true); }, false);
    on("ToolButtonZoomCPraster", [this] { MenuItemZoomCpClick(true); }, false);
    on("MenuItemZoomCPdesign", [this] { MenuItemZoomCpClick(false); }, false);
    on("ToolButtonZoomCPdesign", [this] { MenuItemZoomCpClick(false); }, false);
    on("Iddonajwikszejodchyki1", [this] { Iddonajwikszejodchyki1Click(); });
    on("MenuItemFindCPraster", [this] { MenuItemFindCpClick(true); });
    on("MenuItemFindCPdesign", [this] { MenuItemFindCpClick(false); });
    on("MenuItemRenumberPointNo", [this] { MenuItemRenumberPointNoClick(); });
}

// Centres the CAD view on the current row's point. The raster variant turns the pixel cells into
// drawing coordinates and so needs a source raster; the design variant uses its cells directly.
void TCalibrationPage::MenuItemZoomCpClick(bool raster)
{
    const TVtGridModel& grid = CpGrid();
    const int row = CurrentCpRow();
    double X = 0, Y = 0;
    if (raster) {
        const PRas source = host_.SourceRaster();
        if (!source)
            return;
        // Rounds to whole pixels, in the default rounding mode with halves to even: 40.5 becomes
        // 40 and 41.5 becomes 42.
        PixelToWorld(*source, std::nearbyint(CellNumber(grid, 2, row)), std::nearbyint(CellNumber(grid, 3, row)), X, Y);
    } else {
        // Column 4 is the northing (X), column 5 the easting (Y).
        X = CellNumber(grid, 4, row);
        Y = CellNumber(grid, 5, row);
    }
    // With these two CAD types the prompt asks for a click that moves the view to the point;
    // elsewhere the click only ends the command.
    const int32_t type = CadLink().platform.CadType;
    const QString prompt = type == cadUstn7 || type == cadUstn8
                               ? (raster ? TranslateMsg(QStringLiteral("msg33a"), QStringLiteral("Kliknij aby przesunąć widok do wybranego punktu na rastrze"))
                                         : TranslateMsg(QStringLiteral("msg33"), QStringLiteral("Kliknij aby przesunąć widok do wybranego punktu na rysunku")))
                               : TranslateMsg(QStringLiteral("msg34"), QStringLiteral("Kliknij aby zakończyć"));
    ZoomCadCenter(X, Y, 0, prompt); // the CAD's failures end only the zoom
}

// Makes the used row nearest to a point picked in the CAD the current one. Distances are compared
// in drawing coordinates, so raster cells go through PixelToWorld first.
void TCalibrationPage::MenuItemFindCpClick(bool raster)
{
    // The source raster is required for both variants, although only the raster one converts with
    // it.
    const PRas source = host_.SourceRaster();
    if (!source)
        return;
    const QString prompt = raster ? TranslateMsg(QStringLiteral("ClickPointRaster"), QStringLiteral("Wskaż punkt na rastrze:"))
                                  : TranslateMsg(QStringLiteral("ClickPointDesign"), QStringLiteral("Wskaż punkt na rysunku:"));
    double X = 0, Y = 0, Z = 0;
    // Any result but 1 leaves the current row unchanged.
    if (GetCadPoint(prompt, X, Y, Z) != 1)
        return;
    const TVtGridModel& grid = CpGrid();
    // Row 1 is the fallback: it becomes current when no row is used or no distance is below the
    // starting value.
    double best = 1e20;
    int bestRow = 1;
    for (int r = 1; r < grid.RowCount(); ++r) {
        if (!RowUsed(r))
            continue;
        double px = 0, py = 0;
        if (raster)
            PixelToWorld(*source, std::nearbyint(CellNumber(grid, 2, r)), std::nearbyint(CellNumber(grid, 3, r)), px, py);
        else
            px = CellNumber(grid, 4, r), py = CellNumber(grid, 5, r);
        const double d = std::hypot(px - X, py - Y);
        // The strict comparison lets the upper row win a tie: with distances 5, 3 and 3 in rows 1
        // to 3, row 2 is chosen.
        if (d < best) {
            best = d;
            bestRow = r;
        }
    }
    SetCurrentCpRow(bestRow);
}

void TCalibrationPage::Iddonajwikszejodchyki1Click()
{
    // Without a positive deviation dmaxrow is not used and the selection stays where it is.
    if (dmax > 0)
        CpGrid().SelectCell(8, dmaxrow);
}

// Overwrites column 1 with the row index, whatever number stood there, blank rows included; row 0
// is left alone. A grid of 4 rows gets 1, 2 and 3.
void TCalibrationPage::MenuItemRenumberPointNoClick()
{
    TVtGridModel& grid = CpGrid();
    for (int r = 1; r < grid.RowCount(); ++r)
        grid.SetCells(1, r, QString::number(r));
}
