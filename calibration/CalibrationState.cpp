/*
 * Holds the single calibration state, built on the first call.
 */
#include "calibration/CalibrationState.h"

TCalibrationState& CalState()
{
    static TCalibrationState state;
    return state;
}
