// The calibration driver: takes the counted rows of the control-point table, chooses the method,
// fits the transformation, writes the deviations back and, by mode, shows the parameters, writes the
// report, moves the source raster or hands the fit over to the making of a new raster.
#pragma once

#include <QString>

#include <cstdint>

enum class TCalRunStatus {
    Done,     // the mode's work is done
    Declined, // a person (or the batch policy's safe answer) declined; nothing changed
    Refused,  // the run could not go on (no source or image, no points, too few or too many, failed fit)
};

struct TCalRunResult {
    TCalRunStatus Status = TCalRunStatus::Done;
    QString Message; // why it was declined or refused; the batch command reports it as its failure
    bool Succeeded() const { return Status == TCalRunStatus::Done; }
};

// Calibration modes.
enum TCalMode : int32_t {
    cmodeCalibrate = 1,  // fit, then a new raster or a move of the source
    cmodeParameters = 2, // fit and show the parameters
    cmodeReport = 3,     // fit and write the report
};

// Runs on the installed calibration host and the program's calibration state. Rotation (radians,
// counter-clockwise) is the new raster's rotation in batch mode and is ignored otherwise.
TCalRunResult CalibrateRaster(int32_t Mode, double Rotation);
