// The calibration state: the one record through which the calibration, the main window and the CAD
// raster operations share the rasters, paths, options and the results of the last fit.
#pragma once

#include "calibration/KalProgress.h"
#include "calibration/RasterRecord.h"
#include "calibration/VtTransformations.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

class TCalThread;
class TCalProgress;
class TCalSetupFrm;

struct TCalibrationState {
    // Rasters
    PRas SourceRaster = nullptr;
    PRas DestinationRaster = nullptr;
    PRas WorkRaster = nullptr; // the new raster while a run builds it

    // Paths and run flags
    QString LastOutputPath;
    QString BatchPath;  // not empty: batch mode
    QString OutputPath; // the next calibrated raster is saved here without asking
    QString ReportPath;
    bool SendToCad = true;
    bool CloseAfter = false;

    // Options read at start
    bool AutoSaveReport = false;
    int32_t AutoReadCP = 2; // 1 never, 2 when the table has no used row, 3 always
    bool AutoSaveGeoRef = false;
    bool autoinvras = true;
    bool UseDefaultImageSetup = true;
    bool EnableFastC = true;

    // Results of the last fit
    QString ParameterText;
    TFitPointArray FitPoints{};
    int32_t FitPointCount = 0;
    uint8_t CalMethod = cmHelmert;
    bool UseHausbrandt = false;
    bool Plausible = false;
    double SrcCentroidX = 0, SrcCentroidY = 0, DstCentroidX = 0, DstCentroidY = 0;
    double HelmertA = 0, HelmertB = 0, HelmertAngle = 0; // angle in degrees
    TCoefArray CoefX{}, CoefY{};
    double AnisotropyFactor = 1;

    // The resampling and its windows
    TCalThread* CalThread = nullptr;
    TCalProgress* CalProgressForm = nullptr;
    TCalSetupFrm* CalSetupForm = nullptr; // kept between runs, freed by the main window at its close
    bool CancelRequested = false;
    QDateTime StartTime;

    bool BatchMode() const { return !BatchPath.isEmpty(); }
};

// The program's calibration state.
TCalibrationState& CalState();
