// The calibration page: the control-point table and the method menu.
#include "mainwindow/calpage/CalibrationPage.h"

#include "cadlink/CadLinkState.h"
#include "core/widgets/VtLang.h"
#include "core/widgets/vtgrid.h"
#include "core/_Funkcje.h"
#include "platform/ui/DialogService.h"

#include <QAction>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QCheckBox>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

#include <array>
#include <cmath>

namespace {

// Keeps the control-point table and the method menu, and paints the table. In the grid, column 0
// shows the used mark, columns 2 and 3 hold the raster pixel, 4 and 5 the design north and east,
// and 8 the deviation. CalcDevDisplay reduces column 8 to dmin, dmax and dmaxrow, from which the
// painting takes its tint, so it has to run after the deviations change. The chosen method is
// stored nowhere else than in the checked menu item, and the selection functions read or set it
// there. The component pointers are filled by Wire, which must run before these functions.
struct MethodItem {
    const char* name;
    TCalMethod code;
};
// In the order in which the checked item is looked for.
constexpr std::array<MethodItem, 9> kMethodItems{{
    {"MenuItemHelmert", cmHelmert},
    {"MenuItemOrthogonalAffine", cmOrthogonalAffine},
    {"MenuItemGeneralAffine", cmGeneralAffine},
    {"MenuItemBilinear", cmBilinear},
    {"MenuItemBisquared", cmBisquared},
    {"MenuItemBicubic", cmBicubic},
    {"MenuItemOnlyMove", cmOnlyMove},
    {"MenuItemOnlyMoveScale", cmOnlyMoveScale},
    {"MenuItemOptimal", cmOptimal},
}};

// The last data row (row 0 is the header).
int LastRow(const TVtGridModel& grid)
{
    return grid.RowCount() - 1;
}

} // namespace

TCalibrationPage::TCalibrationPage(TCalibrationPageHost& host, QWidget& window, TMainOptions& options)
    : host_(host), window_(window), options_(options)
{
}

QAction* TCalibrationPage::Item(const char* name) const
{
    // Gives null if no action has this name. The method functions below use the result unchecked,
    // so each name in kMethodItems must belong to an item of the menu.
    return qobject_cast<QAction*>(host_.Component(QLatin1String(name)));
}

// The caller must ensure that dmax is greater than dmin, because the span is a divisor. With dmin
// 0 and dmax 10, a value of 5 gives 25 * 255 / 100 = 63.75, rounded to 64, and so a tint of 191.
int DeviationTint(double value, double dmin, double dmax)
{
    const double span = dmax - dmin;
    const double k = std::nearbyint((value - dmin) * (value - dmin) * 255 / (span * span));
    // Keeps the result within 0 to 255 even for a value outside the limits: with limits 0 and 10,
    // a value of 11 gives 255 - 309 = -54, which wraps to 202.
    return ((255 - int(k)) % 256 + 256) % 256;
}

void TCalibrationPage::CalGrdDrawCell(QPainter* painter, int col, int row, const QRect& rect, QStyle::State state)
{
    if (row < 1)
        return;
    if (col == 0 && RowUsed(row)) {
        // The used mark, 14 pixels wide, centred at the top of the cell.
        const QRect mark(rect.left() + (rect.width() - 14) / 2, rect.top() + 2, 14, std::min(14, rect.height() - 4));
        painter->save();
        painter->setPen(QPen(Qt::black, 2));
        painter->drawPolyline(QPolygon({QPoint(mark.left() + 2, mark.center().y()), QPoint(mark.left() + 6, mark.bottom() - 2),
                                        QPoint(mark.right() - 1, mark.top() + 2)}));
        painter->restore();
    }
    const QString text = CpGrid().Cells(8, row);
    // Equal limits, as with a single deviation, would divide by zero in DeviationTint, so the
    // column then stays untinted.
    if (col == 8 && dmax - dmin > 0 && !text.isEmpty()) {
        const int b = DeviationTint(TextToFloat(text), dmin, dmax);
        // Multiplying keeps the dark text readable, as a logical AND of the colours would.
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_Multiply);
        // Multiplying by white changes nothing, so the smallest deviation, with b at 255, keeps
        // its background while the largest turns pure red.
        painter->fillRect(rect.adjusted(-1, -1, 1, 1), QColor(255, b, b));
        painter->restore();
        // The tint has covered the cell, so the focus frame is drawn again on top, after restore
        // has ended the multiply mode.
        if (state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = rect;
            grid_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, grid_);
        }
    }
}

