// Merging the selected rasters into one new north-up raster that covers them all: white is
// transparent, later rasters paint over earlier ones, the sources and their files stay as they were.
#include "mainwindow/edit/RasterEditor.h"

#include "cadexchange/CadRasters.h"
#include "calibration/CalibrationState.h"
#include "core/VTimgcvt.h"
#include "core/vtDebug.h"
#include "core/widgets/VTimgcvtDialogs.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/raster/RasterMerge.h"
#include "platform/ui/DialogService.h"

#include <QTreeWidget>

namespace {

void MergeError(const char* key, const char* text)
{
    ui::MessageDlg(TranslateMsg(QString::fromLatin1(key), QString::fromUtf8(text)), ui::MsgDlgType::Error, ui::mbOK);
}

} // namespace

void TRasterEditor::MergeRasters()
{
    if (RasterListView()->selectedItems().size() < 2) {
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg77"),
                                    QStringLiteral("Zaznacz na liście 2 lub więcej rastrów i spróbuj ponownie.")),
                       ui::MsgDlgType::Information, ui::mbOK);
        return;
    }
    if (host_.RasLst().isEmpty()) {
        RasterListView()->clear();
        return;
    }
    if (RasterListView()->topLevelItemCount() != host_.RasLst().size()) {
        host_.UpdateRasterList();
        return;
    }
    // Loaded from the last list item to the first; drawn from the first to the last.
    QList<const TRas*> rasters;
    for (int i = RasterListView()->topLevelItemCount() - 1; i >= 0; --i) {
        const QTreeWidgetItem* item = RasterListView()->topLevelItem(i);
        PRas ras = host_.RasLst()[i];
        if (!item->isSelected() || ras->FilePath != item->text(1))
            continue;
        if (!host_.LoadRasterForEditing(ras))
            return;
        rasters.prepend(ras);
    }
    if (rasters.size() < 2)
        return;

    auto merged = std::make_unique<TRas>();
    const TMergeResult result = MergeRasterRecords(rasters, *merged);
    if (result == TMergeResult::NoMemory) {
        DebugLog(QStringLiteral("Merge: no bitmap of %1 x %2 pixels").arg(merged->Width).arg(merged->Height));
        MergeError("msg79", "Wystąpił błąd podczas tworzenia nowego rastra.#13Prawdopodobnie zabrakło pamięci ze względu "
                            "na duże wymiary rastra.");
        return;
    }
    if (result != TMergeResult::Done) {
        MergeError("msg80", "Wystąpił błąd podczas łączenia rastrów.");
        return;
    }
    if (CalState().UseDefaultImageSetup)
        SetDefaultImageInfo(*merged->Image0, merged->fileinfo);
    QString path;
    if (SaveBitmapAsDialog(*merged->Image0, path, merged->fileinfo) && !path.isEmpty()) {
        merged->FilePath = path;
        merged->SavedFilePath = path;
        CadAttachRaster(merged.get(), {.writeWorldFile = CalState().AutoSaveGeoRef});
        host_.UpdateRasterList();
    }
}

bool TRasterEditor::SaveBitmapAsDialog(const Bitmap& bitmap, QString& path, TIMG_FILE_INFO& info)
{
    for (;;) {
        TIMG_FILE_INFO chosen = info;
        QString name = path;
        if (!SaveImageAsDialog(&bitmap, name, false, chosen) || name.isEmpty())
            return false;
        const int result = SaveImageFile(bitmap, name, chosen);
        if (result == 0) {
            path = name;
            info = chosen;
            return true;
        }
        DebugLog(QStringLiteral("Saving %1: result %2").arg(name).arg(result));
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg23"), QStringLiteral("Nie mogę nadpisać rastra, spróbuj podać inną nazwę pliku.")),
                       ui::MsgDlgType::Warning, ui::mbOK);
        path = name;
    }
}
