// The calibration run's modes, shared by the run and the batch language that asks for it.
#pragma once

#include <cstdint>

enum TCalMode : int32_t {
    cmodeCalibrate = 1,  // fit, then a new raster or a move of the source
    cmodeParameters = 2, // fit and show the parameters
    cmodeReport = 3,     // fit and write the report
};
