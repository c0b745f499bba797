// Members of TZevEdu: the batch language's host.
// What the batch language needs of the main window that concerns rasters and the calibration run.
#include "mainwindow/ZevEdu.h"

#include "cadexchange/CadRasters.h"
#include "calibration/run/CalibrationRun.h"
#include "calibration/WorldFile.h"
#include "cadlink/CadLinkState.h"
#include "core/vtDebug.h"


// Answers raster and calibration requests from the batch language using the window's current
// source and destination. Calls that need a raster return false when it is not set. Calibrate
// differs: an empty string means success, any other text is the failure message.
bool TZevEdu::SourceImageGeometry(int& imageHeight, WorldToPixelFn& worldToPixel) const
{
    if (!source_)
        return false;
    imageHeight = source_->Height;
    // The function keeps the source pointer of this moment, so it must not be called after that
    // raster is released.
    worldToPixel = [ras = source_](double north, double east, int& column, int& row) {
        return WorldToPixel(*ras, north, east, column, row);
    };
    return true;
}

bool TZevEdu::LoadSourceRaster(const QString& path, double x, double y, double dimx, double dimy, bool onePixelUnit)
{
    PRas ras = nullptr;
    if (!FillRasterRecord(x, y, dimy, dimx, 0, 0, path, path, 0, false, true, ras))
        return false;
    SetSrcRas(ras);
    if (onePixelUnit) {
        // Height goes to dimx and width to dimy: a raster 300 wide and 200 high gets dimx 200 and
        // dimy 300.
        ras->dimx = ras->Height;
        ras->dimy = ras->Width;
    }
    return true;
}

bool TZevEdu::PutCpRow(double rasterNorth, double rasterEast, double designNorth, double designEast)
{
    if (!source_)
        return false;
    double column = 0, row = 0;
    WorldToPixel(*source_, rasterNorth, rasterEast, column, row);
    PutCpRowPixels(column, row, designNorth, designEast);
    return true;
}

QString TZevEdu::Calibrate(int mode)
{
    const TCalRunResult result = CalibrateRaster(mode, 0);
    return result.Succeeded() ? QString() : result.Message;
}

bool TZevEdu::AttachRaster(bool destination)
{
    PRas ras = destination ? destination_ : source_;
    if (!ras)
        return false;
    const int result = CadAttachRaster(ras);
    if (result != crDone)
        DebugLog(QStringLiteral("The raster %1 was not attached (%2)").arg(ras->FilePath).arg(result));
    return result == crDone;
}

bool TZevEdu::SaveWorldFile(bool destination)
{
    PRas ras = destination ? destination_ : source_;
    if (!ras)
        return false;
    // The leading :: reaches the free function instead of this member; a non-zero result means the
    // file was written.
    if (::SaveWorldFile(*ras) != 0)
        return true;
    DebugLog(QStringLiteral("The world file of %1 was not written").arg(ras->FilePath));
    return false;
}
