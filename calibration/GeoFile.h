// ".geo" files: corner coordinates of a raster (easting first; read only).
#pragma once

#include "calibration/RasterRecord.h"

// 1 read and plausible; 0 otherwise. An implausible placement (a zero coordinate, no extent) stays in
// the record; an invalid number leaves the record unchanged.
int ReadGeoFile(TRas& Ras);
