// Filling a raster record from its file.
#include "mainwindow/rasters/RasterInOut.h"

#include "calibration/CalibrationState.h"
#include "calibration/GeoFile.h"
#include "calibration/GeoTiff.h"
#include "calibration/WorldFile.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/calpage/CalibrationPage.h"
#include "mainwindow/raster/UndoFile.h"
#include "mainwindow/rasters/placement/RasterPlacement.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/DialogService.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Both ways a load can fail, an error code from LoadImageFile and a thrown exception, end in this
// one message.
void WarnLoadFailed()
{
    ui::MessageDlg(TranslateMsg(QStringLiteral("msg47"),
                                QStringLiteral("Zły format lub za mało pamięci. Wczytanie rastra nie powiodło się.")),
                   ui::MsgDlgType::Warning, ui::mbOK);
}

} // namespace

// Works in two stages. The bitmap, sizes and placement go into `filled`, and only when nothing has
// failed is `ras` touched: a null `ras` receives the new record itself, while an existing one is
// updated in place, so pointers to it held elsewhere stay valid.
bool TRasterInOut::FillRasterRecord(double x, double y, double width, double height, double rotation, double affinity,
                               const QString& path, const QString& savedPath, double pixelSize, bool useGeoref,
                               bool squarePixels, PRas& ras, const QString& cadHandle)
{
    // Everything is read into a new record first, so a failure leaves the caller's record as it was.
    auto filled = std::make_unique<TRas>();
    try {
        auto bitmap = std::make_unique<Bitmap>();
        // The move leaves PendingScan null, so one scan fills one record and the next call reads
        // its file again.
        if (PendingScan) { // a scan just saved there: its bitmap, not the file read back
            bitmap = std::move(PendingScan);
            filled->fileinfo = PendingScanInfo;
        } else if (LoadImageFile(*bitmap, path, filled->fileinfo) != 0) {
            WarnLoadFailed();
            return false;
        }
        TIMG_FILE_INFO& info = filled->fileinfo;
        if (info.Compression == -1)
            info.Compression = 0;
        if (info.JPEGQuality == -1)
            info.JPEGQuality = 0;
        // The size has to be read before the bitmap is moved into the record, as `bitmap` is null
        // afterwards.
        filled->Width = bitmap->Width();
        filled->Height = bitmap->Height();
        filled->Image0 = std::move(bitmap);
        // A new raster: the next calibration proposes no output file of an earlier one.
        CalState().LastOutputPath.clear();
        // Needs the pixel size and the Xdpi of the image just loaded, so it cannot run before
        // them.
        const TRasterExtents e =
            RasterExtents(width, height, pixelSize, squarePixels, filled->Width, filled->Height, info.Xdpi);
        filled->FilePath = path;
        filled->x = x;
        filled->y = y;
        filled->dimx = e.dimx;
        filled->dimy = e.dimy;
        filled->Rotation = rotation;
        filled->Afinity = affinity;
        if (useGeoref) {
            // The readers get nothing but the record, so its path must be set by now. They are
            // tried in turn: a positive result from the world file skips the other two.
            if (ReadWorldFile(*filled) <= 0 && ReadGeoFile(*filled) <= 0)
                ReadGeoTiffCorners(*filled);
            // Checked after the readers, since the rotation may have come from them. Refusal drops
            // `filled` and leaves the caller's record alone.
            if (!TCalibrationPage::CheckZeroRotation(filled->Rotation, filled->Afinity))
                return false;
        }
        TCalibrationPage::ForgetTempReport();
    } catch (const std::exception&) {
        WarnLoadFailed();
        return false;
    }

    const bool created = !ras;
    if (created) {
        // Ownership passes to the caller through the plain pointer.
        ras = filled.release();
        ras->SavedFilePath = path;
    } else {
        // Done while the record still has its old paths and image, before they are replaced below.
        DeleteUndoCopy(*ras);
        const QString saved = ras->SavedFilePath.isEmpty() ? path : savedPath;
        ras->Image0 = std::move(filled->Image0);
        ras->fileinfo = filled->fileinfo;
        ras->FilePath = path;
        ras->SavedFilePath = saved;
        CopyGeoref(*filled, *ras);
    }
    // Reset for existing records too: without a cadHandle argument, an earlier handle is replaced
    // by an empty one.
    ras->transparent = false;
    ras->id = -1;
    ras->enabled = true;
    ras->color = 0;
    ras->AcHandle = cadHandle;
    return true;
}
