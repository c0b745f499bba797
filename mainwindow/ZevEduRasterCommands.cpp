// Members of TZevEdu: what the raster jobs ask of the raster list.
// Bitmaps on demand, the selection and the commands that follow it, the check before an edit replaces
// a raster file, and handing the screen to the CAD while the user picks there.
#include "mainwindow/ZevEdu.h"

#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VtDialogs.h"
#include "core/widgets/VtLang.h"
#include "core/VtWindowsTools.h"
#include "mainwindow/raster/RasterImage.h"
#include "platform/ui/DialogService.h"

#include <QFileInfo>
#include <QTreeWidget>
#include <QWindow>

bool TZevEdu::LoadRasterForEditing(PRas ras)
{
    if (!ras)
        return false;
    if (LoadRasterImage(*ras))
        return true;
    BringMainWindowFront();
    ui::MessageDlg(TranslateMsg(QStringLiteral("msg47"),
                                QStringLiteral("Zły format lub za mało pamięci. Wczytanie rastra nie powiodło się")),
                   ui::MsgDlgType::Warning, ui::mbOK);
    return false;
}

void TZevEdu::UnloadRasterResources(PRas ras)
{
    if (ras)
        ras->Image0.reset();
}

void TZevEdu::UnloadAllRasterResources()
{
    for (qsizetype i = rasLst_.size() - 1; i >= 0; --i)
        if (rasLst_[i] != source_ && rasLst_[i] != destination_)
            UnloadRasterResources(rasLst_[i]);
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
            const QString text = FilledMessage(TranslateMsg(QStringLiteral("msg41"),
                                              QStringLiteral("Nie mogę zastąpić rastra %s.#13Czy chcesz zapisać zmieniony "
                                                             "raster do innego pliku?")), {ras.FilePath});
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
