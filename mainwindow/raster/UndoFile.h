// The undo copy of a raster's file that an edit leaves beside its record.
#pragma once

#include "calibration/RasterRecord.h"

// Deletes the record's undo copy, if it has one; the record then has no undo step.
void DeleteUndoCopy(TRas& ras);
