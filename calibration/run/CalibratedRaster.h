// The second half of a calibration in mode 1: from the fit to the calibrated raster.
#pragma once

#include "calibration/CalMethodChoice.h"
#include "calibration/run/CalibrationRun.h"

#include <QString>

struct TCalibratedRasterRequest {
    QString ShownText;    // method line, parameters, RMS errors and warning, lines ended by CR LF
    double Rotation = 0;  // the run's argument: the new raster's rotation in batch mode (radians)
    double PixelSize = 0; // the new raster's pixel size in project units
    TCornerImages Corners;
};

// Confirms the calibration, builds, resamples and saves the new raster, or moves the source raster
// for a plain Helmert fit; the fit is in the calibration state.
TCalRunResult MakeCalibratedRaster(const TCalibratedRasterRequest& request);
