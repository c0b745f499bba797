// Members of TZevEdu: the calibration page.
// The calibration page: the control-point table and the method menu.
#include "mainwindow/ZevEdu.h"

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

int DeviationTint(double value, double dmin, double dmax)
{
    const double span = dmax - dmin;
    const double k = std::nearbyint((value - dmin) * (value - dmin) * 255 / (span * span));
    return ((255 - int(k)) % 256 + 256) % 256;
}

void TZevEdu::CalGrdDrawCell(QPainter* painter, int col, int row, const QRect& rect, QStyle::State state)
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
    if (col == 8 && dmax - dmin > 0 && !text.isEmpty()) {
        const int b = DeviationTint(TextToFloat(text), dmin, dmax);
        // Multiplying keeps the dark text readable, as a logical AND of the colours would.
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_Multiply);
        painter->fillRect(rect.adjusted(-1, -1, 1, 1), QColor(255, b, b));
        painter->restore();
        if (state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = rect;
            CalGrdView->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, CalGrdView);
        }
    }
}

TVtGridModel& TZevEdu::CpGrid() const
{
    return CalGrdView->Grid();
}

int TZevEdu::CurrentCpRow() const
{
    return CpGrid().Row();
}

void TZevEdu::SetCurrentCpRow(int row)
{
    CpGrid().SelectCell(CpGrid().Col(), row);
}

bool TZevEdu::RowUsed(int row) const
{
    return !CpGrid().RowSelected(row);
}

void TZevEdu::InvertRowUsed(int row)
{
    if (row >= 1 && row <= LastRow(CpGrid()))
        CpGrid().InvertRowSelection(row);
}

int TZevEdu::NextFreeCpRow(bool append)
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
        if (!append)
            return -1;
        grid.SetRowCount(grid.RowCount() + 1);
    }
    SetCurrentCpRow(found + 1);
    return found + 1;
}

void TZevEdu::PutCpRowPixels(double column, double row, double designNorth, double designEast)
{
    TVtGridModel& grid = CpGrid();
    const int r = std::max(1, grid.Row());
    // The user's decimal separator, never a group separator (the cells are read back as numbers).
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto general = [&locale](double v) { return locale.toString(v, 'g', 15); };
    grid.SetCells(2, r, general(column));
    grid.SetCells(3, r, general(row));
    grid.SetCells(4, r, general(designNorth));
    grid.SetCells(5, r, general(designEast));
    if (r >= LastRow(grid))
        grid.SetRowCount(r + 2);
    SetCurrentCpRow(r + 1);
}

void TZevEdu::ClearCpTable()
{
    CpGrid().ClearGrid();
    CpElementsLst.clear();
    SetCurrentCpRow(1);
}

void TZevEdu::CalcDevDisplay()
{
    const TVtGridModel& grid = CpGrid();
    const auto deviation = [&grid](int r, double& v) {
        const QString text = grid.Cells(8, r);
        if (text.isEmpty())
            return false;
        v = TextToFloat(text);
        return true;
    };
    dmax = 0;
    double v = 0;
    for (int r = 1; r <= LastRow(grid); ++r)
        if (deviation(r, v) && v > dmax) {
            dmax = v;
            dmaxrow = r;
        }
    dmin = dmax;
    for (int r = 1; r <= LastRow(grid); ++r)
        if (deviation(r, v) && v < dmin)
            dmin = v;
}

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

TCalMethod TZevEdu::SelectedCalMethod() const
{
    for (const MethodItem& m : kMethodItems)
        if (m.code != cmOptimal && Find<QAction>(QLatin1String(m.name))->isChecked())
            return m.code;
    return cmOptimal;
}

void TZevEdu::SetSelectedCalMethod(int newMethod)
{
    for (const MethodItem& m : kMethodItems)
        if (m.code == newMethod)
            MenuItemHelmertClick(Find<QAction>(QLatin1String(m.name)));
}

void TZevEdu::MenuItemHelmertClick(QAction* item)
{
    UncheckCalMethods();
    const QString name = item->objectName();
    ChBHausbrandt->setEnabled(name != u"MenuItemOptimal" && name != u"MenuItemOnlyMove" && name != u"MenuItemOnlyMoveScale");
    ButtonCalType->setToolTip(item->text());
    item->setChecked(true);
    ShowCalMethodCaption();
}

void TZevEdu::ShowCalMethodCaption()
{
    for (const MethodItem& m : kMethodItems) {
        const QAction* item = Find<QAction>(QLatin1String(m.name));
        if (!item->isChecked())
            continue;
        // A tenth of the button's width in characters, the rest cut off.
        const int n = ButtonCalType->width() / 10;
        const QString caption = item->text();
        ButtonCalType->setText(caption.size() > n ? caption.left(std::max(0, n - 3)) + QStringLiteral("...") : caption);
        return;
    }
}

void TZevEdu::SelectCalMethod(TCalMethod method)
{
    SetSelectedCalMethod(method);
}

bool TZevEdu::OptimalMethodChecked()
{
    return Find<QAction>(QStringLiteral("MenuItemOptimal"))->isChecked();
}

bool TZevEdu::HausbrandtChecked()
{
    return ChBHausbrandt->isChecked();
}

void TZevEdu::SetHausbrandt(bool on)
{
    ChBHausbrandt->setChecked(on);
}

void TZevEdu::ShowCalibrationTable()
{
    PageControl1->setCurrentWidget(TabSheet2);
    if (auto* b = Find<QToolButton>(QStringLiteral("ToolButton1"))) {
        b->setChecked(true);
        b->setToolTip(QStringLiteral("Ukryj szczegóły"));
    }
    formcompact = false;
    // The compact layout's single border would keep the narrow size.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(frmWidth1, frmHeight1);
    UpdateUsrIntf();
}
