// The one undo step of a raster: a copy of its file and placement taken before an edit, and putting it
// back. The step changes only once the edit wrote the raster's file, and goes only once its file is back.
#include "mainwindow/edit/RasterEditor.h"

#include "cadexchange/CadRasters.h"
#include "calibration/CalibrationState.h"
#include "cadexchange/CadReloadRaster.h"
#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/raster/UndoFile.h"
#include "platform/os/SafeSave.h"
#include "platform/ui/DialogService.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>

namespace {

// Gives the last extension with its dot: ".tif" for plan.tif and an empty string for a name
// without one, so the result can be appended as it is.
QString Suffix(const QString& path)
{
    const QString s = QFileInfo(path).suffix();
    return s.isEmpty() ? QString() : u'.' + s;
}

void ShowUndoFailed(const TRas& ras)
{
    ui::MessageDlg(FilledMessage(TranslateMsg(QStringLiteral("msg89"),
                                QStringLiteral("Nie udało się zastosować edycji dla %s z powodu nieznanego błędu.")), {ras.FilePath}),
                   ui::MsgDlgType::Information, ui::mbOK);
}

} // namespace

// Copies the raster's file and notes its placement and file options; the raster itself is not
// changed. If the copy fails, the user is told and the returned file name is empty, but the edit
// can go on. The caller must hand the result to TakeUndoCopy or DropUndoCopy, or the temporary
// file stays behind.
TRasterEditor::TUndoCopy TRasterEditor::EditUndoSave(TRas& ras)
{
    TUndoCopy copy;
    // The extension is kept because EditUndo takes the restored file's extension from the undo
    // file.
    copy.file = UniqueTempFileName() + Suffix(ras.FilePath);
    copy.x = ras.x, copy.y = ras.y, copy.dimx = ras.dimx, copy.dimy = ras.dimy, copy.Rotation = ras.Rotation;
    copy.fileinfo = ras.fileinfo;
    if (!CopyFileTo(ras.FilePath, copy.file)) {
        // The first character of the path is the drive letter on Windows: "c:/temp/a.tif" gives
        // "C".
        const QString drive = copy.file.left(1).toUpper();
        QFile::remove(copy.file);
        copy.file.clear();
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg64"), QStringLiteral("Brak miejsca na dysku")) + u' ' + drive,
                       ui::MsgDlgType::Error, ui::mbOK);
    }
    return copy;
}

void TRasterEditor::TakeUndoCopy(TRas& ras, TUndoCopy& copy)
{
    // Without a new copy the earlier step would skip this edit: the raster then has none.
    DeleteUndoCopy(ras);
    ras.uFile = copy.file;
    ras.ux = copy.x, ras.uy = copy.y, ras.udimx = copy.dimx, ras.udimy = copy.dimy, ras.uRotation = copy.Rotation;
    ras.ufileinfo = copy.fileinfo;
    // The raster now owns the file. Clearing the name keeps a later DropUndoCopy from deleting it.
    copy.file.clear();
}

// Deletes a copy that was not taken over. An empty name is skipped and the name is cleared
// afterwards, so a second call does nothing.
void TRasterEditor::DropUndoCopy(TUndoCopy& copy)
{
    if (!copy.file.isEmpty())
        QFile::remove(copy.file);
    copy.file.clear();
}

