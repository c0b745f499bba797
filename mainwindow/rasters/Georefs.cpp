// Georeferences written beside rasters (world file, DXF, GeoTIFF, TAF), the export of a raster into
// another file with its world file, and the DXF file that places a raster.
#include "mainwindow/rasters/RasterInOut.h"

#include "cadexchange/RasterDxf.h"
#include "calibration/CalibrationHost.h"
#include "calibration/CalibrationState.h"
#include "calibration/GeoTiff.h"
#include "calibration/TafFile.h"
#include "calibration/WorldFile.h"
#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/vtDebug.h"
#include "core/widgets/VTimgcvtDialogs.h"
#include "core/widgets/VtLang.h"
#include "platform/os/LogCaught.h"
#include "platform/ui/DialogService.h"

#include <QFileInfo>

namespace {

void Warn(const QString& key, const QString& text)
{
    ui::MessageDlg(TranslateMsg(key, text), ui::MsgDlgType::Warning, ui::mbOK);
}

void WarnGeorefNotWritten()
{
    Warn(QStringLiteral("msg31"), QStringLiteral("Nie mogę nadpisać georeferencji"));
}

} // namespace

// Writes georeferences for the rasters that ProcessRasters hands to the callback. Mode 1 is the
// world file, 2 the DXF, 3 the GeoTIFF and 4 the TAF file; 0 asks for all four. A higher mode
// writes nothing and reports each raster it is given as failed.
void TRasterInOut::SaveGeorefs(uint8_t mode)
{
    QString failed;
    host_.ProcessRasters(
        [this, mode](PRas& ras, bool&, QString& names, void*) {
            bool ok = true;
            // Every writer the mode asks for runs; one that raises counts as failed.
            const auto write = [&ok](const std::function<bool()>& writer) {
                try {
                    // The writer stands before ok on purpose: with the operands swapped, the first
                    // failure would short-circuit the later writers of mode 0.
                    ok = writer() && ok;
                } catch (...) {
                    LogCaught("TRasterInOut::SaveGeorefs");
                    ok = false;
                }
            };
            if (mode == 0 || mode == 1)
                write([&] { return ::SaveWorldFile(*ras) != 0; });
            // Without the file dialog ExportDXF refuses to replace an existing file. In mode 0 a
            // raster that already has its .dxf is therefore listed as failed, although its other
            // georeferences may have been written.
            if (mode == 0 || mode == 2)
                write([&] { return ExportDXF(ras, false); });
            if (mode == 0 || mode == 3)
                write([&] { return SaveGeoTiff(*ras, CalibrationHost()) != 0; });
            if (mode == 0 || mode == 4)
                write([&] { return SaveTafFile(*ras) != 0; });
            if (mode > 4)
                ok = false;
            // One name per raster, however many of its writers failed: "a.tif" and then "b.tif"
            // become "a.tif\rb.tif". They are shown in a single message after the run.
            if (!ok)
                names += (names.isEmpty() ? QString() : QStringLiteral("\r")) + QFileInfo(ras->FilePath).fileName();
        },
        true, failed, nullptr);
    if (!failed.isEmpty())
        ui::MessageDlg(FilledMessage(TranslateMsg(QStringLiteral("msg76"),
                                    QStringLiteral("Nie udało się zapisać georeferencji dla następujących rastrów:#13%s")), {failed}),
                       ui::MsgDlgType::Warning, ui::mbOK);
}

// Writes the world file alone; a null record is ignored without a message.
void TRasterInOut::SaveGeorefOf(PRas Ras)
{
    if (Ras && ::SaveWorldFile(*Ras) == 0)
        WarnGeorefNotWritten();
}

// Saves the raster's pixels under another name and then writes a world file for the new file. Ras
// keeps its own path and file options throughout; the one thing that may change in it is Image0,
// which is loaded when missing.
void TRasterInOut::ExportRasterFile(PRas Ras)
{
    if (!Ras)
        return;
    if (IsBitmapMissing(Ras->Image0.get())) {
        if (!QFileInfo(Ras->FilePath).isFile()) {
            ui::MessageDlg(TranslateMsg(QStringLiteral("msg52"), QStringLiteral("Nie mogę zlokalizować pliku")) + u' ' +
                               Ras->FilePath,
                           ui::MsgDlgType::Warning, ui::mbOK);
            return;
        }
        Ras->Image0.reset();
        if (!host_.LoadRasterForEditing(Ras)) // shows "msg47"
            return;
    }
    // Image0 is dereferenced from here on, so it is tested once more even after a load that
    // reported success.
    if (IsBitmapMissing(Ras->Image0.get()))
        return;
    // The dialog works on a copy of the file options: the record keeps describing its own file.
    TIMG_FILE_INFO info = Ras->fileinfo;
    if (CalState().UseDefaultImageSetup)
        SetDefaultImageInfo(*Ras->Image0, info);
    // The path without its extension is the proposal; the dialog replaces it with the chosen path,
    // and an empty one counts as cancelled.
    QString target = PathNoExt(Ras->FilePath);
    if (!SaveImageAsDialog(Ras->Image0.get(), target, false, info) || target.isEmpty())
        return;
    if (SaveImageFile(*Ras->Image0, target, info) != 0) {
        Warn(QStringLiteral("msg23"), QStringLiteral("Nie mogę nadpisać rastra, spróbuj podać inną nazwę pliku."));
        return;
    }
    // A temporary record joins the georeference of Ras to the new path, so the world file belongs
    // to the exported file and not to the source. It is reached only after the image was saved,
    // which avoids a world file without its raster.
    TRas written;
    CopyGeoref(*Ras, written);
    written.FilePath = target;
    written.Width = Ras->Width;
    written.Height = Ras->Height;
    if (::SaveWorldFile(written) == 0)
        WarnGeorefNotWritten();
}

// Returns false for a null record, a cancelled dialog or a failed write, and also when the file
// exists and no path is asked for. A failed write is always logged, but shown only to a user who
// chose the path; SaveGeorefs makes its own report.
bool TRasterInOut::ExportDXF(PRas Ras, bool AskForFilePath)
{
    if (!Ras)
        return false;
    QString target;
    if (AskForFilePath) {
        ui::DialogRequest request;
        request.filter = QStringLiteral("DXF (*.dxf)|*.dxf");
        request.defaultExt = QStringLiteral("dxf");
        request.caption = TranslateMsg(QStringLiteral("Eksport DXF..."), QStringLiteral("Eksport DXF..."));
        request.value = PathNoExt(Ras->FilePath);
        target = ui::SaveFileDialog(request);
        if (target.isEmpty())
            return false;
    } else {
        // "C:/maps/a.tif" gives "C:/maps/a.dxf".
        target = PathNoExt(Ras->FilePath) + QStringLiteral(".dxf");
        if (QFileInfo::exists(target))
            return false;
    }
    QString error;
    // The order is y before x and dimy before dimx, the reverse of the usual one. Swapping them
    // would still compile and would misplace the raster.
    if (!ExportRasterDxf(target, Ras->FilePath, Ras->y, Ras->x, Ras->dimy, Ras->dimx, Ras->Rotation, Ras->Width,
                         Ras->Height, true, &error)) {
        DebugLog(QStringLiteral("The DXF file %1 was not written: %2").arg(target, error));
        if (AskForFilePath)
            WarnGeorefNotWritten();
        return false;
    }
    return true;
}