TVtGridModel& TCalibrationPage::CpGrid() const
{
    return grid_->Grid();
}

int TCalibrationPage::CurrentCpRow() const
{
    return CpGrid().Row();
}

void TCalibrationPage::SetCurrentCpRow(int row)
{
    CpGrid().SelectCell(CpGrid().Col(), row);
}

bool TCalibrationPage::RowUsed(int row) const
{
    // The grid's row selection marks the points left out, so a row counts as used until it is
    // selected.
    return !CpGrid().RowSelected(row);
}

void TCalibrationPage::InvertRowUsed(int row)
{
    if (row >= 1 && row <= LastRow(CpGrid()))
        CpGrid().InvertRowSelection(row);
}

// Searches upwards for the last row with text in columns 1 to 8 and takes the one below it; gaps
// higher up are not filled. With rows 1 and 3 filled out of 5, the result is 4.
int TCalibrationPage::NextFreeCpRow(bool append)
{
    TVtGridModel& grid = CpGrid();
    int found = 0;
    for (int r = LastRow(grid); r >= 1 && !found; --r)
        for (int c = 1; c <= 8; ++c)
            if (!grid.Cells(c, r).isEmpty()) {
                found = r;
                break;
            }
    if (!found) {
        SetCurrentCpRow(1);
        return 1;
    }
    if (found == LastRow(grid)) {
        // In a full table without append the caller gets -1, and the current row does not move.
        if (!append)
            return -1;
        grid.SetRowCount(grid.RowCount() + 1);
    }
    SetCurrentCpRow(found + 1);
    return found + 1;
}

void TCalibrationPage::PutCpRowPixels(double column, double row, double designNorth, double designEast)
{
    TVtGridModel& grid = CpGrid();
    const int r = std::max(1, grid.Row());
    // The user's decimal separator, never a group separator (the cells are read back as numbers).
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Fifteen significant digits keep a coordinate such as 5500000.123 intact when the cell is
    // read back.
    const auto general = [&locale](double v) { return locale.toString(v, 'g', 15); };
    grid.SetCells(2, r, general(column));
    grid.SetCells(3, r, general(row));
    grid.SetCells(4, r, general(designNorth));
    grid.SetCells(5, r, general(designEast));
    // Makes sure that the row after this one exists. When r is 5 and also the last row, the count
    // becomes 7, which is the header and rows 1 to 6.
    if (r >= LastRow(grid))
        grid.SetRowCount(r + 2);
    // Moving down lets repeated calls fill successive rows without the caller setting the row each
    // time.
    SetCurrentCpRow(r + 1);
}

bool TCalibrationPage::PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast)
{
    const PRas source = host_.SourceRaster();
    if (!source)
        return false;
    double column = 0, row = 0;
    // The table keeps pixels, so the point is converted with the raster's placement at this
    // moment.
    WorldToPixel(*source, rasterNorth, rasterEast, column, row);
    PutCpRowPixels(column, row, designNorth, designEast);
    return true;
}

void TCalibrationPage::ClearCpTable()
{
    CpGrid().ClearGrid();
    // Only the ids are forgotten; the lines stay in the drawing, and ClearCpLinesFromDrawing no
    // longer knows them.
    CpElementsLst.clear();
    SetCurrentCpRow(1);
}

