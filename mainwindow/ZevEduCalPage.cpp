// The calibration page: the control-point table and the method menu.
#include "mainwindow/ZevEdu.h"

#include "cadlink/CadLinkState.h"
#include "core/VtLang.h"
#include "core/_Funkcje.h"
#include "platform/ui/DialogService.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <array>
#include <cmath>

namespace {

// True under this role, in the column 0 cell of a row, means the point is left out; a missing cell
// or a missing mark counts as used.
constexpr int kUsedMarkRole = Qt::UserRole + 1;

// Pairs the object name of a menu action with its method code. Each name must match an action made
// in BuildMenus, because the functions below use the action they look up directly.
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

// Takes the column before the row, the reverse of Qt's item(row, column), and counts both from 0.
// A cell that has no item yet reads as empty.
QString CellText(const QTableWidget& grid, int column, int row)
{
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text() : QString();
}

void SetCellText(QTableWidget& grid, int column, int row, const QString& text)
{
    if (QTableWidgetItem* item = grid.item(row, column))
        item->setText(text);
    else
        grid.setItem(row, column, new QTableWidgetItem(text));
}

// Table rows are data rows 1.. (the header is row 0, as in the grid's own numbering).
int LastRow(const QTableWidget& grid)
{
    return grid.rowCount();
}

} // namespace

// Qt reports -1 when no cell is current, so the result is then 0, which PutCpRowPixels turns into
// row 1.
int TZevEdu::CurrentCpRow() const
{
    return CalGrd->currentRow() + 1;
}

void TZevEdu::SetCurrentCpRow(int row)
{
    CalGrd->setCurrentCell(row - 1, std::max(0, CalGrd->currentColumn()));
}

bool TZevEdu::RowUsed(int row) const
{
    const QTableWidgetItem* item = CalGrd->item(row - 1, 0);
    return !item || !item->data(kUsedMarkRole).toBool();
}

void TZevEdu::InvertRowUsed(int row)
{
    if (row < 1 || row > LastRow(*CalGrd))
        return;
    QTableWidgetItem* item = CalGrd->item(row - 1, 0);
    if (!item)
        CalGrd->setItem(row - 1, 0, item = new QTableWidgetItem);
    // RowUsed still reads the old state here, and storing it as the "left out" mark flips it: a
    // used row gets true, and the next call gives false again.
    item->setData(kUsedMarkRole, RowUsed(row));
}

// Searches upward for the last row with text in columns 1 to 8 and picks the row below it, so
// blank rows higher up are not filled. With 10 rows and row 4 the last filled, it returns 5. With
// row 10 filled, it adds row 11 when append is set, and otherwise returns -1 without moving the
// current cell.
int TZevEdu::NextFreeCpRow(bool append)
{
    int found = 0;
    for (int r = LastRow(*CalGrd); r >= 1 && !found; --r)
        for (int c = 1; c <= 8; ++c)
            if (!CellText(*CalGrd, c, r - 1).isEmpty()) {
                found = r;
                break;
            }
    if (!found) {
        SetCurrentCpRow(1);
        return 1;
    }
    if (found == LastRow(*CalGrd)) {
        if (!append)
            return -1;
        CalGrd->setRowCount(CalGrd->rowCount() + 1);
        SetCurrentCpRow(found + 1);
        return found + 1;
    }
    SetCurrentCpRow(found + 1);
    return found + 1;
}

// Overwrites columns 2 to 5 of the current row and then moves one row down, so repeated calls fill
// successive rows. The other cells of the row keep their contents.
void TZevEdu::PutCpRowPixels(double column, double row, double designNorth, double designEast)
{
    int r = CurrentCpRow();
    if (r < 1)
        r = 1;
    if (r > LastRow(*CalGrd))
        CalGrd->setRowCount(r);
    // The user's decimal separator, never a group separator (the cells are read back as numbers).
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto general = [&locale](double v) { return locale.toString(v, 'g', 15); };
    SetCellText(*CalGrd, 2, r - 1, general(column));
    SetCellText(*CalGrd, 3, r - 1, general(row));
    SetCellText(*CalGrd, 4, r - 1, general(designNorth));
    SetCellText(*CalGrd, 5, r - 1, general(designEast));
    // Keeps a row below the one just filled, so that the move to r + 1 has a cell to land on.
    if (r >= LastRow(*CalGrd))
        CalGrd->setRowCount(CalGrd->rowCount() + 1);
    SetCurrentCpRow(r + 1);
}

