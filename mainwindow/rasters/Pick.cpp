// Picking a raster of the drawing and making it the calibration source.
#include "mainwindow/rasters/RasterInOut.h"

#include "cadexchange/CadRasters.h"
#include "cadexchange/CadRasterFormats.h"
#include "cadlink/CadLink.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/calpage/CalibrationPage.h"
#include "platform/ui/DialogService.h"

#include <QFileInfo>
#include <QWidget>

// With automation switched on, an element is picked and read by its handle; otherwise
// CadPickRaster supplies the data. Either way an empty path counts as no raster. Only the
// automation branch sets `handle`, so a raster from the other one is recorded without a handle.
bool TRasterInOut::PickDrawingRaster(QString& path, QString& name, double& y, double& x, double& dimy, double& dimx,
                                double& rotation, QString& handle)
{
    if (CadLink().settings.useaxauto) {
        // Lives to the end of the block, so it spans the pick, the kind query and the read by
        // handle.
        const CadLinkScope link;
        double X = 0, Y = 0;
        const QString picked = PickCadElement(
            TranslateMsg(QStringLiteral("msg74"), QStringLiteral("Wskaż raster, który chcesz skalibrować (kliknij ramkę):")), X, Y);
        // Stays -1 when nothing was picked, so an empty pick and an element of another kind get
        // the same message.
        int kind = -1;
        if (!picked.isEmpty())
            kind = GetElementKind(ElementFromId(picked));
        // The window comes forward before the message, which would otherwise open while the CAD is
        // in front.
        window_.activateWindow();
        host_.BringMainWindowFront();
        if (kind != 18) {
            ui::MessageDlg(TranslateMsg(QStringLiteral("msg75"),
                                        QStringLiteral("Nie wskazano żadnego rastra. Jeśli ramka rastra jest wyłączona, użyj "
                                                       "polecenia _IMAGEFRAME aby włączyć ramkę rastra.")),
                           ui::MsgDlgType::Information, ui::mbOK);
            return false;
        }
        double affinity = 0;
        if (CadReadRasterByHandle(Variant(picked), y, x, dimy, dimx, rotation, affinity, path, name) < 1)
            return false;
        handle = picked;
        return !path.isEmpty();
    }

    CadRasterPick picked;
    // Returns with the window still behind; the caller brings it forward when it gets false.
    if (CadPickRaster(picked) != crDone)
        return false;
    path = picked.FilePath;
    name = picked.Name;
    y = picked.y;
    x = picked.x;
    dimx = picked.dimx;
    dimy = picked.dimy;
    rotation = picked.Rotation;
    window_.activateWindow();
    host_.BringMainWindowFront();
    return !path.isEmpty();
}

// Checks the picked raster step by step, file present, format readable, rotation accepted, before
// any image is loaded. A raster already in the list is reused, and any other gets a new record.
void TRasterInOut::MenuLoadExistingRasterClick()
{
    host_.SendMainWindowBack();
    QString path, name, handle;
    double y = 0, x = 0, dimy = 0, dimx = 0, rotation = 0;
    if (!PickDrawingRaster(path, name, y, x, dimy, dimx, rotation, handle)) {
        host_.BringMainWindowFront();
        return;
    }
    if (!QFileInfo(path).isFile()) {
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg52"), QStringLiteral("Nie mogę zlokalizować pliku")) + u' ' + path,
                       ui::MsgDlgType::Warning, ui::mbOK);
        return;
    }
    if (!CanLoadImageFile(path)) {
        ui::MessageDlg(TranslateMsg(QStringLiteral("msg53"),
                                    QStringLiteral("Format wybranego pliku nie jest obsługiwany przez program Sheetsmith")),
                       ui::MsgDlgType::Warning, ui::mbOK);
        return;
    }
    // The affinity is given as 0 here and again to FillRasterRecord below.
    if (!TCalibrationPage::CheckZeroRotation(rotation, 0))
        return;
    // Reusing the listed record avoids a second one for the same file. It becomes the source only
    // if its image loads, so a failed load keeps the previous source.
    if (PRas listed = host_.GetRasterFromRasLstByFilePath(path)) {
        if (host_.LoadRasterForEditing(listed)) {
            host_.SetSrcRas(listed);
            host_.UpdateRasterListSrcInfo();
        }
        return;
    }
    // A null pointer makes FillRasterRecord create the record. Georeference reading is off because
    // the placement comes from the drawing, and the host receives the record only on success.
    PRas ras = nullptr;
    if (FillRasterRecord(x, y, dimy, dimx, rotation, 0, path, name, 0, false, false, ras, handle))
        host_.SetSrcRas(ras);
}