void TCalibrationPage::CalcDevDisplay()
{
    const TVtGridModel& grid = CpGrid();
    // Reports an empty cell as no deviation, so that unfilled rows are not taken for a deviation
    // of zero.
    const auto deviation = [&grid](int r, double& v) {
        const QString text = grid.Cells(8, r);
        if (text.isEmpty())
            return false;
        v = TextToFloat(text);
        return true;
    };
    dmax = 0;
    double v = 0;
    // The strict comparison keeps the first of equal maxima: deviations 2, 5, 5 in rows 1 to 3
    // give dmax 5 and dmaxrow 2.
    for (int r = 1; r <= LastRow(grid); ++r)
        if (deviation(r, v) && v > dmax) {
            dmax = v;
            dmaxrow = r;
        }
    // The search for the minimum starts from the maximum, so a single deviation gives equal
    // limits.
    dmin = dmax;
    for (int r = 1; r <= LastRow(grid); ++r)
        if (deviation(r, v) && v < dmin)
            dmin = v;
}

bool TCalibrationPage::SourceImageGeometry(int& imageHeight, WorldToPixelFn& worldToPixel) const
{
    const PRas source = host_.SourceRaster();
    if (!source)
        return false;
    imageHeight = source->Height;
    // The function goes on using the raster that was the source at this call, not one chosen
    // later.
    worldToPixel = [source](double north, double east, int& column, int& row) {
        return WorldToPixel(*source, north, east, column, row);
    };
    return true;
}

bool TCalibrationPage::CheckZeroRotation(double rotation, double afinity)
{
    // The sine makes a full turn count as zero. The tolerance is about 0.00001 radians: a rotation
    // of 0.00002 gives 2 and needs a CAD that supports rotation.
    const bool rotationOk = std::abs(std::sin(rotation)) * 100000 <= 1 || CadSupportsRasterRotation();
    // Shear has no such exception and is refused whatever the CAD supports.
    const bool shearOk = std::abs(std::sin(afinity)) * 100000 <= 1;
    if (rotationOk && shearOk)
        return true;
    ui::MessageDlg(TranslateMsg(QStringLiteral("msg54"),
                                QStringLiteral("Wybrany raster nie może zostać skalibrowany, ponieważ rotacja rastra jest różna "
                                               "od zera.#13Ustaw rotację rastra (obrót) na zero lub ponownie wstaw raster do "
                                               "rysunku bez obracania.")),
                   ui::MsgDlgType::Warning, ui::mbOK);
    return false;
}

void TCalibrationPage::UncheckCalMethods()
{
    for (const MethodItem& m : kMethodItems)
        Item(m.name)->setChecked(false);
}

TCalMethod TCalibrationPage::SelectedCalMethod() const
{
    // The optimal method is the fallback, so the result is cmOptimal both when its item is checked
    // and when no item is.
    for (const MethodItem& m : kMethodItems)
        if (m.code != cmOptimal && Item(m.name)->isChecked())
            return m.code;
    return cmOptimal;
}

void TCalibrationPage::SetSelectedCalMethod(int newMethod)
{
    for (const MethodItem& m : kMethodItems)
        if (m.code == newMethod)
            MenuItemHelmertClick(Item(m.name));
}

void TCalibrationPage::MenuItemHelmertClick(QAction* item)
{
    UncheckCalMethods();
    const QString name = item->objectName();
    hausbrandt_->setEnabled(name != u"MenuItemOptimal" && name != u"MenuItemOnlyMove" && name != u"MenuItemOnlyMoveScale");
    methodButton_->setToolTip(item->text());
    item->setChecked(true);
    ShowCalMethodCaption();
}

void TCalibrationPage::ShowCalMethodCaption()
{
    for (const MethodItem& m : kMethodItems) {
        const QAction* item = Item(m.name);
        if (!item->isChecked())
            continue;
        // A tenth of the button's width in characters, the rest cut off.
        const int n = methodButton_->width() / 10;
        const QString caption = item->text();
        methodButton_->setText(caption.size() > n ? caption.left(std::max(0, n - 3)) + QStringLiteral("...") : caption);
        return;
    }
}

bool TCalibrationPage::OptimalMethodChecked() const
{
    return Item("MenuItemOptimal")->isChecked();
}

bool TCalibrationPage::HausbrandtChecked() const
{
    return hausbrandt_->isChecked();
}

void TCalibrationPage::SetHausbrandt(bool on)
{
    hausbrandt_->setChecked(on);
}
