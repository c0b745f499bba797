// The pixels of a merge: one new north-up raster that covers the given rasters, white where none of
// them paints, each drawn at its place in the order given with its white transparent.
#pragma once

#include "calibration/RasterRecord.h"

#include <QList>

enum class TMergeResult { Done, NoMemory, Failed };

// The rasters (first to last, bitmaps loaded) into `merged`: lower-left corner at the union's, pixel
// size the finest along each axis, pixel counts rounded; the bitmap of the model raster's depth and
// palette (the most bits; of equal depths the last raster), and the model's file options with its
// resolutions scaled to the new pixel size. A rotated
// raster is resampled north up on the new raster's grid first. NoMemory when the new bitmap does not
// fit a 32-bit count or the memory available (nothing allocated); Failed when drawing failed.
TMergeResult MergeRasterRecords(const QList<const TRas*>& rasters, TRas& merged);
