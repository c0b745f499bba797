// The two calibrations that make no new raster: a shift, or a shift and scale, of the source raster
// in the drawing, from the first one or two counted control points.
#pragma once

#include "calibration/run/CalibrationRun.h"
#include "calibration/CalibrationState.h"
#include "calibration/RasCadLink.h"

#include <cstdint>

// The scale between two project points P1, P2 and the drawing positions W1, W2 of their raster
// points: along X when the positions differ more in X, else along Y; 0 when they coincide.
double ShiftScaleFactor(double W1X, double W1Y, double W2X, double W2Y, double P1X, double P1Y, double P2X,
                        double P2Y);
// Moves and scales the record about the first point so that W1 lands on P1; the extent across
// follows the image's proportions.
void ApplyShiftScale(TRas& Ras, double W1X, double W1Y, double P1X, double P1Y, double k);
void ApplyShift(TRas& Ras, double W1X, double W1Y, double P1X, double P1Y);

// Methods cmOnlyMoveScale and cmOnlyMove in modes 1 and 2 on the state's source raster and its
// project-to-raster point set (points 1..FitPointCount); the moved raster is placed again in the drawing.
TCalRunResult RunSimpleMove(uint8_t method, int32_t mode, TCalibrationState& state, TDrawingRasters& drawing);