void TZevEdu::ClearCpTable()
{
    CalGrd->clearContents();
    CalGrd->setRowCount(1);
    CpElementsLst.clear();
    SetCurrentCpRow(1);
}

// Rows with an empty column 8 are skipped. Deviations 0.02, 0.05 and 0.01 in rows 1 to 3 give dmax
// 0.05, dmaxrow 2 and dmin 0.01; of equal maxima the first row wins. The minimum search starts
// from dmax, so the maximum must be complete before it.
void TZevEdu::CalcDevDisplay()
{
    const auto deviation = [this](int r, double& v) {
        const QString text = CellText(*CalGrd, 8, r - 1);
        if (text.isEmpty())
            return false;
        v = TextToFloat(text);
        return true;
    };
    dmax = 0;
    double v = 0;
    for (int r = 1; r <= LastRow(*CalGrd); ++r)
        if (deviation(r, v) && v > dmax) {
            dmax = v;
            dmaxrow = r;
        }
    dmin = dmax;
    for (int r = 1; r <= LastRow(*CalGrd); ++r)
        if (deviation(r, v) && v < dmin)
            dmin = v;
}

// The angles are in radians, and a sine up to 0.00001 counts as zero: 0.000005 gives 0.5 and
// passes, 0.00002 gives 2 and does not. A CAD that can rotate rasters lifts the limit on rotation,
// but not the one on shear.
bool TZevEdu::CheckZeroRotation(double rotation, double afinity)
{
    const bool rotationOk = std::abs(std::sin(rotation)) * 100000 <= 1 || CadSupportsRasterRotation();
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

void TZevEdu::UncheckCalMethods()
{
    for (const MethodItem& m : kMethodItems)
        Find<QAction>(QLatin1String(m.name))->setChecked(false);
}

// The first checked item in table order decides; with nothing checked the answer is cmOptimal.
TCalMethod TZevEdu::GetSelectedCalMethod() const
{
    for (const MethodItem& m : kMethodItems)
        if (m.code != cmOptimal && Find<QAction>(QLatin1String(m.name))->isChecked())
            return m.code;
    return cmOptimal;
}

// A code that is not in the table changes nothing. A known one goes through the click handler, so
// the button text and the Hausbrandt box follow it.
void TZevEdu::SetSelectedCalMethod(int newMethod)
{
    for (const MethodItem& m : kMethodItems)
        if (m.code == newMethod)
            MenuItemHelmertClick(Find<QAction>(QLatin1String(m.name)));
}

// Serves the items of all methods, not just Helmert. The button shows about one character per 10
// pixels: at width 120, n is 12, so "dwuliniowa (bilinear)" becomes "dwuliniow..." while the tool
// tip keeps the whole caption. The Hausbrandt box is merely disabled for the optimal and move
// methods; its check mark stays.
void TZevEdu::MenuItemHelmertClick(QAction* item)
{
    const int n = ButtonCalType->width() / 10;
    UncheckCalMethods();
    const QString name = item->objectName();
    ChBHausbrandt->setEnabled(name != u"MenuItemOptimal" && name != u"MenuItemOnlyMove" && name != u"MenuItemOnlyMoveScale");
    const QString caption = item->text();
    ButtonCalType->setToolTip(caption);
    ButtonCalType->setText(caption.size() > n ? caption.left(std::max(0, n - 3)) + QStringLiteral("...") : caption);
    // Qt toggles a checkable action before it reports the click, so choosing the current method
    // again would leave it unchecked without this line.
    item->setChecked(true);
}

void TZevEdu::SelectCalMethod(TCalMethod method)
{
    SetSelectedCalMethod(method);
}

void TZevEdu::SetHausbrandt(bool on)
{
    ChBHausbrandt->setChecked(on);
}

// Brings the window to its detailed layout and sets ToolButton1 to match. setChecked does not emit
// clicked, so the command wired to that button does not run from here.
void TZevEdu::ShowCalibrationTable()
{
    PageControl1->setCurrentWidget(TabSheet2);
    resize(frmWidth1, frmHeight1);
    if (auto* b = Find<QToolButton>(QStringLiteral("ToolButton1"))) {
        b->setCheckable(true);
        b->setChecked(true);
        b->setToolTip(QStringLiteral("Ukryj szczegóły"));
    }
    formcompact = false;
}
