// Members of TZevEdu: the raster list's commands.
// Commands of the raster list: bitmaps on demand, selection, zoom, the undo state, the check before
// an edit replaces a raster file, and handing the screen to the CAD while the user picks there.
#include "mainwindow/ZevEdu.h"

#include "cadlink/CadLink.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VtDialogs.h"
#include "core/CadObjDefs.h"
#include "core/VtGeometry.h"
#include "core/widgets/VtLang.h"
#include "core/VtWindowsTools.h"
#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <array>

bool TZevEdu::LoadRasterForEditing(TRas& ras)
{
    if (ras.Image0 && !ras.Image0->IsNull())
        return true;
    auto bitmap = std::make_unique<Bitmap>();
    if (LoadImageFile(*bitmap, ras.FilePath, ras.fileinfo) != 0) {
        BringMainWindowFront();
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg47"),
                                    QStringLiteral("Zły format lub za mało pamięci. Wczytanie rastra nie powiodło się")),
                       ui::MsgDlgType::Warning, ui::mbOK);
        ras.Image0.reset();
        return false;
    }
    ras.Width = bitmap->Width();
    ras.Height = bitmap->Height();
    ras.Image0 = std::move(bitmap);
    return true;
}

void TZevEdu::UnloadRasterResources(TRas& ras)
{
    ras.Image0.reset();
}

void TZevEdu::UnloadAllRasterResources()
{
    for (qsizetype i = rasLst_.size() - 1; i >= 0; --i)
        if (rasLst_[i] != source_ && rasLst_[i] != destination_)
            UnloadRasterResources(*rasLst_[i]);
}

QList<PRas> TZevEdu::SelectedRasters() const
{
    QList<PRas> selected;
    if (ListViewRas->topLevelItemCount() != rasLst_.size())
        return selected;
    for (int i = 0; i < rasLst_.size(); ++i) {
        const QTreeWidgetItem* item = ListViewRas->topLevelItem(i);
        if (item->isSelected() && item->text(1) == rasLst_[i]->FilePath)
            selected.append(rasLst_[i]);
    }
    return selected;
}

void TZevEdu::UpdateRasterEditButtons()
{
    const int items = ListViewRas->topLevelItemCount();
    const int selected = int(ListViewRas->selectedItems().size());
    SetCommandsEnabled({"ToolButton4", "ToolButtonSetSrcRaster", "ToolButtonCrop", "ToolButtonInfo", "MenuItemRasterPreview",
                        "MenuItemCopyPathToClipboard"},
                       selected == 1);
    SetCommandsEnabled({"ToolButtonDelete", "ToolButtonZoomSelected", "ToolButtonInversion", "ToolButtonRemoveBorder",
                        "ToolButtonFlood", "ToolButtonConvert", "MenuItemOpenSelectedFileLocations",
                        "MenuItemOpenSelectedFileLocationsWithGeoRef", "MenuItemDeleteSelectedFilesWithGeoRef",
                        "MenuItemSaveGeoreference", "MenuItemResampleRotated", "MenuItemMergeRasters",
                        "MenuItemSetRasterColorToActiveCadColor", "MenuItemSetVisibility", "MenuItemSetTransparency",
                        "ToolButtonDespeckle", "ToolButtonExternalEdit"},
                       selected > 0);
    SetCommandsEnabled({"ToolButtonSelectByClick", "ToolButtonSelectByRect", "MenuItemSelectAll"},
                       items > 0 && selected < items);

    editor_->UpdateUndoState();
}

void TZevEdu::SelectAllRasters()
{
    ListViewRas->selectAll();
}

void TZevEdu::InvertRasterSelection()
{
    for (int i = 0; i < ListViewRas->topLevelItemCount(); ++i)
        ListViewRas->topLevelItem(i)->setSelected(!ListViewRas->topLevelItem(i)->isSelected());
}

