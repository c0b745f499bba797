// What the batch runner needs of the main window: the CAD in use, the rasters, a new source record,
// the calibration page's layout, closing and the failure box.
#pragma once

#include "calibration/RasterRecord.h"

#include <QString>

class TBatchWindow {
public:
    virtual ~TBatchWindow() = default;

    virtual int CadTypeValue() const = 0;
    virtual bool MainWindowVisible() const = 0;
    virtual PRas SourceRaster() const = 0;
    virtual PRas DestinationRaster() const = 0;
    // Fills (or, when ras is null, creates) a record of a raster file; false leaves ras as it was.
    virtual bool FillRasterRecord(double x, double y, double width, double height, double rotation, double affinity,
                                  const QString& path, const QString& savedPath, double pixelSize, bool useGeoref,
                                  bool squarePixels, PRas& ras) = 0;
    virtual void SetSrcRas(PRas ras) = 0;
    // Detailed layout on the calibration page.
    virtual void ShowCalibrationTable() = 0;
    virtual void CloseMainWindow() = 0;
    // A failed line or command, shown to the person (or logged and written where nobody looks).
    virtual void ReportCommandError(const QString& text) = 0;
};