// Restores the file in one of two ways: an unchanged placement lets the file be swapped under the
// raster, a changed one needs the raster detached, its record rewritten and the raster attached
// again. Failures in either way return early and keep the undo file, so the undo can be tried
// again.
void TRasterEditor::EditUndo(PRas& Ras)
{
    if (!Ras || Ras->uFile.isEmpty())
        return;
    TRas& ras = *Ras;
    // With the undo file gone there is nothing to restore: the step is forgotten and the raster
    // stays as it is.
    if (!QFileInfo::exists(ras.uFile)) {
        ras.uFile.clear();
        host_.UpdateRasterEditButtons();
        return;
    }
    const bool wasLoaded = ras.Image0 && !ras.Image0->IsNull();
    // Exact comparison works because the stored values are plain copies. An inversion leaves them
    // equal; a crop that makes the raster smaller does not.
    const bool samePlacement = ras.x == ras.ux && ras.y == ras.uy && ras.dimx == ras.udimx && ras.dimy == ras.udimy;
    if (samePlacement) {
        // A copy of the undo file beside the raster takes its place; the undo file stays until then.
        const QString copy = os::CreateSiblingTempFile(ras.FilePath, Suffix(ras.uFile));
        if (copy.isEmpty() || !CopyFileTo(ras.uFile, copy)) {
            QFile::remove(copy);
            ShowUndoFailed(ras);
            return;
        }
        // Anything but Written counts as failure, and the undo file is then left in place.
        if (CadReloadRaster(Ras, copy, false, false, CalState().AutoSaveGeoRef) != reload::Written) {
            ShowUndoFailed(ras);
            return;
        }
        ras.fileinfo = ras.ufileinfo;
        DeleteUndoCopy(ras);
    } else {
        CadDetachRaster(Ras);
        const int r = host_.EnsureRasterWritable(ras);
        // The restored file takes the current name with the undo file's extension: a raster now at
        // plan.png whose undo file ends in .tif comes back as plan.tif.
        const QString target = PathNoExt(ras.FilePath) + Suffix(ras.uFile);
        if (r == 0 || !CopyFileTo(ras.uFile, target)) {
            // With r at 0 the replacement was refused, so no error is shown; a failed copy is
            // reported. Both attach the raster again with its record unchanged.
            if (r != 0)
                ShowUndoFailed(ras);
            CadAttachRaster(Ras, {.writeWorldFile = CalState().AutoSaveGeoRef});
            return;
        }
        ras.FilePath = target;
        ras.x = ras.ux, ras.y = ras.uy, ras.dimx = ras.udimx, ras.dimy = ras.udimy, ras.Rotation = ras.uRotation;
        ras.fileinfo = ras.ufileinfo;
        // The undo file may go now: its content is at target and the record has taken the
        // u-values.
        DeleteUndoCopy(ras);
        auto bitmap = std::make_unique<Bitmap>();
        if (LoadBitmapFile(*bitmap, ras.FilePath) == 0) {
            // The size comes from the restored file and must be set before the attach. If loading
            // fails, the former size and bitmap stay.
            ras.Width = bitmap->Width();
            ras.Height = bitmap->Height();
            ras.Image0 = std::move(bitmap);
        }
        CadAttachRaster(Ras, {.writeWorldFile = CalState().AutoSaveGeoRef});
        if (r != 2)
            CadRedrawRaster(Ras, true);
    }
    // Brings memory back to its state before the undo: a raster that was loaded gets the restored
    // pixels, one that was not is unloaded, along with the bitmap read above.
    if (wasLoaded) {
        auto bitmap = std::make_unique<Bitmap>();
        if (LoadBitmapFile(*bitmap, ras.FilePath) == 0)
            ras.Image0 = std::move(bitmap);
    } else {
        host_.UnloadRasterResources(&ras);
    }
    SetLVItem(ras);
    host_.UpdateRasterEditButtons();
}

void TRasterEditor::ToolButtonUndoClick()
{
    // A single undo step is taken back at once; with more, a menu offers the last edit or all of
    // them, its texts filled in just before it opens.
    if (RasUndoCount == 1) {
        // EditUndo takes the pointer by reference, so it gets a local one and LastEditedRas cannot
        // be changed through it. A null pointer is ignored there.
        PRas last = LastEditedRas;
        EditUndo(last);
        host_.UpdateRasterEditButtons();
        return;
    }
    if (RasUndoCount < 1)
        return;
    Find<QAction>("MenuItemUndoLastEdited")
        ->setText(FilledMessage(TranslateMsg(QStringLiteral("msg105"), QStringLiteral("Cofnij ostatnią edycję (%s)")),
                                {LastEditedRas ? QFileInfo(LastEditedRas->FilePath).fileName() : QString()}));
    Find<QAction>("MenuItemUndoAll")
        ->setText(FilledMessage(TranslateMsg(QStringLiteral("msg106"), QStringLiteral("Cofnij edycyję na wszystkich rastrach (%s)")),
                                {QString::number(RasUndoCount)}));
    host_.PopupBelow("PopupMenuUndo", "ToolButtonUndo");
}

void TRasterEditor::UndoSelectedRasters(bool lastOnly)
{
    if (lastOnly) {
        PRas last = LastEditedRas;
        EditUndo(last);
        return;
    }
    // Selected rasters without an undo step need no check here, since EditUndo returns at once for
    // them.
    for (PRas ras : host_.SelectedRasters()) {
        PRas each = ras;
        EditUndo(each);
    }
}