void TZevEdu::SelectRastersByClick()
{
    SendMainWindowBack();
    double X = 0, Y = 0, Z = 0;
    while (GetCadPoint(TranslateMsg(QStringLiteral("msg104"), QStringLiteral("Wskaż raster (rastry):")), X, Y, Z) > 0) {
        for (int i = 0; i < rasLst_.size() && i < ListViewRas->topLevelItemCount(); ++i) {
            std::array<double, 4> xs{}, ys{};
            RasterCorners(*rasLst_[i], xs, ys);
            if (PointInPolygon(xs, ys, 3, X, Y))
                ListViewRas->topLevelItem(i)->setSelected(true);
        }
    }
    BringMainWindowFront();
    ListViewRas->setFocus();
}

void TZevEdu::SelectRastersByRect()
{
    SendMainWindowBack();
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    if (GetCadRect(TranslateMsg(QStringLiteral("msg44"), QStringLiteral("Wskaż prostokąt:")), X1, Y1, X2, Y2) > 0) {
        const TRect2D rect = MakeRect2D(X1, Y1, X2, Y2);
        for (int i = 0; i < rasLst_.size() && i < ListViewRas->topLevelItemCount(); ++i) {
            std::array<double, 4> xs{}, ys{};
            RasterCorners(*rasLst_[i], xs, ys);
            bool inside = true;
            for (int k = 0; k < 4; ++k)
                inside = inside && Rect2DContains(rect, MakePoint2D(xs[k], ys[k]));
            if (inside)
                ListViewRas->topLevelItem(i)->setSelected(true);
        }
    }
    BringMainWindowFront();
    ListViewRas->setFocus();
}

void TZevEdu::ZoomToSelectedRasters()
{
    const QList<PRas> selected = SelectedRasters();
    if (selected.isEmpty())
        return;
    double minX = 1e20, minY = 1e20, maxX = -1e20, maxY = -1e20;
    for (PRas r : selected) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        RasterBounds(*r, x0, y0, x1, y1);
        minX = std::min(minX, x0);
        minY = std::min(minY, y0);
        maxX = std::max(maxX, x1);
        maxY = std::max(maxY, y1);
    }
    ZoomCadWindow(minX, minY, maxX, maxY);
}

namespace {

// A new file name typed by the user: not empty and without a folder part.
bool IsPlainFileName(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u"..";
}

} // namespace

int TZevEdu::EnsureRasterWritable(TRas& ras)
{
    for (;;) {
        if (options.EditReplaceOriginalFile) {
            // The edit writes through a temporary file and renames it over the original, so the
            // original stays until the new file is complete: it needs only a writable folder.
            const QFileInfo file(ras.FilePath);
            if (QFileInfo(file.absolutePath()).isWritable() && (!file.exists() || !IsFileLocked(ras.FilePath)))
                return 1;
            const QString text = TranslateMsg(QStringLiteral("msg41"),
                                              QStringLiteral("Nie mogę zastąpić rastra %s.#13Czy chcesz zapisać zmieniony "
                                                             "raster do innego pliku?"))
                                     .replace(QStringLiteral("%s"), ras.FilePath);
            if (ui::MessageDlg(text, ui::MsgDlgType::Warning, ui::mbYes | ui::mbCancel) != ui::mrYes)
                return 0;
        }
        QString name = FileNameNoExt(ras.FilePath) + u'_';
        do {
            if (!InputQueryDialog(TranslateMsg(QStringLiteral("msg93"), QStringLiteral("Zapisuję raster")),
                                  TranslateMsg(QStringLiteral("msg94"), QStringLiteral("Wpisz nową nazwę:")), name))
                return 0;
        } while (!IsPlainFileName(name));
        const QFileInfo old(ras.FilePath);
        const QString suffix = old.suffix().isEmpty() ? QString() : u'.' + old.suffix();
        ras.FilePath = old.absolutePath() + u'/' + name + suffix;
        if (!QFileInfo::exists(ras.FilePath))
            return 2;
        // A file of that name exists: the same check again for it.
    }
}

void TZevEdu::SendMainWindowBack()
{
    if (QWindow* w = windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, false);
    lower();
}

void TZevEdu::BringMainWindowFront()
{
    raise();
    if (QWindow* w = windowHandle())
        w->setFlag(Qt::WindowStaysOnTopHint, true);
    activateWindow();
}
