// A record's image read from its file.
#pragma once

#include "calibration/RasterRecord.h"

// Reads the record's bitmap from its file, with its size and file options, unless it holds one; false
// when the file could not be read (the record then holds no bitmap).
bool LoadRasterImage(TRas& ras);
