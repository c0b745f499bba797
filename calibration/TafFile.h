// TAF files: the raster drawing parameters beside an unrotated raster (written only).
#pragma once

#include "calibration/RasterRecord.h"

// 1 written; 0 not written (a rotated raster gets none, or writing failed).
int SaveTafFile(const TRas& Ras);
